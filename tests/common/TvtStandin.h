#pragma once

// The TVT network SDK played by its stand-in library (tools/standins): the
// stand-in reads the devices it plays from a site file and writes each call
// it serves to a JSON-lines log. The process opens the SDK once, so a test
// chooses the stand-in before anything uses the SDK.

#include "platform/vendor/TvtSdkLibrary.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

// Points the stand-in at a site file and a call log (none when logPath is
// empty), then has the process load it in place of the SDK. True when the
// library loaded and offers the SDK's functions.
inline bool useTvtStandin(const QString &libraryFile, const QString &siteFile, const QString &logPath)
{
    qputenv("VEXTRA_STANDIN_TVT_SITE", siteFile.toLocal8Bit());
    if (!logPath.isEmpty())
        qputenv("VEXTRA_STANDIN_TVT_LOG", logPath.toLocal8Bit());
    TvtSdkLibrary::setLibraryFileForTesting(libraryFile);
    return TvtSdkLibrary::shared().isAvailable();
}

// The calls in the stand-in's log, in order; with a function name, that
// function's calls only.
inline QList<QJsonObject> standinCalls(const QString &logPath, const QString &call = QString())
{
    QList<QJsonObject> calls;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (call.isEmpty() || entry.value(QStringLiteral("call")).toString() == call)
            calls << entry;
    }
    return calls;
}

// For tests that give the stand-in other devices from one case to the next:
// each site is a new file in the test's folder, and the call log starts
// empty with it.
class TvtStandinSites
{
public:
    // The site files and the log go into folder. Loads the stand-in playing
    // the devices given (none by default); true when it loaded.
    bool load(const QString &libraryFile, const QString &folder, const QJsonArray &devices = QJsonArray())
    {
        m_folder = folder;
        m_logPath = folder + QStringLiteral("/tvt-log.jsonl");
        qputenv("VEXTRA_STANDIN_TVT_LOG", m_logPath.toLocal8Bit());
        if (!use(devices))
            return false;
        TvtSdkLibrary::setLibraryFileForTesting(libraryFile);
        return TvtSdkLibrary::shared().isAvailable();
    }

    // The devices the stand-in plays from its next call on; false when the
    // site file could not be written.
    bool use(const QJsonArray &devices)
    {
        const QString path = m_folder + QStringLiteral("/tvt-%1.json").arg(++m_sites);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(QJsonObject{ { QStringLiteral("devices"), devices } }).toJson());
        file.close();
        qputenv("VEXTRA_STANDIN_TVT_SITE", path.toLocal8Bit());
        QFile::remove(m_logPath);
        return true;
    }

    QString logPath() const { return m_logPath; }

private:
    QString m_folder;
    QString m_logPath;
    int m_sites = 0;
};
