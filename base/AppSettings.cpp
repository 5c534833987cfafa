/*
 * Reads the site's overrides from QSettings and falls back to built-in defaults. The getters go
 * through value(), so a key is looked up afresh at each call and a changed setting counts from the
 * next read. Numbers, the OMV token and model code lists are checked or filtered on the way; other
 * texts are returned as stored. replyParserSettings() gathers the parsers' share of these getters
 * into one struct.
 */
#include "base/AppSettings.h"

#include <QSettings>

#include <climits>

namespace AppSettings {

namespace {

// The fallback is used only when the key is absent: a key stored with an empty text returns that
// empty text.
QVariant value(const QString &key, const QVariant &fallback)
{
    // The default constructor finds its store by the organization and application names, which
    // main() sets first.
    QSettings settings;
    return settings.value(key, fallback);
}

} // namespace

namespace {

// User and password fall back separately, so a site that stores only one of them gets the built-in
// other half.
Account account(const QString &group, const QString &defaultUser, const QString &defaultPassword)
{
    return { value(group + QStringLiteral("/user"), defaultUser).toString(),
             value(group + QStringLiteral("/password"), defaultPassword).toString() };
}

bool isOmvToken(const QString &token)
{
    if (token.size() != 11)
        return false;
    // Plain ASCII ranges are compared because QChar's own letter and digit tests would also accept
    // accented letters and other scripts' digits.
    for (const QChar c : token) {
        const ushort u = c.unicode();
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!alnum)
            return false;
    }
    return true;
}

} // namespace

Account defaultCameraAccount()
{
    return account(QStringLiteral("accounts/camera"), QStringLiteral("admin"), QStringLiteral("admin1234"));
}

Account truenDefaultAccount()
{
    return account(QStringLiteral("accounts/truen"), QStringLiteral("admin"), QStringLiteral("1234"));
}

Account etroDefaultAccount()
{
    return account(QStringLiteral("accounts/etro"), QStringLiteral("root"), QStringLiteral("pass"));
}

QString omvAuthToken()
{
    static const QString builtIn = QStringLiteral("Vx7kQ2mR9tA");
    // With nothing stored, the built-in token passes through the same check, so a replacement for
    // it must also be 11 ASCII letters or digits.
    const QString stored = value(QStringLiteral("omv/authToken"), builtIn).toString();
    if (isOmvToken(stored))
        return stored;
    // The value itself is a secret: only say that it was not used.
    qWarning("Settings: omv/authToken is not 11 letters or digits; using the built-in token");
    return builtIn;
}

QString onvifOstrelModel()
{
    return value(QStringLiteral("onvif/ostrelModel"), ReplyParserSettings().onvifOstrelModel).toString();
}

QString nimbraAccountName()
{
    return value(QStringLiteral("storage/nimbraAccountName"), QStringLiteral("admin")).toString();
}

QString onvifPinnedModel()
{
    return value(QStringLiteral("onvif/pinnedModel"), ReplyParserSettings().onvifPinnedModel).toString();
}

QString qzFirstDdnsDomain()
{
    return value(QStringLiteral("qz/firstDdnsDomain"), QStringLiteral("qzddns.net")).toString();
}

QString tvtConfigNamespaceUri()
{
    return value(QStringLiteral("tvt/configNamespace"), QStringLiteral("http://www.ipc.com/ver10")).toString();
}

QString webBrowserProgram()
{
    // Trimming makes a stored value of blanks count as empty, which means the desktop's default
    // browser.
    return value(QStringLiteral("browser/program"), QString()).toString().trimmed();
}

qint64 positiveNumber(const QString &key, qint64 builtIn)
{
    bool ok = false;
    const qint64 stored = value(key, builtIn).toLongLong(&ok);
    // A stored "8000" gives 8000; "abc" fails the conversion, and 0 and -5 fail the range test, so
    // all three give builtIn.
    return (ok && stored > 0) ? stored : builtIn;
}

int positiveMs(const QString &key, int builtIn)
{
    // The limit is applied in 64 bits, before the narrowing: a stored 3000000000 becomes
    // 2147483647 instead of wrapping to a negative wait.
    return int(qMin<qint64>(positiveNumber(key, builtIn), INT_MAX));
}

int httpTimeoutMs()
{
    return positiveMs(QStringLiteral("http/timeoutMs"), 5000);
}

int commandTimeoutMs()
{
    return positiveMs(QStringLiteral("http/commandTimeoutMs"), 30000);
}

QList<RecorderModel> recorderModelTable()
{
    const QList<RecorderModel> defaults = ReplyParserSettings().recorderModels;
    QList<RecorderModel> table;
    // The defaults fix the number of rows: keys run from recorderModels/0/ up to the last
    // default's index, and higher ones are not read. Code and name are overridden separately.
    for (int i = 0; i < defaults.size(); ++i) {
        const QString prefix = QStringLiteral("recorderModels/%1/").arg(i);
        table.append({ value(prefix + QStringLiteral("code"), defaults[i].code).toString(),
                       value(prefix + QStringLiteral("name"), defaults[i].displayName).toString() });
    }
    return table;
}

QString recorderDisplayName(const QString &modelCode)
{
    // The leading :: selects the global function that takes the table; the table is read again at
    // each call.
    return ::recorderDisplayName(recorderModelTable(), modelCode);
}

} // namespace AppSettings

// ---- RN firmware platform ---------------------------------------------------
namespace AppSettings {

QStringList modelCodeList(const QString &key, const QStringList &defaults)
{
    // A stored list replaces the defaults and is not merged with them. If it holds nothing but
    // empty codes, the result is an empty list, not the defaults.
    const QStringList stored = value(key, defaults).toStringList();
    QStringList codes;
    for (const QString &code : stored) {
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

QStringList textList(const QString &key, const QStringList &defaults)
{
    return value(key, defaults).toStringList();
}

QStringList rnPlatformModelCodesEn2M()
{
    return modelCodeList(QStringLiteral("rnPlatform/en2MModelCodes"), ReplyParserSettings().rnEn2MModelCodes);
}

QStringList rnPlatformModelCodesEn1M()
{
    return modelCodeList(QStringLiteral("rnPlatform/en1MModelCodes"), ReplyParserSettings().rnEn1MModelCodes);
}

} // namespace AppSettings

namespace AppSettings {

ReplyParserSettings replyParserSettings()
{
    // Starts from the built-in values, so a field not assigned below keeps its default.
    ReplyParserSettings settings;
    settings.recorderModels = recorderModelTable();
    settings.rnEn2MModelCodes = rnPlatformModelCodesEn2M();
    settings.rnEn1MModelCodes = rnPlatformModelCodesEn1M();
    settings.onvifOstrelModel = onvifOstrelModel();
    settings.onvifPinnedModel = onvifPinnedModel();
    return settings;
}

} // namespace AppSettings

