/*
 * Reads a device's DHCP flag and firmware version with two HTTP requests, one after the other, and
 * writes both into the caller's record. firstStep asks for the network settings; nextStep reads
 * that reply and asks for the status only if it succeeded. m_stage tells nextStep which of the two
 * replies it holds. Both bodies are searched as plain text, not parsed.
 */
#include "discovery/TonmindQuery.h"

#include "base/LogExcerpt.h"
#include "protocol/TonmindApi.h"

#include <QDebug>

namespace Tonmind {

QUrl queryUrl(const camInfo &record, const AppSettings::Account &account, const QString &object)
{
    return apiUrl(record, account, QStringLiteral("get"), object);
}

QString dhcpFromNetworkBody(const QByteArray &body)
{
    // The match is byte for byte: a space after the colon or an unquoted 1 counts as off.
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
    // The prefix is removed before the dash is looked for, since a dash may stand in the prefix
    // too: "AB-1_V2.4.1-99" becomes "2.4.1-99" and then "2.4.1", while the other order would leave
    // "AB".
    const int marker = version.indexOf(QLatin1String("_V"));
    if (marker >= 0)
        version.remove(0, marker + 2);
    const int build = version.indexOf(QLatin1Char('-'));
    if (build >= 0)
        version.truncate(build);
    return version;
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
            qDebug().noquote() << "TONMIND Network:" << LogExcerpt::of(result.body, {m_account.password})
                               << "Error:" << result.errorName();
            return false;
        }
        m_record->dhcp = Tonmind::dhcpFromNetworkBody(result.body);
        // Without this change of stage the status reply would be read as a network body and the
        // status asked for again.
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
