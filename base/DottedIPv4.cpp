/*
 * Reads dotted IPv4 text and writes it back in canonical form. parse() is the one gate: toValue()
 * and canonical() call it, and isCanonical() goes through canonical(), so all of them accept the
 * same texts. Nothing is kept between calls.
 */
#include "base/DottedIPv4.h"

#include <QStringList>

namespace DottedIPv4 {

bool parse(const QString &text, Octets *octets)
{
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return false;
    Octets values{};
    for (int i = 0; i < 4; ++i) {
        const QString &piece = pieces.at(i);
        // With three digits at most, value stays at 999 or below until the range check.
        if (piece.isEmpty() || piece.size() > 3)
            return false;
        int value = 0;
        for (const QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return false;
        values[static_cast<size_t>(i)] = value;
    }
    // Written only after all four numbers passed, so a refused text leaves the caller's array as
    // it was.
    if (octets)
        *octets = values;
    return true;
}

bool toValue(const QString &text, quint32 *value)
{
    Octets octets;
    if (!parse(text, &octets))
        return false;
    if (value) {
        *value = (quint32(octets[0]) << 24) | (quint32(octets[1]) << 16) | (quint32(octets[2]) << 8)
            | quint32(octets[3]);
    }
    return true;
}

bool isCanonical(const QString &text)
{
    // canonical() answers a refused text with an empty string, so without the first test an empty
    // text would equal it and pass.
    return !text.isEmpty() && canonical(text) == text;
}

QString canonical(const QString &text)
{
    Octets octets;
    if (!parse(text, &octets))
        return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

} // namespace DottedIPv4
