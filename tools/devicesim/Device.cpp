/*
 * Keeps a device's settings as nested QVariantMaps and reaches them by dotted path, so "a.b" means
 * key "b" in the map stored under "a". Reads walk down through lookup and writes go through store,
 * while the typed getters build on value() and return the caller's fallback. The MAC helpers
 * convert between text and six raw bytes.
 */
#include "Device.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QVariant lookup(const QVariantMap &map, const QStringList &keys, int at, bool *found)
{
    const auto it = map.constFind(keys.at(at));
    if (it == map.constEnd()) {
        *found = false;
        return {};
    }
    if (at == keys.size() - 1) {
        *found = true;
        return it.value();
    }
    // A plain value in the middle of a path counts as not found.
    if (it.value().type() != QVariant::Map) {
        *found = false;
        return {};
    }
    return lookup(it.value().toMap(), keys, at + 1, found);
}

void store(QVariantMap &map, const QStringList &keys, int at, const QVariant &value)
{
    if (at == keys.size() - 1) {
        map.insert(keys.at(at), value);
        return;
    }
    // This is a copy, so it must be inserted again after the change. A missing or non-map value
    // yields an empty map and is replaced.
    QVariantMap inner = map.value(keys.at(at)).toMap();
    store(inner, keys, at + 1, value);
    map.insert(keys.at(at), inner);
}

} // namespace

QVariant Device::value(const QString &path) const
{
    bool found = false;
    return lookup(fields, path.split(QLatin1Char('.')), 0, &found);
}

bool Device::contains(const QString &path) const
{
    bool found = false;
    lookup(fields, path.split(QLatin1Char('.')), 0, &found);
    return found;
}

void Device::setValue(const QString &path, const QVariant &value)
{
    store(fields, path.split(QLatin1Char('.')), 0, value);
}

void Device::setDefault(const QString &path, const QVariant &fallback)
{
    // A stored null counts as missing here, although contains() reports it as present.
    if (value(path).isNull())
        setValue(path, fallback);
}

QString Device::text(const QString &path, const QString &fallback) const
{
    const QVariant v = value(path);
    return v.isNull() ? fallback : v.toString();
}

qint64 Device::number(const QString &path, qint64 fallback) const
{
    const QVariant v = value(path);
    bool ok = false;
    // Missing values and non-numeric text both leave ok false.
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : fallback;
}

bool Device::flag(const QString &path, bool fallback) const
{
    const QVariant v = value(path);
    return v.isNull() ? fallback : v.toBool();
}

QString Device::label() const
{
    return QStringLiteral("device %1 (%2)").arg(index).arg(macText);
}

bool Device::parseMac(const QString &text, QByteArray *bytes)
{
    // Accepts "00:11:22:aa:bb:cc" and "00-11-22-AA-BB-CC" only, so a typing
    // error in a site file is reported instead of quietly becoming another MAC.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{2}([:-])[0-9A-Fa-f]{2}(\\1[0-9A-Fa-f]{2}){4}$"));
    // The back-reference \1 refuses mixed separators. On failure *bytes stays untouched.
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch())
        return false;
    QByteArray out;
    for (int i = 0; i < 6; ++i)
        out.append(char(t.midRef(i * 3, 2).toUInt(nullptr, 16)));
    *bytes = out;
    return true;
}

QString Device::macToText(const QByteArray &bytes)
{
    QStringList parts;
    // Without uchar, bytes from 0x80 up could turn negative and print wrongly.
    for (char c : bytes)
        parts << QStringLiteral("%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}
