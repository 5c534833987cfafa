#include "net/PercentEncoding.h"

namespace {

struct Special
{
    QChar character;
    const char *escape;
};

// No escape contains one of these characters, so the order of replacement
// does not change the result.
const Special kSpecials[] = {
    { QLatin1Char('~'), "%7E" },  { QLatin1Char('`'), "%60" },  { QLatin1Char('!'), "%21" },
    { QLatin1Char('$'), "%24" },  { QLatin1Char('^'), "%5E" },  { QLatin1Char('('), "%28" },
    { QLatin1Char(')'), "%29" },  { QLatin1Char('_'), "%5F" },  { QLatin1Char('-'), "%2D" },
    { QLatin1Char('|'), "%7C" },  { QLatin1Char('{'), "%7B" },  { QLatin1Char('}'), "%7D" },
    { QLatin1Char('['), "%5B" },  { QLatin1Char(']'), "%5D" },  { QLatin1Char(';'), "%3B" },
    { QLatin1Char('.'), "%2E" },  { QLatin1Char('?'), "%3F" },  { QLatin1Char('/'), "%2F" },
};

} // namespace

QString percentEncodeSpecials(const QString &text)
{
    QString result = text;
    for (const Special &special : kSpecials)
        result.replace(special.character, QLatin1String(special.escape));
    return result;
}
