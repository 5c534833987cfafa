#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>

// The four values that an encoder-protocol device's discovery reply lacks,
// read from its JSON parameter interface: the requests, and how a reply
// becomes a value. No network and no widgets here.
namespace EncoderDetails {

enum Detail {
    FirmwareVersion = 0,
    SubnetMask = 1,
    Gateway = 2,
    Dns = 3,
};

// In the order the requests go out.
QList<Detail> allDetails();

// The parameter name the device knows the value by.
QString parameterName(Detail detail);

// Column of the device list that shows the value, -1 for none (DNS).
int tableColumn(Detail detail);

// One-line JSON request body. The values are JSON-escaped; the spacing is the
// one the devices' parser has always been sent.
QByteArray requestBody(const AppSettings::Account &account, Detail detail);

struct Request
{
    Detail detail;
    QNetworkRequest request;
    QByteArray body;
};

// The four POST requests for one device record, in request order; none when
// the record is not an encoder-protocol device
// (DeviceFamily::isEncoderProtocolDevice) or its address or web port is not
// fit for a URL.
QList<Request> requestsFor(const camInfo &info, const AppSettings::Account &account);

// The value in a reply body: the text up to the first NUL byte with every
// double quote and every CR LF pair removed, and for the firmware version
// every comma as well.
QString valueFromBody(Detail detail, const QByteArray &body);

// Writes value into the record field that holds the detail.
void store(camInfo &info, Detail detail, const QString &value);

// Nothing a detail reply needs comes near this; a longer body is dropped.
constexpr qint64 MaxBodyBytes = 64 * 1024;

} // namespace EncoderDetails
