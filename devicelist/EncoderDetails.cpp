/*
 * Builds the JSON requests that ask an encoder-protocol device for its details, and turns a reply
 * body into a value and stores it in a record. Detail ties the steps together: it selects the
 * parameter name, the clean-up of the reply, the record field and the table column. Nothing is
 * sent here, so the caller has to remember which detail each reply answers.
 */
#include "devicelist/EncoderDetails.h"

#include "base/DeviceFamily.h"
#include "devicelist/DeviceRows.h"
#include "net/DeviceUrl.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace EncoderDetails {

namespace {

// A JSON string literal, quotes included, escaped by Qt's own writer.
QByteArray jsonString(const QString &text)
{
    // The text is wrapped in an array because QJsonDocument takes only an array or an object at
    // its top level. For the text ab the array is ["ab"], and the cut leaves "ab" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{ text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // drop "[" and "]"
}

} // namespace

QList<Detail> allDetails()
{
    return { FirmwareVersion, SubnetMask, Gateway, Dns };
}

QString parameterName(Detail detail)
{
    switch (detail) {
    case FirmwareVersion:
        return QStringLiteral("All.General.FirmwareVersion.VALUE");
    case SubnetMask:
        return QStringLiteral("All.Network._1.CurrentSubnetMask.VALUE");
    case Gateway:
        return QStringLiteral("All.Network._1.CurrentDefaultGateway.VALUE");
    case Dns:
        return QStringLiteral("All.Network._1.CurrentDefaultDns.VALUE");
    }
    // Reached only with a number cast to Detail that is none of the four.
    return QString();
}

int tableColumn(Detail detail)
{
    switch (detail) {
    case FirmwareVersion:
        return DeviceRows::ColVersion;
    case SubnetMask:
        return DeviceRows::ColNetmask;
    case Gateway:
        return DeviceRows::ColGateway;
    case Dns:
        return -1;
    }
    return -1;
}

QByteArray requestBody(const AppSettings::Account &account, Detail detail)
{
    // Only the values pass through jsonString. The literals fix the key order and spacing, which a
    // QJsonObject would not keep, as it sorts its keys.
    return QByteArrayLiteral("{\"jsonData\": {\"username\":") + jsonString(account.user)
           + QByteArrayLiteral(", \"password\":") + jsonString(account.password)
           + QByteArrayLiteral(", \"file\":\"param\", \"data\":") + jsonString(parameterName(detail))
           + QByteArrayLiteral("}}");
}

QList<Request> requestsFor(const camInfo &info, const AppSettings::Account &account)
{
    QList<Request> requests;
    if (!DeviceFamily::isEncoderProtocolDevice(info))
        return requests;
    const QUrl url = DeviceUrl::http(info.ip, info.webPort, QStringLiteral("/cgi-bin/GetJsonValue.cgi"),
                                     QStringLiteral("TYPE=json"));
    if (url.isEmpty())
        return requests;
    // The four requests share one URL and differ only in the parameter named in the body.
    for (const Detail detail : allDetails()) {
        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Accept", "application/json");
        requests.append({ detail, request, requestBody(account, detail) });
    }
    return requests;
}

QString valueFromBody(Detail detail, const QByteArray &body)
{
    // The cut is made on the bytes, before decoding, so whatever follows the NUL never reaches the
    // text.
    const int nul = body.indexOf('\0');
    QString value = QString::fromLocal8Bit(nul >= 0 ? body.left(nul) : body);
    value.remove(QLatin1Char('"'));
    value.remove(QStringLiteral("\r\n"));
    // A body of "2.1.0", followed by CR LF leaves 2.1.0 for the firmware version; the other
    // details would keep the comma.
    if (detail == FirmwareVersion)
        value.remove(QLatin1Char(','));
    return value;
}

// Overwrites the field even when value is empty.
void store(camInfo &info, Detail detail, const QString &value)
{
    switch (detail) {
    case FirmwareVersion:
        info.version = value;
        break;
    case SubnetMask:
        info.netmask = value;
        break;
    case Gateway:
        info.gateway = value;
        break;
    case Dns:
        info.dns = value;
        break;
    }
}

} // namespace EncoderDetails
