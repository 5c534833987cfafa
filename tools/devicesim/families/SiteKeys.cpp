/*
 * Validates single keys of a device's site entry and reports the first problem as a message naming
 * the key. Most checks refuse an absent key, so a family sets its defaults before it calls them;
 * the object check alone accepts absence. The number check also rewrites the value as an integer,
 * while the others leave it as it was given.
 */
#include "SiteKeys.h"

#include "../Device.h"
#include "ByteFields.h"

#include <cmath>

namespace SiteKeys {

namespace {

// Returns false so that a check can store its message and fail in one statement.
bool refuse(QString *error, const QString &message)
{
    *error = message;
    return false;
}

} // namespace

bool text(Device &device, const QString &key, int maxBytes, QString *error, Encoding encoding,
          const QString &forbidden)
{
    const QVariant v = device.value(key);
    if (v.type() != QVariant::String)
        return refuse(error, QStringLiteral("\"%1\" must be a text").arg(key));
    const QString t = v.toString();
    // Must come before the size is taken, because toLatin1() replaces characters it cannot
    // represent and would hide them.
    if (encoding == Encoding::Latin1 && !ByteFields::isLatin1(t))
        return refuse(error, QStringLiteral("\"%1\" must be Latin-1 text").arg(key));
    // The limit counts encoded bytes, not characters: "é" takes one byte in Latin-1 and two in
    // UTF-8.
    const int size = encoding == Encoding::Latin1 ? t.toLatin1().size() : t.toUtf8().size();
    if (size > maxBytes)
        return refuse(error, QStringLiteral("\"%1\" is longer than its %2-byte field").arg(key).arg(maxBytes));
    for (QChar c : forbidden) {
        if (t.contains(c))
            return refuse(error, QStringLiteral("\"%1\" must not contain '%2'").arg(key, QString(c)));
    }
    return true;
}

// Accepts a JSON number or a text in decimal or 0x notation and stores the result as qint64.
// "0x501" is stored as 1281; 12.5, "abc" and an absent key are refused.
bool wholeNumber(Device &device, const QString &key, qint64 low, qint64 high, QString *error)
{
    const QVariant v = device.value(key);
    bool ok = false;
    double d = 0;
    if (v.type() == QVariant::String) {
        // Protocol words read better in hexadecimal: "0x501".
        const QString t = v.toString().trimmed();
        const qint64 n = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16)
                                                                                : t.toLongLong(&ok, 10);
        // Both notations end up as a double so that one range test serves them; a text that failed
        // to parse is caught by ok.
        d = double(n);
    } else if (v.type() != QVariant::Bool) {
        // Booleans are kept out because QVariant would turn true into 1 and let it pass as a
        // number.
        d = v.toDouble(&ok);
    }
    if (!ok || std::floor(d) != d || d < double(low) || d > double(high))
        return refuse(error, QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(key).arg(low).arg(high));
    device.setValue(key, qint64(d));
    return true;
}

bool port(Device &device, const QString &key, QString *error)
{
    return wholeNumber(device, key, 0, 65535, error);
}

bool boolean(Device &device, const QString &key, QString *error)
{
    if (device.value(key).type() != QVariant::Bool)
        return refuse(error, QStringLiteral("\"%1\" must be true or false").arg(key));
    return true;
}

// The parsed number is discarded; only the text's form is checked, and an allowed empty text skips
// the parser.
bool ipv4(Device &device, const QString &key, bool allowEmpty, QString *error)
{
    const QVariant v = device.value(key);
    quint32 value = 0;
    if (v.type() != QVariant::String
        || !((allowEmpty && v.toString().isEmpty()) || ByteFields::parseIpv4(v.toString(), &value)))
        return refuse(error, QStringLiteral("\"%1\" must be an IPv4 address%2")
                                 .arg(key, allowEmpty ? QStringLiteral(" or empty") : QString()));
    return true;
}

bool netmask(Device &device, const QString &key, QString *error)
{
    quint32 value = 0;
    if (device.value(key).type() != QVariant::String || !ByteFields::parseIpv4(device.text(key), &value)
        || !ByteFields::isNetmask(value))
        return refuse(error, QStringLiteral("\"%1\" must be a netmask such as 255.255.0.0").arg(key));
    return true;
}

bool object(const Device &device, const QString &key, QString *error)
{
    const QVariant v = device.value(key);
    if (!v.isNull() && v.type() != QVariant::Map)
        return refuse(error, QStringLiteral("\"%1\" must be an object").arg(key));
    return true;
}

// An "http" object without a port still gives the fallback; with port 8080 the result is 8080.
int defaultWebPort(const Device &device, int fallback)
{
    return device.value(QStringLiteral("http")).type() == QVariant::Map
               ? int(device.number(QStringLiteral("http.port"), fallback))
               : fallback;
}

} // namespace SiteKeys
