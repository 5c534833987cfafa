#include "base/PlainText.h"

namespace PlainText {

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString toolTip(const QString &text)
{
    // Qt takes a text for rich text only when it finds a tag or an "&lt;"
    // entity in it.
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('&')))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + escaped(text) + QStringLiteral("</p>");
}

} // namespace PlainText
