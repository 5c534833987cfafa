/*
 * Turns a device's "http" entry into an HttpSettings, checking one key after another and stopping
 * at the first bad one. It starts from the defaults, so a key left out keeps its default. A device
 * without the entry is no error: it reads as true with enabled still false.
 */
#include "HttpSettings.h"

#include "../Device.h"

#include <cmath>

// Use the settings only when this returns true: a refusal leaves those keys already read in place,
// enabled included. The error text is written on refusal alone.
bool HttpSettings::read(const Device &device, HttpSettings *settings, QString *error)
{
    *settings = HttpSettings();
    const QVariant entry = device.value(QStringLiteral("http"));
    if (entry.isNull())
        return true;
    const auto refuse = [error](const QString &message) {
        *error = message;
        return false;
    };
    if (entry.type() != QVariant::Map)
        return refuse(QStringLiteral("\"http\" must be an object"));
    settings->enabled = true;

    const QVariant port = device.value(QStringLiteral("http.port"));
    bool ok = false;
    const double p = port.isNull() ? 80 : port.toDouble(&ok);
    if (!port.isNull() && (!ok || port.type() == QVariant::Bool || port.type() == QVariant::String
                           || std::floor(p) != p || p < 1 || p > 65535))
        return refuse(QStringLiteral("\"http.port\" must be a port number from 1 to 65535"));
    settings->port = quint16(p);

    const QString auth = device.text(QStringLiteral("http.auth"), QStringLiteral("none"));
    if (auth == QLatin1String("none"))
        settings->auth = Auth::None;
    else if (auth == QLatin1String("basic"))
        settings->auth = Auth::Basic;
    else if (auth == QLatin1String("digest"))
        settings->auth = Auth::Digest;
    else
        return refuse(QStringLiteral("\"http.auth\" must be \"none\", \"basic\" or \"digest\", not \"%1\"").arg(auth));

    settings->realm = device.text(QStringLiteral("http.realm"), settings->realm);
    // The challenge is split at commas by some clients; quotes would end it.
    if (settings->realm.contains(QLatin1Char('"')) || settings->realm.contains(QLatin1Char(',')))
        return refuse(QStringLiteral("\"http.realm\" must not contain '\"' or ','"));

    const QString nonce = device.text(QStringLiteral("http.nonce"), QStringLiteral("hex"));
    if (nonce == QLatin1String("hex"))
        settings->nonceStyle = NonceStyle::Hex;
    else if (nonce == QLatin1String("base64"))
        settings->nonceStyle = NonceStyle::Base64;
    else
        return refuse(QStringLiteral("\"http.nonce\" must be \"hex\" or \"base64\""));

    const QVariant idle = device.value(QStringLiteral("http.idleMs"));
    const double i = idle.isNull() ? settings->idleMs : idle.toDouble(&ok);
    if (!idle.isNull() && (!ok || idle.type() == QVariant::Bool || idle.type() == QVariant::String
                           || std::floor(i) != i || i < 1 || i > 600000))
        return refuse(QStringLiteral("\"http.idleMs\" must be a number of milliseconds from 1 to 600000"));
    settings->idleMs = int(i);

    // The account comes last because only a scheme other than "none" needs it. Both values must be
    // strings; a password given as the number 1234 is refused here, not at the first request.
    if (settings->auth != Auth::None
        && (device.value(QStringLiteral("account.user")).type() != QVariant::String
            || device.value(QStringLiteral("account.password")).type() != QVariant::String))
        return refuse(QStringLiteral("\"http.auth\" \"%1\" needs \"account\": {\"user\": ..., \"password\": ...}")
                          .arg(auth));
    return true;
}

QString HttpSettings::authName(Auth auth)
{
    switch (auth) {
    case Auth::None: return QStringLiteral("none");
    case Auth::Basic: return QStringLiteral("basic");
    case Auth::Digest: return QStringLiteral("digest");
    }
    return QString();
}
