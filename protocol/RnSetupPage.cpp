/*
 * Supplies the Referer address and the two success tests for the admin commands; commandTaken adds
 * the HTTP status check to answerSaysOk, which on its own looks only at the body.
 */
#include "protocol/RnSetupPage.h"

#include "net/DeviceUrl.h"

#include <QRegularExpression>

namespace RnSetupPage {

QByteArray referer(const QString &ip)
{
    return DeviceUrl::http(ip, QString(), QStringLiteral("/cgi-bin/admin/setup_main.cgi")).toEncoded();
}

bool answerSaysOk(const QString &body)
{
    static const QRegularExpression word(QStringLiteral("\\bok\\b"), QRegularExpression::CaseInsensitiveOption);
    return word.match(body).hasMatch();
}

bool commandTaken(int httpStatus, const QString &body)
{
    return httpStatus >= 200 && httpStatus < 300 && answerSaysOk(body);
}

} // namespace RnSetupPage
