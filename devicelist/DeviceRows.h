#pragma once

#include "base/camInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

class QStandardItem;

// What one device record looks like as a row of the page's table. Pure
// mapping from camInfo to items, with no knowledge of the view, so that the
// page only arranges rows and the rules stay in one place.
namespace DeviceRows {

enum Column {
    ColCheck = 0,
    ColThumbnail = 1,
    ColName = 2,
    ColIp = 3,
    ColModel = 4,
    ColMac = 5,
    ColNetmask = 6,
    ColGateway = 7,
    ColPort = 8,
    ColDhcp = 9,
    ColVersion = 10,
    ColPing = 11,
    ColSettings = 12,
    ColSerial = 13,
    ColumnCount = 14,
};

// The 14 header labels, column 0 empty.
QStringList headerLabels();

// "Enabled" for "true", "-" for an empty mode, "Disabled" for anything else
// (the encoder library's "STATIC" and "PPPoE" included).
QString dhcpText(const QString &dhcp);

// Whether the family has a network-setup dialog (or web page) behind the
// row's "Settings" button. ONVIF devices, and unknown keys, do not.
bool hasNetworkSetup(const QString &familyKey);

// A device's text as a cell shows it. Device texts are untrusted: control
// characters would break the row's layout or hide what follows them, so the
// line-breaking and tab ones become a blank and the rest, and the bidirectional
// overrides that could make a name read backwards, go.
QString shownText(const QString &deviceText);

// The 14 items of one row, new and unowned: the caller appends them to a model.
// Every text cell shows shownText() of its field and carries it whole as the
// tooltip (as PlainText::toolTip), for when the column is too narrow to show
// it all.
QList<QStandardItem *> makeRow(const camInfo &info);

// Puts a text from a device into a cell the way makeRow does.
void setDeviceText(QStandardItem *cell, const QString &deviceText);

// What stands in the "Thumbnail" column for families without a camera picture.
struct Logo
{
    enum Kind { None, Image, UnsupportedText };
    Kind kind = None;
    QString resourcePath; // for Image
};

Logo logoFor(const camInfo &info);

} // namespace DeviceRows
