/*
 * Turns a camInfo record into the items of one table row and picks the logo for its thumbnail
 * column. makeRow appends the items in the order of the Column enum and passes device texts
 * through setDeviceText and shownText, so that cell and tooltip show the same cleaned text; then
 * it attaches the data that clicks depend on. logoFor stands apart, since makeRow leaves the
 * thumbnail cell empty.
 */
#include "devicelist/DeviceRows.h"

#include "devicelist/DeviceTableRoles.h"
#include "base/AppSettings.h"
#include "base/DeviceFamily.h"
#include "base/PlainText.h"

#include <QCoreApplication>
#include <QStandardItem>

namespace DeviceRows {

namespace {

QString tr(const char *text)
{
    // Translations are looked up under the fixed context "UDiscoverForm", so a text moved to
    // another context would lose its translation.
    return QCoreApplication::translate("UDiscoverForm", text);
}

QStandardItem *textItem(const QString &deviceText, bool centred)
{
    auto *item = new QStandardItem;
    setDeviceText(item, deviceText);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

bool isBidiControl(ushort u)
{
    // Covers the embeddings and overrides (U+202A to U+202E) and the isolates (U+2066 to U+2069).
    // The plain direction marks U+200E and U+200F lie outside both ranges and stay in the text.
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool breaksTheLine(ushort u)
{
    // TAB, LF, VT, FF, CR, NEL
    return (u >= 0x09 && u <= 0x0D) || u == 0x85;
}

} // namespace

QString shownText(const QString &deviceText)
{
    QString shown;
    shown.reserve(deviceText.size());
    for (const QChar c : deviceText) {
        const ushort u = c.unicode();
        // Each character is replaced on its own: CR LF between two words becomes two blanks, while
        // a NUL or an ESC vanishes without a trace.
        switch (c.category()) {
        case QChar::Other_Control:
            if (breaksTheLine(u))
                shown += QLatin1Char(' ');
            break;
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += QLatin1Char(' ');
            break;
        default:
            // Surrogates also arrive here, one half at a time, and both halves are kept, so
            // characters beyond U+FFFF survive.
            if (!isBidiControl(u))
                shown += c;
            break;
        }
    }
    return shown;
}

void setDeviceText(QStandardItem *cell, const QString &deviceText)
{
    const QString shown = shownText(deviceText);
    cell->setText(shown);
    // The invalid QVariant clears the tooltip, so a cell that is given an empty text later does
    // not keep the tooltip of its old value.
    cell->setData(shown.isEmpty() ? QVariant() : QVariant(PlainText::toolTip(shown)), Qt::ToolTipRole);
}

QStringList headerLabels()
{
    // The position in this list is the column number: "IP Address" stands at index 3, which is
    // ColIp. A change of order has to be made in the Column enum and in makeRow as well.
    return { QString(),      tr("Thumbnail"), tr("Name"),      tr("IP Address"), tr("Model"),
             tr("MAC Address"), tr("Netmask"), tr("Gateway"),  tr("Port"),       tr("DHCP"),
             tr("Version"),  tr("Ping Test"), tr("Settings"),  tr("Serial Number") };
}

QString dhcpText(const QString &dhcp)
{
    // The comparison is case-sensitive, so "TRUE" gives "Disabled".
    if (dhcp == QLatin1String("true"))
        return tr("Enabled");
    if (dhcp.isEmpty())
        return QStringLiteral("-");
    return tr("Disabled");
}

bool hasNetworkSetup(const QString &familyKey)
{
    // The encoder-protocol devices have a setup of their own too, so the key
    // alone decides.
    return DeviceFamily::supports(DeviceFamily::of(familyKey, QString()), DeviceFamily::Capability::NetworkSetup);
}

QList<QStandardItem *> makeRow(const camInfo &info)
{
    QList<QStandardItem *> row;
    row.reserve(ColumnCount);

    auto *check = new QStandardItem;
    check->setCheckable(true);
    check->setCheckState(Qt::Unchecked);
    row << check;
    row << new QStandardItem;                          // thumbnail: logo or picture later
    row << textItem(info.name, false);
    row << textItem(info.ip, false);
    row << textItem(info.model, false);
    // Upper case is for display only; RoleMac below keeps info.mac as the record has it, so
    // lookups must use the role and not the cell's text.
    row << textItem(info.mac.toUpper(), true);
    row << textItem(info.netmask, true);
    row << textItem(info.gateway, true);
    row << textItem(info.httpPort, true);
    row << textItem(dhcpText(info.dhcp), true);
    row << textItem(info.version, true);
    row << new QStandardItem;                          // ping button
    row << new QStandardItem;                          // settings button
    row << textItem(info.serialNumber, true);

    // Every cell knows its device, so a click anywhere in the row can find it.
    for (QStandardItem *item : qAsConst(row))
        item->setData(info.mac, RoleMac);
    // An empty MAC on the settings cell is what hides its button.
    row.at(ColSettings)->setData(hasNetworkSetup(info.type) ? info.mac : QString(), RoleMac);
    // No other cell gets RoleIp, and it holds info.ip itself rather than the shown text.
    row.at(ColPing)->setData(info.ip, RoleIp);
    return row;
}

Logo logoFor(const camInfo &info)
{
    using DeviceFamily::Family;
    const QString &model = info.model;
    auto image = [](const char *path) { return Logo{ Logo::Image, QString::fromLatin1(path) }; };

    switch (DeviceFamily::of(info)) {
    case Family::Molt:
    case Family::Iscsi:
        return image(":img/nas-logo-black.png");
    case Family::Mini:
        return image(":img/mini-logo-black.png");
    case Family::Glint:
        // The first match wins, so a model with both "TZR" and "-RX2" gets the TZR logo. The
        // "ro38q" test alone ignores case.
        if (model.contains(QLatin1String("TZR")))
            return image(":img/tzr-logo.png");
        if (model.toLower().contains(QLatin1String("ro38q")))
            return image(":img/kestra_ro38q.png");
        if (model.contains(QLatin1String("-RX2")))
            return image(":img/Kestra_RX2.png");
        if (model.contains(QLatin1String("-RJ9X2")))
            return image(":img/Kestra_RJ9X2.png");
        return image(":img/jb-logo-black.png");
    case Family::Ostrel:
        // The maker's own OSTREL camera shows its picture instead.
        if (model == AppSettings::onvifOstrelModel())
            return Logo{};
        // This compares the whole model text, so a longer name that merely begins with it gets the
        // general logo below.
        if (model == QLatin1String("QZ-TRK16C"))
            return image(":img/trk16c-logo-black.png");
        return image(":img/yq-logo-black.png");
    case Family::Hitron:
        if (DeviceFamily::isTrk16eRecorder(info))
            return image(":img/trk16c-logo-black.png");
        return Logo{};
    case Family::Onvif:
        // The kind alone tells the caller to show a text; there is no path to load.
        return Logo{ Logo::UnsupportedText, QString() };
    default:
        return Logo{};
    }
}

} // namespace DeviceRows
