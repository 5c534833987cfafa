/*
 * Decides whether a camera's firmware is new enough by looking up a minimum for its model and
 * comparing the two versions number by number. The table is read from the settings and passed in
 * by the caller, so the lookup itself keeps no state.
 */
#include "base/TvtFirmwareMinimum.h"

#include "base/AppSettings.h"

#include <QDebug>
#include <QStringList>

namespace TvtFirmwareMinimum {

QString fallbackMinimum()
{
    return QStringLiteral("5.1.2.0(54839)");
}

QString minimumFor(const QString &model, const QList<Entry> &table)
{
    const QString upper = model.toUpper();
    // The first match wins, so the order of the table matters. Codes are compared as they stand
    // and must be upper case already.
    for (const Entry &entry : table) {
        if (entry.code.isEmpty())
            continue; // would match every model
        // Index 5 is not compared: "QZCTV-B8X2" gives "QZCTV" and "B8X2" whatever the separator
        // is.
        const bool matches = entry.prefix.isEmpty()
            ? upper.contains(entry.code)
            : upper.left(5) == entry.prefix && upper.mid(6, 4) == entry.code;
        if (matches)
            return entry.minimumVersion;
    }
    return fallbackMinimum();
}

namespace {

QStringList versionParts(QString text)
{
    text.remove(QLatin1Char(')'));
    text.replace(QLatin1Char('('), QLatin1Char('.'));
    return text.split(QLatin1Char('.'));
}

} // namespace

bool versionAtLeast(const QString &version, const QString &minimum)
{
    const QStringList have = versionParts(version);
    const QStringList need = versionParts(minimum);
    if (have.size() != 5 || need.size() != 5) {
        qWarning().noquote() << "Version strings must have exactly four parts." << version << minimum;
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        const qlonglong a = have.at(i).toLongLong();
        const qlonglong b = need.at(i).toLongLong();
        if (a != b)
            return a > b;
    }
    return true;
}

bool meetsMinimumFirmware(const QString &model, const QString &version, const QList<Entry> &table)
{
    return versionAtLeast(version, minimumFor(model, table));
}

} // namespace TvtFirmwareMinimum

namespace AppSettings {

QList<TvtFirmwareMinimum::Entry> tvtMinimumFirmware()
{
    const QStringList defaults = {
        QStringLiteral("N2CB=5.1.1.0(46720)"),  QStringLiteral("N4CB=5.1.1.0(46720)"),
        QStringLiteral("N8VF=5.1.1.0(49311)"),  QStringLiteral("N5TD=5.1.1.0(49311)"),
        QStringLiteral("QZCTV/B8X2=5.1.1.0(51007)"),
    };
    QList<TvtFirmwareMinimum::Entry> table;
    for (const QString &text : textList(QStringLiteral("tvt/minimumFirmware"), defaults)) {
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = text.left(equals).toUpper();
        // The version is not checked here; a malformed one makes versionAtLeast refuse the models
        // it matches.
        const QString minimum = text.mid(equals + 1);
        const int slash = key.indexOf(QLatin1Char('/'));
        TvtFirmwareMinimum::Entry entry;
        if (slash < 0) {
            entry.code = key;
        } else {
            entry.prefix = key.left(slash);
            entry.code = key.mid(slash + 1);
            // minimumFor compares fixed positions, so other lengths could not match. An empty
            // prefix, as in "/B8X2", would turn into a match anywhere in the model.
            if (entry.prefix.size() != 5 || entry.code.size() != 4)
                continue;
        }
        entry.minimumVersion = minimum;
        if (!entry.code.isEmpty())
            table.append(entry);
    }
    return table;
}

} // namespace AppSettings
