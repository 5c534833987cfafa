/*
 * Loads a JSON script and appends JSON lines to a log, finding both files through environment
 * variables, and converts MAC and IPv4 addresses between text and bytes. script() keeps the last
 * seen file state per variable to detect changes. That table has no lock of its own, so callers
 * must not run script() concurrently.
 */
#include "StandinSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QStringList>

#include <atomic>

namespace Standin {

namespace {

struct SeenFile
{
    QString path;
    // Equals what script() stores for an empty path, so a first call with the variable unset
    // reports no change.
    qint64 size = -1;
    QDateTime modified;
};

QHash<QByteArray, SeenFile> &seenFiles()
{
    static QHash<QByteArray, SeenFile> files;
    return files;
}

std::atomic<qint64> &sequence()
{
    static std::atomic<qint64> value{ 0 };
    return value;
}

} // namespace

QJsonObject script(const char *envVar, bool *changed)
{
    const QString path = QString::fromLocal8Bit(qgetenv(envVar));
    const QFileInfo file(path);
    SeenFile now{ path, path.isEmpty() ? -1 : file.size(), path.isEmpty() ? QDateTime() : file.lastModified() };
    SeenFile &seen = seenFiles()[QByteArray(envVar)];
    if (changed)
        *changed = now.path != seen.path || now.size != seen.size || now.modified != seen.modified;
    // Stored before the file is read, so a script that cannot be parsed is reported as changed
    // once, and not again until its path, size or time differs.
    seen = now;

    if (path.isEmpty())
        return QJsonObject();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

void log(const char *envVar, const char *call, QJsonObject entry)
{
    entry.insert(QStringLiteral("call"), QString::fromLatin1(call));
    // Counted before the path is checked, so calls made without a log still use up numbers.
    entry.insert(QStringLiteral("seq"), static_cast<double>(++sequence()));
    const QString path = QString::fromLocal8Bit(qgetenv(envVar));
    if (path.isEmpty())
        return;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    out.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

bool parseMac(const QString &text, uint8_t out[6])
{
    // A later failure keeps the parts already converted: "00:0A:zz:12:34:56" returns false and
    // leaves 00 0A followed by four zeros.
    for (int i = 0; i < 6; ++i)
        out[i] = 0;
    QString separated = text;
    separated.replace(QLatin1Char('-'), QLatin1Char(':'));
    const QStringList parts = separated.split(QLatin1Char(':'));
    if (parts.size() != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok, 16);
        if (!ok || value > 0xFF || parts[i].size() != 2)
            return false;
        out[i] = static_cast<uint8_t>(value);
    }
    return true;
}

QString macText(const uint8_t *bytes)
{
    return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                             bytes[5]);
}

void parseDotted(const QString &text, uint8_t out[4])
{
    uint8_t octets[4] = { 0, 0, 0, 0 };
    const QStringList parts = text.split(QLatin1Char('.'));
    bool good = parts.size() == 4;
    for (int i = 0; good && i < 4; ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok, 10);
        good = ok && value <= 255;
        octets[i] = static_cast<uint8_t>(value);
    }
    for (int i = 0; i < 4; ++i)
        out[i] = good ? octets[i] : 0;
}

QString dottedText(const uint8_t *octets)
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

QByteArray cText(const char *text)
{
    // The bytes are copied, so the result does not depend on the caller's buffer afterwards.
    return text ? QByteArray(text) : QByteArray();
}

} // namespace Standin
