// Texts that devices, files and the user choose, through every place that
// shows them in a message box, a label or a tooltip: what the user sees is
// the text's own characters, and nothing that the text names is loaded. Qt
// reads a text that looks like HTML as rich text in those places and loads
// the file an <img> tag names, so a camera called "<img src=/dev/zero>"
// would make the program read /dev/zero.
//
// Each place is rendered the way its widget would show it (ShownText.h),
// in a document that records what it would load instead of loading it.

#include "BulkDialogFixture.h"
#include "DialogFields.h"
#include "MessageBoxWatcher.h"
#include "RecordingWire.h"
#include "ShownText.h"
#include "TestSettings.h"

#include "base/ProcessState.h"
#include "bulk/MultiIpLauncher.h"
#include "bulk/MultiIpSetting.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/UDiscoverForm.h"
#include "firmware/FwUpgradeDialog.h"
#include "platform/PlatformServices.h"
#include "protocol/OnvifProbe.h"
#include "setup/SetupChecks.h"
#include "setup/camera/EtroNetworkSetup.h"
#include "setup/camera/HitronNetworkSetup.h"
#include "setup/camera/tvtNetworkSetup.h"
#include "setup/storage/MoltNetworkSetup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A failure message that does not print 10,000 characters.
QString brief(const QString &text)
{
    return text.size() > 80 ? text.left(80) + QStringLiteral("...") : text;
}

// Empty when the user sees the expected text (the whole of what is shown, or
// with within, among the program's own words) and nothing is loaded;
// otherwise what went wrong.
QString problem(const shown::Rendering &seen, const QString &expected, bool within)
{
    if (!seen.loaded.isEmpty())
        return QStringLiteral("loads ") + seen.loaded.join(QStringLiteral(", "));
    if (within ? !seen.text.contains(expected) : seen.text != expected)
        return QStringLiteral("shows \"%1\"").arg(brief(seen.text));
    return QString();
}

#define VERIFY_SHOWN_EXACTLY(rendering, expected)                 \
    do {                                                          \
        const QString p_ = problem((rendering), (expected), false); \
        QVERIFY2(p_.isEmpty(), qPrintable(p_));                   \
    } while (false)

#define VERIFY_SHOWN_WITHIN(rendering, expected)                  \
    do {                                                          \
        const QString p_ = problem((rendering), (expected), true);  \
        QVERIFY2(p_.isEmpty(), qPrintable(p_));                   \
    } while (false)

shown::Rendering onlyBox(const MessageBoxWatcher &boxes)
{
    if (boxes.count() != 1)
        return { QStringLiteral("%1 boxes").arg(boxes.count()), {} };
    return shown::render(boxes.last().text, boxes.last().textFormat);
}

shown::Rendering ofLabel(const QLabel *label)
{
    return shown::render(label->text(), label->textFormat());
}

camInfo device(const QString &type, const QString &text)
{
    camInfo info;
    info.type = type;
    info.name = text;
    info.model = text;
    info.mac = QStringLiteral("00:1D:50:60:00:01");
    info.ip = QStringLiteral("10.81.1.5");
    info.netmask = QStringLiteral("255.255.0.0");
    info.gateway = QStringLiteral("10.81.0.254");
    info.webPort = QStringLiteral("80");
    info.httpPort = QStringLiteral("80");
    info.dhcp = QStringLiteral("false");
    return info;
}

} // namespace

class TestDeviceTextShown : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    QuietNeighbours m_platform;
    std::shared_ptr<WireLog> m_wire;

    // Each text by the name of its row.
    static QList<QPair<QString, QString>> hostileTextRows()
    {
        return { { QStringLiteral("image"), QStringLiteral("<img src=/dev/zero>") },
                 { QStringLiteral("bold"), QStringLiteral("<b>x</b>") },
                 { QStringLiteral("entity"), QStringLiteral("&amp;") },
                 { QStringLiteral("10000 characters"),
                   QStringLiteral("<u>") + QString(9993, QLatin1Char('x')) + QStringLiteral("</u>") } };
    }

    static void hostileTexts()
    {
        QTest::addColumn<QString>("text");
        for (const auto &row : hostileTextRows())
            QTest::newRow(qPrintable(row.first)) << row.second;
    }

    // The camera dialog of the family, showing camera; the ETRO dialog's
    // account pair is user and password.
    static std::unique_ptr<QDialog> cameraDialog(camInfo *camera, QString *user, QString *password)
    {
        if (camera->type == QLatin1String("HITRON")) {
            auto dialog = std::make_unique<HitronNetworkSetup>();
            dialog->fillData(*camera);
            return dialog;
        }
        if (camera->type == QLatin1String("ETRO")) {
            auto dialog = std::make_unique<EtroNetworkSetup>();
            dialog->fillData(*camera, user, password);
            return dialog;
        }
        auto dialog = std::make_unique<tvtNetworkSetup>();
        dialog->fillData(camera);
        return dialog;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(images);
        testsupport::useTestSettings(QStringLiteral("tst_device_text_shown"), m_settings.path());
        PlatformServices::setInstance(&m_platform);
        m_wire = RecordingWire::install();
        QCOMPARE(QStringLiteral("<u>").size() + 9993 + QStringLiteral("</u>").size(), 10000);
    }

    void cleanupTestCase()
    {
        RecordingWire::uninstall();
        PlatformServices::setInstance(nullptr);
    }

    void init()
    {
        nicList.clear();
        selectedNicIndex = 0;
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("1234");
        m_wire->clear();
    }

    // The page's cells: the text shows as it is, and so does the tooltip
    // that carries it whole.
    void tableCellsAndTheirTooltips_data() { hostileTexts(); }
    void tableCellsAndTheirTooltips()
    {
        QFETCH(QString, text);
        camInfo info = device(QStringLiteral("QZ"), text);
        info.version = text;
        info.serialNumber = text;
        const QList<QStandardItem *> row = DeviceRows::makeRow(info);
        for (int column : { DeviceRows::ColName, DeviceRows::ColModel, DeviceRows::ColVersion, DeviceRows::ColSerial }) {
            QCOMPARE(row.at(column)->text(), text);
            VERIFY_SHOWN_EXACTLY(shown::renderToolTip(row.at(column)->toolTip()), text);
        }
        qDeleteAll(row);
    }

    // "Bulk IP Assignment" names the ONVIF and OSTREL devices it refuses.
    void bulkIpRefusalNamesTheDevices_data() { hostileTexts(); }
    void bulkIpRefusalNamesTheDevices()
    {
        QFETCH(QString, text);
        for (const QString &family : { QStringLiteral("ONVIF"), QStringLiteral("OSTREL") }) {
            QHash<QString, camInfo> table;
            const camInfo refused = device(family, text);
            table.insert(refused.mac, refused);
            MessageBoxWatcher boxes;
            MultiIpSetting dialog;
            QVERIFY(!dialog.updateTable(&table, { refused.mac }));
            VERIFY_SHOWN_WITHIN(onlyBox(boxes), text);
            VERIFY_SHOWN_WITHIN(onlyBox(boxes), QStringLiteral("Below devices are not supported"));
        }
    }

    // An ONVIF name travels percent-encoded in its scope, and its "%20" is
    // read as a blank: a name the XML shows harmless becomes a tag.
    void onvifNameDecodedIntoATag()
    {
        const QByteArray reply = "<SOAP-ENV:Envelope><SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch>"
                                 "<a:EndpointReference><a:Address>urn:uuid:00000000-0000-0000-0000-001d50600001"
                                 "</a:Address></a:EndpointReference>"
                                 "<d:Scopes>onvif://www.onvif.org/hardware/IPC-1 "
                                 "onvif://www.onvif.org/name/<img%20src=/dev/zero> "
                                 "onvif://www.onvif.org/location/yard</d:Scopes>"
                                 "<d:XAddrs>http://10.81.1.5/onvif/device_service</d:XAddrs>"
                                 "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        camInfo found;
        QVERIFY(Onvif::parseProbeMatch(reply, QByteArray("<own probe>"), &found));
        QCOMPARE(found.name, QStringLiteral("<img src=/dev/zero>"));

        QHash<QString, camInfo> table;
        table.insert(found.mac, found);
        MessageBoxWatcher boxes;
        MultiIpSetting dialog;
        QVERIFY(!dialog.updateTable(&table, { found.mac }));
        VERIFY_SHOWN_WITHIN(onlyBox(boxes), QStringLiteral("<img src=/dev/zero>"));
    }

    // The page's launcher lists the TVT models that take no address.
    void launcherListsTheModels_data() { hostileTexts(); }
    void launcherListsTheModels()
    {
        QFETCH(QString, text);
        camInfo recorder = device(QStringLiteral("TVT"), text);
        recorder.tvtKind = 0;
        QHash<QString, camInfo> table;
        table.insert(recorder.mac, recorder);
        UDiscoverForm page;
        page.updateTable(&table);
        page.tableModel->item(0, DeviceRows::ColCheck)->setCheckState(Qt::Checked);
        MessageBoxWatcher boxes;
        launchMultiIpSetting(&page);
        VERIFY_SHOWN_WITHIN(onlyBox(boxes), QStringLiteral("\n") + text);
    }

    // The improper-settings warning quotes the field; a HITRON camera's
    // address field holds whatever text its packet carried.
    void improperSettingsQuoteTheField_data() { hostileTexts(); }
    void improperSettingsQuoteTheField()
    {
        QFETCH(QString, text);
        HitronNetworkSetup dialog;
        camInfo camera = device(QStringLiteral("HITRON"), QStringLiteral("Yard"));
        camera.ip = text;
        dialog.fillData(camera);
        dialog.show();
        MessageBoxWatcher boxes;
        field<QPushButton>(dialog, "applyChanges")->click();
        VERIFY_SHOWN_WITHIN(onlyBox(boxes), QStringLiteral("Configured IP: ") + text);
        VERIFY_SHOWN_WITHIN(onlyBox(boxes), QStringLiteral("Improper configurations for the following settings:"));
        QVERIFY(m_wire->sent.isEmpty());
    }

    // The web page's checks quote the address and the port as reported.
    void webPageChecksQuoteTheDevice_data() { hostileTexts(); }
    void webPageChecksQuoteTheDevice()
    {
        QFETCH(QString, text);
        {
            MessageBoxWatcher boxes;
            QVERIFY(SetupChecks::webPageOrWarn(text, QStringLiteral("80")).isEmpty());
            VERIFY_SHOWN_WITHIN(onlyBox(boxes), QStringLiteral("Configured IP: ") + text);
        }
        {
            MessageBoxWatcher boxes;
            QVERIFY(SetupChecks::webPageOrWarn(QStringLiteral("10.81.1.5"), text).isEmpty());
            VERIFY_SHOWN_WITHIN(onlyBox(boxes), QStringLiteral("web port \"") + text + QStringLiteral("\""));
        }
    }

    // The camera dialogs that open the device's web page say which address
    // or port they could not use.
    void siteButtonsQuoteTheAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tvtKind");
        QTest::addColumn<QString>("button");
        const struct
        {
            const char *family;
            const char *name;
            int tvtKind;
            const char *button;
        } dialogs[] = { { "TVT", "NVR", 1, "gotoSite_TVT" },
                        { "TONMIND", "IPC-mrdx", 0, "reboot_TVT" },
                        { "HITRON", "Yard", 0, "gotoSite" },
                        { "ETRO", "Gate", 0, "gotoSite" } };
        for (const auto &text : hostileTextRows()) {
            for (const auto &dialog : dialogs) {
                QTest::addRow("%s, %s", qPrintable(text.first), dialog.family)
                    << text.second << dialog.family << dialog.name << dialog.tvtKind << dialog.button;
            }
        }
    }
    void siteButtonsQuoteTheAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(QString, name);
        QFETCH(int, tvtKind);
        QFETCH(QString, button);
        const QString quoted = QStringLiteral("\"") + text + QStringLiteral("\"");
        camInfo camera = device(family, name);
        camera.tvtKind = tvtKind;
        camera.ip = text;
        QString user;
        QString password;
        const std::unique_ptr<QDialog> dialog = cameraDialog(&camera, &user, &password);
        dialog->show();
        MessageBoxWatcher boxes;
        field<QPushButton>(*dialog, qPrintable(button))->click();
        VERIFY_SHOWN_WITHIN(onlyBox(boxes), quoted);
    }

    // The storage appliance's volume paths are made from its address text.
    void storageVolumeLabels_data() { hostileTexts(); }
    void storageVolumeLabels()
    {
        QFETCH(QString, text);
        camInfo appliance = device(QStringLiteral("MOLT"), QStringLiteral("HN-4200"));
        appliance.product = QStringLiteral("HDD-20");
        appliance.ip = text;
        MoltNetworkSetup dialog;
        dialog.fillData(appliance);
        dialog.show();
        VERIFY_SHOWN_EXACTLY(ofLabel(field<QLabel>(dialog, "vol1")),
                             QStringLiteral("-Volume 1 : \\\\") + text + QStringLiteral("\\Recording1"));
        VERIFY_SHOWN_EXACTLY(ofLabel(field<QLabel>(dialog, "vol2")),
                             QStringLiteral("-Volume 2 : \\\\") + text + QStringLiteral("\\Recording2"));
    }

    // The page shows the common account's user name as typed.
    void loggedInUserName_data() { hostileTexts(); }
    void loggedInUserName()
    {
        QFETCH(QString, text);
        UDiscoverForm page;
        page.editUser->setText(text);
        page.editPassword->setText(QStringLiteral("pw"));
        page.upushBtnLogIn->click();
        VERIFY_SHOWN_EXACTLY(ofLabel(page.labelLogin), QStringLiteral("   ") + text);
        page.upushBtnLogIn->click();
    }

    // The firmware dialog shows the version that the chosen file's name gives.
    void firmwareVersionFromTheFileName_data() { hostileTexts(); }
    void firmwareVersionFromTheFileName()
    {
        QFETCH(QString, text);
        FwUpgradeDialog dialog;
        const QString path = QStringLiteral("/firmware/ipc_") + text + QStringLiteral(".4.1.2.bin");
        dialog.fileChooser = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
        MessageBoxWatcher boxes;
        dialog.upushBtnFileSelect->click();
        QCOMPARE(boxes.count(), 0);
        VERIFY_SHOWN_EXACTLY(ofLabel(dialog.ulabelFwVersion), text + QStringLiteral(".4.1.2"));
    }
};

QTEST_MAIN(TestDeviceTextShown)
#include "tst_device_text_shown.moc"
