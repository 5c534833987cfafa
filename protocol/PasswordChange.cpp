/*
 * Builds the password-change URL for each of two camera families and turns the finished request's
 * outcome into a translated note. A caller sends the URL itself, passes the raw answer through
 * bodyText, and hands the status and text to the note function of the same family. No state is
 * kept between these steps.
 */
#include "protocol/PasswordChange.h"

#include "net/DeviceUrl.h"

#include <QCoreApplication>

namespace PasswordChange {

namespace {

QString noteText(const char *text)
{
    // The context must match the one in the translation catalogues; otherwise Qt returns the
    // source text unchanged.
    return QCoreApplication::translate("MultiPasswordSetting", text);
}

QString param(const char *name, const QString &value)
{
    // Only the value is encoded, so an "&" or "=" in a password cannot split the query.
    return QLatin1String(name) + QLatin1Char('=') + DeviceUrl::queryValue(value);
}

} // namespace

QString cleanRnHint(const QString &hint)
{
    QString cleaned;
    cleaned.reserve(hint.size());
    const QString removed = QStringLiteral("?&/\\{}()[]\"'");
    for (const QChar c : hint) {
        if (!removed.contains(c))
            cleaned += c;
    }
    return cleaned;
}

QUrl rnRequestUrl(const QString &ip, const QString &webPort, const AppSettings::Account &account,
                  const QString &newPassword, const QString &hint)
{
    QStringList query = { QStringLiteral("msubmenu=users"), QStringLiteral("action=modify"), param("id", account.user),
                          param("pass", newPassword), QStringLiteral("index=0") };
    const QString cleaned = cleanRnHint(hint);
    // Tested after cleaning: a hint of "()" becomes empty and sends no passhint at all.
    if (!cleaned.isEmpty())
        query << param("passhint", cleaned);
    return DeviceUrl::http(ip, webPort, QStringLiteral("/cgi-bin/admin/system.cgi"), query.join(QLatin1Char('&')),
                           account);
}

QUrl hitronRequestUrl(const QString &ip, const QString &webPort, const AppSettings::Account &account,
                      const QString &newPassword)
{
    const QStringList query = { QStringLiteral("app=set"), QStringLiteral("method=modify"), param("user", account.user),
                                param("pass", newPassword) };
    return DeviceUrl::http(ip, webPort, QStringLiteral("/system/user.php"), query.join(QLatin1Char('&')), account);
}

QString bodyText(const QByteArray &body)
{
    const int nul = body.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? body : body.left(nul));
}

QString rnNote(bool hasStatus, int status, const QString &body)
{
    if (!hasStatus)
        return noteText("Unknown HTTP Error");
    // The whole body must match, line end included; a 200 with other text becomes "Failed(200)".
    if (status == 200 && body == QLatin1String("OK\r\n"))
        return noteText("Success");
    if (status == 401)
        return noteText("Invalid credential");
    return noteText("Failed(%1)").arg(status);
}

QString hitronNote(bool hasStatus, int status, const QString &body)
{
    if (!hasStatus)
        return noteText("Timeout");
    // Here a substring is enough, so text around "res=200" does not matter.
    if (status == 200 && body.contains(QLatin1String("res=200")))
        return noteText("Success");
    if (status == 401)
        return noteText("Invalid credential");
    return noteText("Failed(%1)").arg(status);
}

} // namespace PasswordChange
