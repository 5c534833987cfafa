#include "discovery/TonmindQuery.h"

#include "protocol/TonmindApi.h"

#include <QDebug>

namespace Tonmind {

QUrl queryUrl(const camInfo &record, const AppSettings::Account &account, const QString &object)
{
    return apiUrl(record, account, QStringLiteral("get"), object);
}

QString dhcpFromNetworkBody(const QByteArray &body)
{
    return body.contains("\"dhcp\":\"1\"") ? QStringLiteral("true") : QStringLiteral("false");
}

QString versionFromStatusBody(const QByteArray &body)
{
    const QString text = QString::fromUtf8(body);
    // The key, its colon and the value's opening quote: 11 characters.
    const int key = text.indexOf(QLatin1String("\"version\""));
    if (key < 0)
        return QString();
    QString version = text.mid(key + 11);
    const int valueEnd = version.indexOf(QLatin1String("\","));
    if (valueEnd >= 0)
        version.truncate(valueEnd);
    const int marker = version.indexOf(QLatin1String("_V"));
    if (marker >= 0)
        version.remove(0, marker + 2);
    const int build = version.indexOf(QLatin1Char('-'));
    if (build >= 0)
        version.truncate(build);
    return version;
}

QString redactedBody(const QByteArray &body, const QString &password)
{
    QString text = QString::fromUtf8(body);
    if (password.isEmpty())
        return text;
    const QString stars = QStringLiteral("***");
    text.replace(QString::fromLatin1(QUrl::toPercentEncoding(password)), stars);
    text.replace(password, stars);
    return text;
}

QString logExcerpt(const QByteArray &body, const QString &password)
{
    // Control characters go first: removing them could otherwise join the
    // two halves of a password that the redaction has to find whole.
    QString text;
    // The whole body, a NUL included: it is dropped like any control character.
    for (const QChar c : QString::fromUtf8(body.constData(), body.size())) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            text += c;
    }
    text = redactedBody(text.toUtf8(), password);
    if (text.size() <= MaxLoggedBodyChars)
        return text;
    return text.left(MaxLoggedBodyChars) + QStringLiteral("...");
}

} // namespace Tonmind

TonmindNetworkQuery::TonmindNetworkQuery(camInfo *record, const AppSettings::Account &account)
    : m_record(record)
    , m_account(account)
{
    // Tagged MERIDOX devices are TONMIND devices whatever their HTTP side says.
    m_record->type = QStringLiteral("TONMIND");
}

HttpStep TonmindNetworkQuery::stepFor(const QString &object) const
{
    HttpStep step;
    step.request.setUrl(Tonmind::queryUrl(*m_record, m_account, object));
    return step;
}

HttpStep TonmindNetworkQuery::firstStep()
{
    m_stage = Network;
    return stepFor(QStringLiteral("network"));
}

bool TonmindNetworkQuery::nextStep(QNetworkReply *, const HttpResult &result, HttpStep *next)
{
    if (m_stage == Network) {
        if (!result.ok()) {
            qDebug().noquote() << "TONMIND Network:" << Tonmind::logExcerpt(result.body, m_account.password)
                               << "Error:" << result.errorName();
            return false;
        }
        m_record->dhcp = Tonmind::dhcpFromNetworkBody(result.body);
        m_stage = Status;
        *next = stepFor(QStringLiteral("status"));
        return true;
    }

    if (result.ok()) {
        const QString version = Tonmind::versionFromStatusBody(result.body);
        if (!version.isEmpty())
            m_record->version = version;
    }
    return false;
}
