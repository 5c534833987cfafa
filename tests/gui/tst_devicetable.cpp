/*
 * Exercises the device table page: how device records become cells, logos, sort orders, check
 * boxes, address lookups and button clicks. A typical test builds records, puts them in a
 * DeviceTable keyed by MAC, hands that to updateTable() of a fresh UDiscoverForm and reads the
 * result back. Content and check states are read from the source model tableModel, display order
 * from proxyModel, so a row number is valid for one of the two only. Tests that send mouse events
 * to the page show it first, because click positions come from the laid-out view. Some tests drive
 * CPushButtonDelegate alone with a small model, to pin its geometry and event handling. The
 * platform services instance and the interface list are shared between tests, so the tests that
 * replace them put them back at their end.
 */
#include "devicelist/CDiscoverFilterModel.h"
#include "devicelist/CPushButtonDelegate.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "base/AppSettings.h"
#include "base/ProcessState.h"
#include "platform/PlatformServices.h"

#include "TestSettings.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace DeviceRows;

namespace {

// Fills only the fields that identify a device; a test sets the others itself when it needs them.
// The serial number is given the text "N/A", so a test about serial numbers must overwrite it.
camInfo record(const QString &type, const QString &name, const QString &ip, const QString &mac,
               const QString &model = QString())
{
    camInfo info;
    info.type = type;
    info.name = name;
    info.ip = ip;
    info.mac = mac;
    info.model = model;
    info.serialNumber = QStringLiteral("N/A");
    return info;
}

// The key is the record's MAC exactly as spelled. Letter case therefore matters in later lookups,
// and each record in a test needs its own MAC.
DeviceTable tableOf(const QList<camInfo> &records)
{
    DeviceTable table;
    for (const camInfo &info : records)
        table.insert(info.mac, info);
    return table;
}

// The source row that shows a MAC, -1 when there is none.
int sourceRowOf(const UDiscoverForm &page, const QString &mac)
{
    for (int row = 0; row < page.tableModel->rowCount(); ++row) {
        // Compares RoleMac and not the cell's text, because the MAC column shows upper case while
        // the role keeps the spelling of the table key. The compare is case-sensitive, so pass the
        // MAC as the record has it.
        if (page.tableModel->item(row, ColCheck)->data(RoleMac).toString() == mac)
            return row;
    }
    return -1;
}

// The texts of one column as the view shows them, top to bottom.
QStringList shownColumn(const UDiscoverForm &page, int column)
{
    // Walks proxyModel, where sorting takes effect; tableModel rows would not tell what order the
    // user sees.
    QStringList texts;
    for (int row = 0; row < page.proxyModel->rowCount(); ++row)
        texts << page.proxyModel->index(row, column).data().toString();
    return texts;
}

// Sends a real click to the middle of the header section, so the header's own sort handling runs.
// A click on a section that is not the sort column selects it ascending, a second click flips the
// order. The page must be shown first, as the position depends on the laid-out sections.
void clickHeader(UDiscoverForm &page, int column)
{
    QHeaderView *header = page.utableDiscover->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Takes the place of the platform services so that a ping click starts no process. launchPing()
// reports success and keeps the address; clearArpCache() does nothing.
class RecordingPlatform : public PlatformServices
{
public:
    void clearArpCache(const QString &, int) override {}
    bool launchPing(const QString &address) override
    {
        pings << address;
        return true;
    }
    // Addresses in the order they were requested.
    QStringList pings;
};

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data supplies the rows for
// the test of the same name, which then runs once per row. initTestCase() runs once, before the
// others.
class TestDeviceTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the image resources explicitly, since resources that come from a static
        // library are not registered on their own. Without them the logo tests would find no
        // pixmap to compare with.
        Q_INIT_RESOURCE(images);
    }

    // ---- cells ------------------------------------------------------------------

    void cells_data()
    {
        // Three outcomes: exactly "true" reads Enabled, an empty mode reads "-", and any other
        // text reads Disabled, the encoder modes and "TRUE" included.
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<QString>("dhcpText");
        QTest::newRow("DHCP") << "true" << "Enabled";
        QTest::newRow("static") << "false" << "Disabled";
        QTest::newRow("encoder static") << "STATIC" << "Disabled";
        QTest::newRow("encoder PPPoE") << "PPPoE" << "Disabled";
        QTest::newRow("ONVIF, no mode") << "" << "-";
        QTest::newRow("upper-case TRUE is not DHCP") << "TRUE" << "Disabled";
    }
    void cells()
    {
        QFETCH(QString, dhcp);
        // The MAC mixes upper and lower case on purpose: the cell has to show 00:1C:AB:12:34:56
        // while RoleMac has to return the spelling given here. With a uniform MAC the two checks
        // could not be told apart.
        camInfo info = record("RN", "Lobby", "192.168.1.20", "00:1c:aB:12:34:56", "RN-2000");
        info.netmask = "255.255.255.0";
        info.gateway = "192.168.1.1";
        // The two ports differ so that the Port column, expected to read 8080, proves it takes
        // httpPort and not webPort.
        info.httpPort = "8080";
        info.webPort = "80";
        info.dhcp = dhcp;
        info.version = "2.1.4";
        info.serialNumber = "SN0042";
        DeviceTable table = tableOf({ info });

        UDiscoverForm page;
        page.updateTable(&table);
        QCOMPARE(page.tableModel->rowCount(), 1);
        QCOMPARE(page.tableModel->columnCount(), int(ColumnCount));

        QStandardItemModel *model = page.tableModel;
        // Indexed by column number, so the order must match the column enum. The entry for
        // ColDhcp, at position 9, is only a blank filler, replaced by the data row's text in the
        // loop below. The check box, thumbnail, ping and settings cells have no text for this
        // device.
        const QStringList texts = { "", "", "Lobby", "192.168.1.20", "RN-2000", "00:1C:AB:12:34:56", "255.255.255.0",
                                    "192.168.1.1", "8080", "", "2.1.4", "", "", "SN0042" };
        QFETCH(QString, dhcpText);
        for (int column = 0; column < ColumnCount; ++column) {
            const QString expected = column == ColDhcp ? dhcpText : texts.at(column);
            QCOMPARE(model->item(0, column)->text(), expected);
        }

        const QList<int> centred = { ColMac, ColNetmask, ColGateway, ColPort, ColDhcp, ColVersion, ColSerial };
        for (int column = 0; column < ColumnCount; ++column) {
            // Columns outside the list must carry no alignment value at all, which leaves them to
            // the view's default; an explicit left alignment would fail here.
            const QVariant alignment = model->item(0, column)->data(Qt::TextAlignmentRole);
            if (centred.contains(column))
                QCOMPARE(alignment.toInt(), int(Qt::AlignCenter));
            else
                QVERIFY2(!alignment.isValid(), qPrintable(QString::number(column)));
        }

        // The MAC as the device table keys it, not as the cell shows it.
        for (int column = 0; column < ColumnCount; ++column)
            QCOMPARE(model->item(0, column)->data(RoleMac).toString(), info.mac);
        // The ping button needs the address as well as the MAC: its click signal carries RoleIp,
        // while the settings signal carries RoleMac.
        QCOMPARE(model->item(0, ColPing)->data(RoleIp).toString(), info.ip);

        QStandardItem *box = model->item(0, ColCheck);
        QVERIFY(box->isCheckable());
        QCOMPARE(box->checkState(), Qt::Unchecked);

        QStringList headers;
        for (int column = 0; column < ColumnCount; ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({ "", "Thumbnail", "Name", "IP Address", "Model", "MAC Address", "Netmask",
                                        "Gateway", "Port", "DHCP", "Version", "Ping Test", "Settings",
                                        "Serial Number" }));
        QCOMPARE(page.ulabelTotalCameraCount->text(), QStringLiteral("1"));
        // The button columns are narrow, the serial number readable.
        QCOMPARE(page.utableDiscover->columnWidth(ColPing), 70);
        QCOMPARE(page.utableDiscover->columnWidth(ColSettings), 70);
        QVERIFY(page.utableDiscover->columnWidth(ColSerial) >= 100);
    }

    void settingsButtonOnlyForFamiliesWithSetup_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("hasSetup");
        // Each of these codes must give a settings button. The rows after the loop cover the
        // families that must not, and show that the lookup does not fold case.
        for (const char *family : { "QZ", "RN", "OMV", "ETRO", "OSTREL", "HITRON", "TVT", "MOLT", "MINI", "iSCSI",
                                    "GLINT", "TONMIND", "TRUEN" })
            QTest::newRow(family) << family << true;
        QTest::newRow("ONVIF") << "ONVIF" << false;
        QTest::newRow("unknown") << "FOO" << false;
        QTest::newRow("keys are case-sensitive") << "qz" << false;
    }
    void settingsButtonOnlyForFamiliesWithSetup()
    {
        QFETCH(QString, family);
        QFETCH(bool, hasSetup);
        DeviceTable table = tableOf({ record(family, "dev", "10.0.0.5", "00:11:22:33:44:55") });
        UDiscoverForm page;
        page.updateTable(&table);
        QCOMPARE(page.hasIpConf(family), hasSetup);
        // The MAC in the settings cell is the switch for the button: the delegate draws nothing
        // and emits nothing for a cell whose RoleMac is empty. A family without setup therefore
        // gets an empty role here, although its ping cell still holds the MAC.
        QCOMPARE(page.tableModel->item(0, ColSettings)->data(RoleMac).toString(),
                 hasSetup ? QStringLiteral("00:11:22:33:44:55") : QString());
        // The ping button is there for every device.
        QCOMPARE(page.tableModel->item(0, ColPing)->data(RoleMac).toString(), QStringLiteral("00:11:22:33:44:55"));
    }

    void logos_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("image"); // resource path, "" for none
        // Expected cell text, which stands in for a logo; an empty image with an empty text means
        // the cell stays bare.
        QTest::addColumn<QString>("text");
        const QString mac = "00:11:22:33:44:55";
        QTest::newRow("NAS") << "MOLT" << "HDD-4" << mac << ":img/nas-logo-black.png" << "";
        QTest::newRow("NAS, lower-case MAC") << "MOLT" << "HDD-4" << "0a:bb:cc:dd:ee:ff" << ":img/nas-logo-black.png" << "";
        QTest::newRow("iSCSI") << "iSCSI" << "" << mac << ":img/nas-logo-black.png" << "";
        QTest::newRow("MINI") << "MINI" << "" << mac << ":img/mini-logo-black.png" << "";
        // The model holds both TZR and -RX2, so this row fixes the precedence: the TZR test has to
        // come before the suffix tests, or the recorder would get the -RX2 picture.
        QTest::newRow("TZR before -RX2") << "GLINT" << "TZR-RX2" << mac << ":img/tzr-logo.png" << "";
        QTest::newRow("RO38Q any case") << "GLINT" << "KR-RO38Q" << mac << ":img/kestra_ro38q.png" << "";
        QTest::newRow("-RX2") << "GLINT" << "KR-RX2" << mac << ":img/Kestra_RX2.png" << "";
        QTest::newRow("-RJ9X2") << "GLINT" << "KR-RJ9X2" << mac << ":img/Kestra_RJ9X2.png" << "";
        // TZR is matched with case, so "tzr" falls through to the general recorder logo, the same
        // one that "PLQ-8" gets.
        QTest::newRow("tzr lower case is not TZR") << "GLINT" << "tzr" << mac << ":img/jb-logo-black.png" << "";
        QTest::newRow("other recorder") << "GLINT" << "PLQ-8" << mac << ":img/jb-logo-black.png" << "";
        // The model name is read from AppSettings and not written out, so the row follows the
        // configured value. It must come ahead of the general OSTREL logo, since this device gets
        // no picture.
        QTest::newRow("maker's OSTREL camera") << "OSTREL" << AppSettings::onvifOstrelModel() << mac << "" << "";
        QTest::newRow("TRK16C") << "OSTREL" << "QZ-TRK16C" << mac << ":img/trk16c-logo-black.png" << "";
        // For OSTREL, text after the code loses the TRK16C logo: "QZ-TRK16C" has it, "QZ-TRK16C-2"
        // falls back to the general one.
        QTest::newRow("other OSTREL") << "OSTREL" << "QZ-TRK16C-2" << mac << ":img/yq-logo-black.png" << "";
        // For HITRON, text in front of the code does no harm: "X-QZ-TRK16E" still gets the logo,
        // so this is not a compare of the whole model.
        QTest::newRow("HITRON TRK16E") << "HITRON" << "X-QZ-TRK16E" << mac << ":img/trk16c-logo-black.png" << "";
        QTest::newRow("HITRON camera") << "HITRON" << "NFX-22" << mac << "" << "";
        // The one row with a text: an ONVIF device is labelled whatever its model says, and gets
        // no picture.
        QTest::newRow("ONVIF") << "ONVIF" << "Any" << mac << "" << "Unsupported";
        QTest::newRow("QZ camera") << "QZ" << "QZ-1" << mac << "" << "";
    }
    void logos()
    {
        QFETCH(QString, family);
        QFETCH(QString, model);
        QFETCH(QString, mac);
        QFETCH(QString, image);
        QFETCH(QString, text);
        DeviceTable table = tableOf({ record(family, "dev", "10.0.0.5", mac, model) });
        UDiscoverForm page;
        page.updateTable(&table);

        QStandardItem *cell = page.tableModel->item(0, ColThumbnail);
        QCOMPARE(cell->text(), text);
        const QVariant decoration = cell->data(Qt::DecorationRole);
        // No logo means no decoration value at all. An empty pixmap stored in the role would be a
        // valid variant and fail here.
        if (image.isEmpty()) {
            QVERIFY(!decoration.isValid());
            return;
        }
        // Repeats the scaling the page applies: fit into 186 x 122, keep the proportions, fast
        // transformation. The images are compared pixel by pixel below, so a change of size or of
        // scaling mode in the page has to be made here too.
        const QPixmap expected =
            QPixmap(image).scaled(186, 122, Qt::KeepAspectRatio, Qt::FastTransformation);
        // Guards the compare: if the resource were missing, the expected pixmap would be null, and
        // a null logo in the cell would then count as a match.
        QVERIFY(!expected.isNull());
        const QPixmap shown = decoration.value<QPixmap>();
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown.toImage(), expected.toImage());
    }

    // The recorders of the maker's model table are shown by their display
    // name, which must still hold the code that gives them their logo.
    void recorderTableModelsKeepTheirLogo_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("8 channels") << "TZR-N0816";
        QTest::newRow("16 channels") << "TZR-N1632";
        QTest::newRow("32 channels") << "TZR-N3264";
    }
    void recorderTableModelsKeepTheirLogo()
    {
        QFETCH(QString, code);
        // Gives the settings a fresh temporary directory, so that the display name comes from the
        // default model table and not from settings saved on the machine. The directory is deleted
        // when this object goes out of scope.
        QTemporaryDir settingsDir;
        QVERIFY(settingsDir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_devicetable"), settingsDir.path());
        // What the reply parser makes of the code: name and model both.
        const QString shown = AppSettings::recorderDisplayName(code);
        QVERIFY2(!shown.isEmpty(), "not in the default table");
        DeviceTable table = tableOf({ record("GLINT", shown, "10.0.0.5", "00:11:22:33:44:55", shown) });
        UDiscoverForm page;
        page.updateTable(&table);

        // Checks the choice of logo on the record first and the picture in the cell afterwards, so
        // a failure tells whether the rule or the drawing of it broke.
        QCOMPARE(logoFor(table.value(QStringLiteral("00:11:22:33:44:55"))).resourcePath, QStringLiteral(":img/tzr-logo.png"));
        const QPixmap expected =
            QPixmap(":img/tzr-logo.png").scaled(186, 122, Qt::KeepAspectRatio, Qt::FastTransformation);
        const QPixmap logo = page.tableModel->item(0, ColThumbnail)->data(Qt::DecorationRole).value<QPixmap>();
        QCOMPARE(logo.toImage(), expected.toImage());
    }

    // ---- device texts --------------------------------------------------------------

    // Texts come from the devices: control characters do not reach a cell,
    // and one long text does not widen its column past the page's limit; the
    // tooltip holds the whole cleaned text.
    void deviceTextsAreCleanedAndColumnsBounded()
    {
        // Has to agree with the limit the page sets for its columns.
        const int kMaxColumnWidth = 360;
        // In the name, \x01 is dropped while \n and \t become one space each, which gives "Lobby
        // Cam" with two spaces; 11 characters plus 489 make the 500 checked below. In the model,
        // DEL and the direction override U+202E are dropped and U+0085 becomes a space, giving
        // "HT- 2000X". The literal is split after \x85 because the digits of "2000" would
        // otherwise be read as part of the escape.
        camInfo info = record("HITRON", QString::fromLatin1("Lobby\x01\n\tCam") + QString(489, QLatin1Char('N')),
                              "10.0.0.5", "00:11:22:33:44:55",
                              QString::fromUtf8("HT\x7f-\xc2\x85" "2000\xe2\x80\xae" "X") + QString(300, QLatin1Char('M')));
        // The length of 8 is passed because the text contains a NUL, at which a plain C string
        // would end. The NUL is dropped, CR and LF become a space each: "1.0.7" with two spaces
        // behind it.
        info.version = QString::fromLatin1("1.0\x00.7\r\n", 8);
        // U+2028, the line separator, turns into a space as a newline does.
        info.netmask = QString::fromUtf8("255.255.255.0\xe2\x80\xa8");
        // Only the escape character itself goes; the "[31m" behind it is ordinary text and stays.
        info.serialNumber = QString::fromLatin1("SN\x1b[31m42") + QString(400, QLatin1Char('7'));
        QCOMPARE(info.name.size(), 500);
        DeviceTable table = tableOf({ info });

        UDiscoverForm page;
        page.resize(1400, 800);
        // Shown before the table is filled, so the column widths measured below are those of a
        // laid-out view.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.updateTable(&table);

        const QList<QPair<int, QString>> expected = {
            { ColName, QStringLiteral("Lobby  Cam") + QString(489, QLatin1Char('N')) },
            { ColModel, QStringLiteral("HT- 2000X") + QString(300, QLatin1Char('M')) },
            { ColVersion, QStringLiteral("1.0.7  ") },
            { ColNetmask, QStringLiteral("255.255.255.0 ") },
            { ColSerial, QStringLiteral("SN[31m42") + QString(400, QLatin1Char('7')) },
        };
        for (int column = 0; column < ColumnCount - 1; ++column) // the last one stretches to the edge
            QVERIFY2(page.utableDiscover->columnWidth(column) <= kMaxColumnWidth,
                     qPrintable(QStringLiteral("column %1: %2 pixels").arg(column).arg(page.utableDiscover->columnWidth(column))));
        QVERIFY(page.utableDiscover->columnWidth(ColName) < page.width());

        // A failing QCOMPARE returns from the lambda only, not from the test. Every call must
        // therefore be followed by a currentTestFailed() check, unless the test may go on after a
        // failure.
        auto checkCell = [&](int column, const QString &text) {
            const QStandardItem *cell = page.tableModel->item(0, column);
            QCOMPARE(cell->text(), text);
            QCOMPARE(cell->toolTip(), text);
        };
        for (const auto &cell : expected) {
            checkCell(cell.first, cell.second);
            if (QTest::currentTestFailed())
                return;
        }
        // Covers the columns without an entry in the expected list too. Other_Control does not
        // include U+202E, which Unicode counts as a format character; the exact compare of the
        // model text takes care of that one.
        for (int column = 0; column < ColumnCount; ++column) {
            const QString text = page.tableModel->item(0, column)->text();
            for (const QChar c : text)
                QVERIFY2(c.category() != QChar::Other_Control, qPrintable(QString::number(column)));
        }

        // A detail that arrives later is cleaned and bounded the same way.
        page.setCellinxDetail(0, QStringLiteral("10.0.0.5"),
                              QString::fromLatin1("2.0\x07\x1b") + QString(400, QLatin1Char('9')));
        // Both control characters, \x07 and \x1b, vanish without leaving a space. The tooltip has
        // to follow the new text as well, which checkCell() also verifies.
        checkCell(ColVersion, QStringLiteral("2.0") + QString(400, QLatin1Char('9')));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(page.utableDiscover->columnWidth(ColVersion) <= kMaxColumnWidth);
    }

    // ---- sorting ------------------------------------------------------------------

    void sortByIpColumnIsNumeric()
    {
        const QStringList ips = { "10.0.0.10", "10.0.0.2", "192.168.1.10", "9.255.0.1", "10.0.0.9", "192.168.1.9" };
        QList<camInfo> records;
        // The loop index, padded to two digits, makes each MAC unique: cam0 gets
        // 00:00:00:00:00:00, cam5 gets 00:00:00:00:00:05.
        for (int i = 0; i < ips.size(); ++i)
            records << record("QZ", QString("cam%1").arg(i), ips.at(i), QString("00:00:00:00:00:%1").arg(i, 2, 10, QChar('0')));
        DeviceTable table = tableOf(records);
        UDiscoverForm page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.updateTable(&table);

        const QStringList ascending = { "9.255.0.1", "10.0.0.2", "10.0.0.9", "10.0.0.10", "192.168.1.9", "192.168.1.10" };
        // The rebuild leaves the table sorted by name, so this first click moves the sort to the
        // IP column and starts ascending; the next one reverses it.
        clickHeader(page, ColIp);
        QCOMPARE(page.utableDiscover->horizontalHeader()->sortIndicatorSection(), int(ColIp));
        QCOMPARE(shownColumn(page, ColIp), ascending);

        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        clickHeader(page, ColIp);
        QCOMPARE(shownColumn(page, ColIp), descending);
    }

    void sortOtherColumnsAsText_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("ascending");
        QTest::newRow("Version looks like an address") << int(ColVersion) << QStringList{ "1.9.0.0", "1.10.0.0" }
                                                       << QStringList{ "1.10.0.0", "1.9.0.0" };
        QTest::newRow("Serial number") << int(ColSerial) << QStringList{ "10.0.0.9", "10.0.0.10" }
                                       << QStringList{ "10.0.0.10", "10.0.0.9" };
        // Names holding an address are text, not addresses: comparing their
        // pieces as numbers would order these three in a circle.
        QTest::newRow("Names holding addresses") << int(ColName) << QStringList{ "y 10.0.0.9", "x 10.0.0.10", "xz" }
                                                 << QStringList{ "x 10.0.0.10", "xz", "y 10.0.0.9" };
        QTest::newRow("Names") << int(ColName) << QStringList{ "gate", "Annex", "lobby" }
                               << QStringList{ "Annex", "gate", "lobby" };
        // Empty cells first, then addresses by number.
        QTest::newRow("Gateway with empty cells") << int(ColGateway) << QStringList{ "10.0.0.10", "", "10.0.0.9", "" }
                                                  << QStringList{ "", "", "10.0.0.9", "10.0.0.10" };
        // A text that is not a whole address sorts with the texts, before
        // every address, whichever order the rows arrive in.
        QTest::newRow("IP column with a broken text") << int(ColIp)
                                                      << QStringList{ "10.0.0.10", "10.0.0.2x", "10.0.0.9" }
                                                      << QStringList{ "10.0.0.2x", "10.0.0.9", "10.0.0.10" };
    }
    void sortOtherColumnsAsText()
    {
        QFETCH(int, column);
        QFETCH(QStringList, values);
        QFETCH(QStringList, ascending);

        // Every arrival order gives the same result: the order is consistent.
        std::sort(values.begin(), values.end());
        // next_permutation() steps from the smallest order to the largest, so it reaches all of
        // them only because the values were sorted first. Three different values take 6 rounds;
        // the gateway row, with two equal empty texts among four, takes 12. The MACs stay the same
        // in each round and only the values move between them.
        do {
            QList<camInfo> records;
            for (int i = 0; i < values.size(); ++i) {
                // Name and address get harmless unique fillers; the switch then overwrites the one
                // field that belongs to the sorted column.
                camInfo info = record("QZ", QString("n%1").arg(i), QString("10.1.1.%1").arg(i),
                                      QString("00:00:00:00:00:%1").arg(i, 2, 10, QChar('0')));
                switch (column) {
                case ColName: info.name = values.at(i); break;
                case ColIp: info.ip = values.at(i); break;
                case ColGateway: info.gateway = values.at(i); break;
                case ColVersion: info.version = values.at(i); break;
                case ColSerial: info.serialNumber = values.at(i); break;
                // A data row for another column needs its own case above, otherwise the values
                // would never reach the records.
                default: QFAIL("column not covered");
                }
                records << info;
            }
            DeviceTable table = tableOf(records);
            UDiscoverForm page;
            page.updateTable(&table);
            // Sorts through the view's API, not a header click, so the page need not be shown.
            page.utableDiscover->sortByColumn(column, Qt::AscendingOrder);
            QCOMPARE(shownColumn(page, column), ascending);
        } while (std::next_permutation(values.begin(), values.end()));
    }

    void rebuildSortsByNameAscending()
    {
        DeviceTable table = tableOf({ record("QZ", "delta", "10.0.0.4", "00:00:00:00:00:04"),
                                      record("QZ", "alpha", "10.0.0.1", "00:00:00:00:00:01"),
                                      record("QZ", "charlie", "10.0.0.3", "00:00:00:00:00:03") });
        UDiscoverForm page;
        // Sets a different sort before the rebuild. If it survived, the names would read delta,
        // charlie, alpha, the exact reverse of what is expected.
        page.utableDiscover->sortByColumn(ColIp, Qt::DescendingOrder);
        page.updateTable(&table);
        QCOMPARE(shownColumn(page, ColName), QStringList({ "alpha", "charlie", "delta" }));
        QCOMPARE(page.utableDiscover->horizontalHeader()->sortIndicatorSection(), int(ColName));
        QCOMPARE(page.utableDiscover->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    // ---- check boxes ----------------------------------------------------------------

    void checkedMacListFollowsTheSortColumnAscending()
    {
        // Names, addresses and MACs run in different orders, and one MAC is in upper case, so that
        // a list sorted by the wrong column or with altered MACs shows up.
        DeviceTable table = tableOf({ record("QZ", "delta", "10.0.0.10", "aa:00:00:00:00:04"),
                                      record("RN", "alpha", "10.0.0.9", "AA:00:00:00:00:01"),
                                      record("ONVIF", "charlie", "10.0.0.3", "aa:00:00:00:00:03"),
                                      record("QZ", "bravo", "10.0.0.2", "aa:00:00:00:00:02") });
        UDiscoverForm page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.updateTable(&table);
        QVERIFY(page.getCheckedMacList().isEmpty());

        // Check states belong to the source model, hence the source row. The record named bravo
        // stays unchecked and must not appear in any list below.
        for (const QString mac : { "aa:00:00:00:00:04", "AA:00:00:00:00:01", "aa:00:00:00:00:03" })
            page.tableModel->item(sourceRowOf(page, mac), ColCheck)->setCheckState(Qt::Checked);

        // The view shows names descending; the list is still ascending, and
        // holds the MACs as the device table keys them.
        clickHeader(page, ColName);
        // One click is enough for descending, because the rebuild had already sorted this column
        // ascending.
        QCOMPARE(page.utableDiscover->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(shownColumn(page, ColName).first(), QStringLiteral("delta"));
        // The checked rows by name are alpha, charlie and delta, so their MACs end in 01, 03 and
        // 04.
        QCOMPARE(page.getCheckedMacList(),
                 QStringList({ "AA:00:00:00:00:01", "aa:00:00:00:00:03", "aa:00:00:00:00:04" }));
        // Taking the list leaves the view as the user sorted it.
        QCOMPARE(shownColumn(page, ColName).first(), QStringLiteral("delta"));

        // By address the list takes plain text order ("10.0.0.10" first)
        // while the view orders the addresses by number.
        clickHeader(page, ColIp);
        QCOMPARE(shownColumn(page, ColIp), QStringList({ "10.0.0.2", "10.0.0.3", "10.0.0.9", "10.0.0.10" }));
        QCOMPARE(page.getCheckedMacList(),
                 QStringList({ "aa:00:00:00:00:04", "aa:00:00:00:00:03", "AA:00:00:00:00:01" }));

        page.tableModel->item(sourceRowOf(page, "aa:00:00:00:00:03"), ColCheck)->setCheckState(Qt::Unchecked);
        clickHeader(page, ColIp); // descending view, ascending list
        QCOMPARE(page.utableDiscover->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(page.getCheckedMacList(), QStringList({ "aa:00:00:00:00:04", "AA:00:00:00:00:01" }));
    }

    void allBoxChecksEveryRowAndFollowsThem()
    {
        DeviceTable table = tableOf({ record("QZ", "a", "10.0.0.1", "00:00:00:00:00:01"),
                                      record("RN", "b", "10.0.0.2", "00:00:00:00:00:02"),
                                      record("ONVIF", "c", "10.0.0.3", "00:00:00:00:00:03") });
        UDiscoverForm page;
        page.updateTable(&table);
        QStandardItemModel *model = page.tableModel;
        // Reads the boxes fresh from the source model at each call, so it can be used again after
        // clicks and rebuilds.
        auto states = [model] {
            QList<Qt::CheckState> list;
            for (int row = 0; row < model->rowCount(); ++row)
                list << model->item(row, ColCheck)->checkState();
            return list;
        };
        const QList<Qt::CheckState> allChecked = { Qt::Checked, Qt::Checked, Qt::Checked };
        const QList<Qt::CheckState> noneChecked = { Qt::Unchecked, Qt::Unchecked, Qt::Unchecked };

        // click() toggles the box and emits the signals of a user's click; setChecked() would not
        // emit clicked().
        page.uckBoxAll->click();
        QCOMPARE(states(), allChecked);
        QVERIFY(page.uckBoxAll->isChecked());

        model->item(1, ColCheck)->setCheckState(Qt::Unchecked);
        QVERIFY(!page.uckBoxAll->isChecked());
        // Checking this single row sets the box again, which shows that clearing the box a moment
        // ago left the other two rows checked.
        model->item(1, ColCheck)->setCheckState(Qt::Checked);
        QVERIFY(page.uckBoxAll->isChecked());

        // The box is checked at this point, so the click clears it and every row with it.
        page.uckBoxAll->click();
        QCOMPARE(states(), noneChecked);
        QVERIFY(!page.uckBoxAll->isChecked());

        // One by one: the last row checks the box.
        for (int row = 0; row < model->rowCount(); ++row) {
            // Tested before each row is checked: with none, one or two of the three rows checked,
            // the box must still be clear.
            QVERIFY(!page.uckBoxAll->isChecked());
            model->item(row, ColCheck)->setCheckState(Qt::Checked);
        }
        QVERIFY(page.uckBoxAll->isChecked());

        // A rebuild brings every row back unchecked.
        page.updateTable(&table);
        QCOMPARE(states(), noneChecked);
        QVERIFY(page.getCheckedMacList().isEmpty());
    }

    void emptyTable()
    {
        DeviceTable table;
        UDiscoverForm page;
        page.updateTable(&table);
        QCOMPARE(page.tableModel->rowCount(), 0);
        QCOMPARE(page.ulabelTotalCameraCount->text(), QStringLiteral("0"));
        page.uckBoxAll->click();
        QVERIFY(page.uckBoxAll->isChecked()); // only the box itself toggles
        QVERIFY(page.getCheckedMacList().isEmpty());
        // A lookup that finds nothing returns a default record, recognised by its empty MAC, while
        // columnItemWithIp() returns a null pointer that callers have to test for.
        QCOMPARE(page.getCameraFromIP("10.0.0.1").mac, QString());
        QVERIFY(page.columnItemWithIp("10.0.0.1", ColMac) == nullptr);

        // A null table is accepted and treated like an empty one: the count reads 0 and lookups
        // return the default record.
        page.updateTable(nullptr);
        QCOMPARE(page.ulabelTotalCameraCount->text(), QStringLiteral("0"));
        QCOMPARE(page.getCameraFromIP("10.0.0.1").type, QString());
    }

    void deviceCountFollowsEachRebuild()
    {
        DeviceTable table;
        for (int i = 0; i < 12; ++i)
            table.insert(QString("00:00:00:00:00:%1").arg(i, 2, 10, QChar('0')),
                         record("QZ", "n", QString("10.0.0.%1").arg(i), QString("00:00:00:00:00:%1").arg(i, 2, 10, QChar('0'))));
        UDiscoverForm page;
        page.updateTable(&table);
        QCOMPARE(page.ulabelTotalCameraCount->text(), QStringLiteral("12"));
        QCOMPARE(page.proxyModel->rowCount(), 12);
        table.remove("00:00:00:00:00:03");
        // The removal above touches only the table; the page is given it again so that rows and
        // count are rebuilt from what is left.
        page.updateTable(&table);
        QCOMPARE(page.ulabelTotalCameraCount->text(), QStringLiteral("11"));
        QCOMPARE(page.tableModel->rowCount(), 11);
    }

    // ---- lookups by address ----------------------------------------------------------------

    void lookupsMatchTheWholeAddress()
    {
        // Encoder-protocol records are asked for their details at every
        // rebuild, so they stay on the loopback interface.
        camInfo twelve = record("RN", "twelve", "127.0.0.12", "00:0A:61:00:00:12");
        camInfo one = record("RN", "one", "127.0.0.1", "00:0A:61:00:00:01");
        // Whatever order the hash yields, 127.0.0.1 finds only its own record.
        DeviceTable table = tableOf({ twelve, one });
        UDiscoverForm page;
        page.updateTable(&table);

        QCOMPARE(page.getCameraFromIP("127.0.0.1").mac, one.mac);
        QCOMPARE(page.getCameraFromIP("127.0.0.12").mac, twelve.mac);
        // A partial address matches neither record, although both begin with it, and neither does
        // an empty one.
        QCOMPARE(page.getCameraFromIP("127.0.0.").mac, QString());
        QCOMPARE(page.getCameraFromIP("").mac, QString());

        QStandardItem *cell = page.columnItemWithIp("127.0.0.1", ColVersion);
        QVERIFY(cell);
        // The role identifies the row the cell belongs to, which the version text could not do.
        QCOMPARE(cell->data(RoleMac).toString(), one.mac);
        QVERIFY(page.columnItemWithIp("127.0.0.", ColVersion) == nullptr);
        // ColumnCount is one past the last column: an address that exists with a column out of
        // range must also give null.
        QVERIFY(page.columnItemWithIp("127.0.0.1", ColumnCount) == nullptr);

        // Now the only record is the one with the longer address. A partial match would have
        // nothing else to return, so the miss does not depend on the order of the table.
        DeviceTable onlyTwelve = tableOf({ twelve });
        page.updateTable(&onlyTwelve);
        const camInfo none = page.getCameraFromIP("127.0.0.1");
        QCOMPARE(none.mac, QString());
        QCOMPARE(none.type, QString());
        QCOMPARE(none.tvtKind, 0);
    }

    // ---- buttons in cells ----------------------------------------------------------------------

    void pressOnButtonsEmitsTheRowsAddress()
    {
        RecordingPlatform platform;
        // Has to be in place before the first click on a ping button, since that click goes all
        // the way to launchPing() of the current instance.
        PlatformServices::setInstance(&platform);
        DeviceTable table = tableOf({ record("QZ", "a-qz", "10.0.0.7", "00:1a:2b:3c:4d:5e"),
                                      record("ONVIF", "b-onvif", "10.0.0.8", "00:1a:2b:3c:4d:5f") });
        UDiscoverForm page;
        // Wide enough to bring the button columns into the viewport, where the clicks are aimed.
        page.resize(1600, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.updateTable(&table);

        auto *clickDelegate = qobject_cast<CPushButtonDelegate *>(page.utableDiscover->itemDelegateForColumn(ColSettings));
        auto *pingDelegate = qobject_cast<CPushButtonDelegate *>(page.utableDiscover->itemDelegateForColumn(ColPing));
        // The cast gives null when a column has some other delegate, so this has to be checked
        // before the spies use the pointers.
        QVERIFY(clickDelegate && pingDelegate);
        QSignalSpy settings(clickDelegate, &CPushButtonDelegate::clickedPushButon);
        QSignalSpy pings(pingDelegate, &CPushButtonDelegate::clickedPingButton);

        QWidget *viewport = page.utableDiscover->viewport();
        // Takes a row as shown, through the proxy, and returns the rectangle in viewport
        // coordinates, which is what mouseClick() on the viewport expects.
        auto cellRect = [&](int row, int column) {
            return page.utableDiscover->visualRect(page.proxyModel->index(row, column));
        };
        // Rows sort by name: the QZ row first.
        QCOMPARE(page.proxyModel->index(0, ColName).data().toString(), QStringLiteral("a-qz"));

        QTest::mouseClick(viewport, Qt::LeftButton, {}, cellRect(0, ColPing).center());
        QCOMPARE(pings.count(), 1);
        // The ping signal carries the address, the settings signal below carries the MAC in the
        // spelling of the table key.
        QCOMPARE(pings.at(0).at(0).toString(), QStringLiteral("10.0.0.7"));
        QCOMPARE(platform.pings, QStringList{ "10.0.0.7" }); // reaches the ping launcher

        QTest::mouseClick(viewport, Qt::LeftButton, {}, cellRect(0, ColSettings).center());
        QCOMPARE(settings.count(), 1);
        QCOMPARE(settings.at(0).at(0).toString(), QStringLiteral("00:1a:2b:3c:4d:5e"));

        // Beside the button, inside the cell.
        const QRect pingCell = cellRect(0, ColPing);
        // The cell is 70 pixels wide and the button 56, which leaves 7 on each side; 2 pixels in
        // from the cell's edge is therefore still beside the button.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(pingCell.left() + 2, pingCell.center().y()));
        const QRect settingsCell = cellRect(0, ColSettings);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(settingsCell.right() - 2, settingsCell.center().y()));
        // An ONVIF row has no settings button.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cellRect(1, ColSettings).center());
        // Neither count has moved after the last three clicks: two beside a button, one on a cell
        // without one.
        QCOMPARE(settings.count(), 1);
        QCOMPARE(pings.count(), 1);

        QTest::mouseClick(viewport, Qt::LeftButton, {}, cellRect(1, ColPing).center());
        QCOMPARE(pings.count(), 2);
        QCOMPARE(pings.at(1).at(0).toString(), QStringLiteral("10.0.0.8"));
        // The recorder is a local object, so the pointer to it is withdrawn before it goes out of
        // scope.
        PlatformServices::setInstance(nullptr);
    }

    void pressPositions_data()
    {
        // Cell at (100, 50), 70 x 40: the button covers x 107..162, y 55..84.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("emits");
        // The hit test leaves out the button's first column and row of pixels. The button starts
        // at 100 + (70 - 56) / 2 = 107 and, 56 wide, ends before 163, so 108 to 162 respond.
        // Vertically it starts at 50 + (40 - 30) / 2 = 55 and ends before 85, so 56 to 84 respond.
        QTest::newRow("centre") << QPoint(135, 70) << true;
        QTest::newRow("left edge") << QPoint(107, 70) << false;
        QTest::newRow("just inside left") << QPoint(108, 70) << true;
        QTest::newRow("right edge") << QPoint(163, 70) << false;
        QTest::newRow("just inside right") << QPoint(162, 70) << true;
        QTest::newRow("top edge") << QPoint(135, 55) << false;
        QTest::newRow("just inside top") << QPoint(135, 56) << true;
        QTest::newRow("bottom edge") << QPoint(135, 85) << false;
        QTest::newRow("just inside bottom") << QPoint(135, 84) << true;
        QTest::newRow("cell corner") << QPoint(101, 51) << false;
    }
    void pressPositions()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, emits);
        QStandardItemModel model(1, ColumnCount);
        model.setData(model.index(0, ColPing), "00:00:00:00:00:01", RoleMac);
        model.setData(model.index(0, ColPing), "10.0.0.1", RoleIp);
        model.setData(model.index(0, ColSettings), "00:00:00:00:00:01", RoleMac);
        // The name cell gets a MAC as well, so its silence below is due to the column and not to a
        // missing MAC.
        model.setData(model.index(0, ColName), "00:00:00:00:00:01", RoleMac);

        CPushButtonDelegate delegate("Ping");
        // editorEvent() is public in QAbstractItemDelegate, so the call through the base works
        // whatever access a derived class gives it.
        QAbstractItemDelegate *base = &delegate;
        QSignalSpy pings(&delegate, &CPushButtonDelegate::clickedPingButton);
        QSignalSpy settings(&delegate, &CPushButtonDelegate::clickedPushButon);
        QStyleOptionViewItem option;
        // The delegate works out the button from this rectangle alone; no view is involved.
        option.rect = QRect(100, 50, 70, 40);

        // The same press goes to all three columns. A hit must give one ping signal from ColPing
        // and one settings signal from ColSettings, a miss must give neither.
        for (int column : { int(ColPing), int(ColSettings), int(ColName) }) {
            QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QVERIFY(base->editorEvent(&press, &model, option, model.index(0, column))); // every press is taken
        }
        QCOMPARE(pings.count(), emits ? 1 : 0);
        QCOMPARE(settings.count(), emits ? 1 : 0); // never from the name column
        if (emits) {
            QCOMPARE(pings.at(0).at(0).toString(), QStringLiteral("10.0.0.1"));
            QCOMPARE(settings.at(0).at(0).toString(), QStringLiteral("00:00:00:00:00:01"));
        }
    }

    void otherEventsAndEmptyCells()
    {
        QStandardItemModel model(1, ColumnCount);
        // Only the ping cell gets a MAC; the settings cell stays empty for the last check.
        model.setData(model.index(0, ColPing), "00:00:00:00:00:01", RoleMac);
        CPushButtonDelegate delegate("Click");
        QAbstractItemDelegate *base = &delegate;
        QSignalSpy settings(&delegate, &CPushButtonDelegate::clickedPushButon);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 70, 40);
        // Inside the button, so an event that is ignored is ignored for its type or its empty cell
        // and not for its position.
        const QPoint centre(35, 20);

        QMouseEvent release(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QVERIFY(!base->editorEvent(&release, &model, option, model.index(0, ColPing)));
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Qt delivers a double click after an ordinary press, which has already acted. Reacting
        // here too would fire twice for one gesture; returning false leaves the event to the view.
        QVERIFY(!base->editorEvent(&doubleClick, &model, option, model.index(0, ColPing)));
        // A settings cell without a MAC takes the press and does nothing.
        QMouseEvent press(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(base->editorEvent(&press, &model, option, model.index(0, ColSettings)));
        QCOMPARE(settings.count(), 0);
    }

    void paintsButtonsOnlyForDevices()
    {
        QStandardItemModel model(1, ColumnCount);
        model.setData(model.index(0, ColPing), "00:00:00:00:00:01", RoleMac);
        CPushButtonDelegate delegate("Ping");
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 70, 40);

        auto paintCell = [&](int column) {
            // A new QImage has undefined pixels, so it is filled with transparent first; the
            // compares with the blank image depend on that.
            QImage image(70, 40, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, column));
            return image;
        };
        QImage blank(70, 40, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);

        QCOMPARE(paintCell(ColSettings), blank); // empty MAC: nothing drawn
        const QImage drawn = paintCell(ColPing);
        QVERIFY(drawn != blank);
        // Nothing outside the centred 56 x 30 button.
        const QRect button = CPushButtonDelegate::buttonRect(option.rect);
        // Centred in 70 x 40: (70 - 56) / 2 = 7 from the left and (40 - 30) / 2 = 5 from the top.
        QCOMPARE(button, QRect(7, 5, 56, 30));
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 70; ++x) {
                // The pixels inside may look like anything, as they depend on the widget style;
                // those outside must be untouched.
                if (!button.contains(x, y))
                    QCOMPARE(drawn.pixel(x, y), blank.pixel(x, y));
            }
        }
    }

    // ---- interface selector ----------------------------------------------------------------------

    void noInterfaceLeavesAWorkingPage()
    {
        UDiscoverForm page;
        // An empty list stands for a machine without interfaces, so the result does not depend on
        // where the test runs.
        page.fillNetworkSelector({});
        QCOMPARE(page.ucomboBoxNetwork->count(), 0);
        QCOMPARE(page.ucomboBoxNetwork->currentIndex(), -1);
        QCOMPARE(page.ucomboBoxNetwork->placeholderText(), QStringLiteral("No network interface"));
        // The shared index stays at 0 even though the combo box reports -1, so code that uses it
        // never sees a negative value here.
        QCOMPARE(selectedNicIndex, 0);

        QSignalSpy scans(&page, &UDiscoverForm::notifyDiscoverDevices);
        // A search can still be started, and is announced once, with no interface to select.
        page.upushBtnSearch->click();
        QCOMPARE(scans.count(), 1);

        // nicList is shared by the whole program, so it is copied here and put back after the
        // check. With the list empty, index 0 points at nothing, and the address lookup has to
        // return an empty result and not read past the end.
        const QList<QNetworkInterface> saved = nicList;
        nicList.clear();
        QVERIFY(selectedNicIPv4Addresses().isEmpty());
        nicList = saved;
    }
};

// Creates the QApplication that the widgets need and runs the tests. The moc output is included
// below it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDeviceTable)
#include "tst_devicetable.moc"
