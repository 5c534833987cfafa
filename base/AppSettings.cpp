#include "base/AppSettings.h"

#include <QSettings>

namespace AppSettings {

namespace {

QVariant value(const QString &key, const QVariant &fallback)
{
    QSettings settings;
    return settings.value(key, fallback);
}

} // namespace

namespace {

Account account(const QString &group, const QString &defaultUser, const QString &defaultPassword)
{
    return { value(group + QStringLiteral("/user"), defaultUser).toString(),
             value(group + QStringLiteral("/password"), defaultPassword).toString() };
}

bool isOmvToken(const QString &token)
{
    if (token.size() != 11)
        return false;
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
    const QString stored = value(QStringLiteral("omv/authToken"), builtIn).toString();
    if (isOmvToken(stored))
        return stored;
    // The value itself is a secret: only say that it was not used.
    qWarning("Settings: omv/authToken is not 11 letters or digits; using the built-in token");
    return builtIn;
}

QString onvifOstrelModel()
{
    return value(QStringLiteral("onvif/ostrelModel"), QStringLiteral("OST-N2100")).toString();
}

QString onvifPinnedModel()
{
    return value(QStringLiteral("onvif/pinnedModel"), QStringLiteral("QZ-NVT1")).toString();
}

QString qzFirstDdnsDomain()
{
    return value(QStringLiteral("qz/firstDdnsDomain"), QStringLiteral("qzddns.net")).toString();
}

QString tvtConfigNamespaceUri()
{
    return value(QStringLiteral("tvt/configNamespace"), QStringLiteral("http://www.ipc.com/ver10")).toString();
}

int httpTimeoutMs()
{
    constexpr int builtIn = 5000;
    bool ok = false;
    const int ms = value(QStringLiteral("http/timeoutMs"), builtIn).toInt(&ok);
    return (ok && ms > 0) ? ms : builtIn;
}

QList<RecorderModel> recorderModelTable()
{
    // The display names keep the code: the page picks a recorder's logo by
    // the "TZR" in its model text, which is this name.
    static const QList<RecorderModel> defaults = {
        { QStringLiteral("TZR-N0816"), QStringLiteral("GLINT NVR 8CH (TZR-N0816)") },
        { QStringLiteral("TZR-N1632"), QStringLiteral("GLINT NVR 16CH (TZR-N1632)") },
        { QStringLiteral("TZR-N3264"), QStringLiteral("GLINT NVR 32CH (TZR-N3264)") },
    };
    QList<RecorderModel> table;
    for (int i = 0; i < defaults.size(); ++i) {
        const QString prefix = QStringLiteral("recorderModels/%1/").arg(i);
        table.append({ value(prefix + QStringLiteral("code"), defaults[i].code).toString(),
                       value(prefix + QStringLiteral("name"), defaults[i].displayName).toString() });
    }
    return table;
}

QString recorderDisplayName(const QString &modelCode)
{
    return recorderDisplayName(recorderModelTable(), modelCode);
}

QString recorderDisplayName(const QList<RecorderModel> &table, const QString &modelCode)
{
    for (const RecorderModel &model : table) {
        if (!model.code.isEmpty() && model.code == modelCode)
            return model.displayName;
    }
    return QString();
}

} // namespace AppSettings

// ---- RN firmware platform ---------------------------------------------------
namespace AppSettings {

namespace {

QStringList modelCodeList(const QString &key, const QStringList &defaults)
{
    const QStringList stored = value(key, defaults).toStringList();
    QStringList codes;
    for (const QString &code : stored) {
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

} // namespace

QStringList rnPlatformModelCodesEn2M()
{
    static const QStringList defaults = {
        QStringLiteral("QZC-E2B1"), QStringLiteral("QZC-E2B2"), QStringLiteral("QZC-E2D1"),
        QStringLiteral("QZC-E2D2"), QStringLiteral("QZC-E2V1"), QStringLiteral("QZC-E2V2"),
    };
    return modelCodeList(QStringLiteral("rnPlatform/en2MModelCodes"), defaults);
}

QStringList rnPlatformModelCodesEn1M()
{
    static const QStringList defaults = {
        QStringLiteral("QZC-E1B1"), QStringLiteral("QZC-E1D1"), QStringLiteral("QZC-E1V1"),
    };
    return modelCodeList(QStringLiteral("rnPlatform/en1MModelCodes"), defaults);
}

} // namespace AppSettings

namespace AppSettings {

ReplyParserSettings ReplyParserSettings::read()
{
    return { recorderModelTable(), rnPlatformModelCodesEn2M(), rnPlatformModelCodesEn1M() };
}

} // namespace AppSettings

