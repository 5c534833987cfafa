#include "net/PercentEncoding.h"

#include "base/AccountCheck.h"

QString percentEncodeSpecials(const QString &text)
{
    // The characters are those the password rule accepts: the cameras that
    // want this form take nothing else escaped.
    const QString specials = AccountCheck::acceptablePasswordSpecials();
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (specials.contains(c))
            result += QLatin1Char('%') + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}
