#include "DialogFields.h"
#include "MessageBoxWatcher.h"
#include "TestSettings.h"

#include "base/ProcessState.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "setup/camera/CellinxSettingDialog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// The encoder-protocol devices' dialog, driven through its widgets: the
// 204-byte request it builds, and its runs against the encoder-client
// library's stand-in, which applies the request to its scripted device and
// logs it.
namespace {

using Edit = std::function<void(QWidget &)>;

// The mode travels in the dhcp field as text: "STATIC" and "PPPoE" name themselves, while a DHCP
// device carries "true". The MAC is held twice, as text and as bytes, and both must agree.
camInfo encoder(const QString &mode = QStringLiteral("STATIC"))
{
    camInfo c;
    c.type = "RN";
    c.name = "Encoder Lobby";
    c.mac = "00:0A:61:12:34:56";
    c.macBytes = { 0x00, 0x0A, 0x61, 0x12, 0x34, 0x56 };
    c.encpDeviceByte = 3;
    c.ip = "192.168.10.60";
    c.netmask = "255.255.255.0";
    c.gateway = "192.168.10.1";
    c.dns = "192.168.10.1";
    c.dns2 = "8.8.4.4";
    c.dnsManual = 1;
    c.dhcp = mode;
    c.httpPort = "8081";
    return c;
}

// A 204-byte request at literal offsets: the MAC, device byte 3, the mode,
// the account admin / admin1234, the device's addresses, DNS set by hand
// and 8.8.4.4 as the second DNS.
struct Request
{
    // Bytes that no call below writes stay zero, so the comparison also proves that the dialog
    // leaves gaps and unused fields at zero.
    QByteArray bytes = QByteArray(204, '\0');

    explicit Request(const char *mode)
    {
        // Four bytes of mode follow the four of the device byte: "00000000" is DHCP, "01000000"
        // static and "02000000" PPPoE.
        hex(0, "000a61123456").hex(8, "03000000").hex(12, mode);
        text(16, 8, "admin").text(24, 22, "admin1234");
        hex(48, "c0a80a3c" "ffffff00" "c0a80a01" "c0a80a01").hex(200, "08080404");
    }
    // Overwrites as many bytes as the digits give, so the length stays 204 as long as the write
    // ends inside the buffer. Returning the object lets a data row state only its difference from
    // the default request.
    Request &hex(int offset, const char *digits)
    {
        const QByteArray raw = QByteArray::fromHex(digits);
        bytes.replace(offset, raw.size(), raw);
        return *this;
    }
    Request &text(int offset, int width, const QByteArray &value)
    {
        // The whole field is cleared first, so a text shorter than the one before leaves no tail.
        // The value must not be longer than the width, or it would run into the next field;
        // callers pass texts already cut.
        bytes.replace(offset, width, QByteArray(width, '\0'));
        bytes.replace(offset, value.size(), value);
        return *this;
    }
};

QByteArray bytesOf(const EncpNetworkRequest &request)
{
    // Copies the struct as it lies in memory, padding included, so the result has the length and
    // layout that the library would receive.
    QByteArray out(int(sizeof(request)), '\0');
    std::memcpy(out.data(), &request, sizeof(request));
    return out;
}

} // namespace

// Lets an Edit be stored in a test data column and fetched again. The macro has to stand at global
// scope, outside the unnamed namespace, and before the first use of the type as a column.
Q_DECLARE_METATYPE(Edit)

class TestCellinxSetup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_log;
    int m_sites = 0;
    // One library object serves most tests. Dialogs take it by reference, so it has to outlive
    // them.
    std::unique_ptr<EncpClientLibrary> m_library;

    void useScript(const QJsonObject &script)
    {
        const QString path = m_dir.filePath(QStringLiteral("encp-%1.json").arg(++m_sites));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(script).toJson());
        file.close();
        qputenv("VEXTRA_STANDIN_ENCP_SITE", path.toLocal8Bit());
        QFile::remove(m_log);
    }

    static QJsonObject device(const QJsonObject &extra = {})
    {
        QJsonObject d{ { "mac", "00:0A:61:12:34:56" }, { "ip", "192.168.10.60" }, { "netmask", "255.255.255.0" },
                       { "gateway", "192.168.10.1" }, { "mode", "static" }, { "deviceByte", 3 },
                       { "account", QJsonObject{ { "user", "admin" }, { "password", "admin1234" } } } };
        // insert() replaces the value of a key that is already there, so an extra entry overrides
        // the default. A nested object such as the account is replaced whole, not merged.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            d.insert(it.key(), it.value());
        return d;
    }

    // The stand-in's log entries of one call.
    QList<QJsonObject> logged(const QString &call)
    {
        QList<QJsonObject> out;
        QFile file(m_log);
        // A log that does not exist yet gives an empty list, which is what the tests expecting
        // zero calls rely on.
        if (!file.open(QIODevice::ReadOnly))
            return out;
        // The piece after the last line break is empty and parses to an empty object, whose call
        // name is an empty string and so matches no call asked for.
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value("call").toString() == call)
                out << entry;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_cellinx_setup"), m_dir.path());
        Q_INIT_RESOURCE(images);
        // The log path must be known before useScript(), which deletes that file. The log and
        // script variables and the library file are all set before the library object is made.
        m_log = m_dir.filePath(QStringLiteral("encp-log.jsonl"));
        qputenv("VEXTRA_STANDIN_ENCP_LOG", m_log.toLocal8Bit());
        useScript(QJsonObject{ { "devices", QJsonArray{ device() } } });
        EncpClientLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_ENCP_FILE));
        m_library = std::make_unique<EncpClientLibrary>();
        QVERIFY(m_library->isAvailable());
    }

    void cleanupTestCase()
    {
        m_library.reset();
        EncpClientLibrary::setLibraryFileForTesting(QString());
    }

    // Qt Test runs this before every data row too, so a device moved or an account changed by one
    // row does not reach the next.
    void init()
    {
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("admin1234");
        useScript(QJsonObject{ { "devices", QJsonArray{ device() } } });
    }

    void formFollowsTheRecord_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("addressEnabled");
        QTest::newRow("static") << "STATIC" << "RadioStaticIp" << true;
        QTest::newRow("PPPoE") << "PPPoE" << "RadioPPPoE" << false;
        QTest::newRow("DHCP") << "true" << "RadioDHCP" << false;
    }
    void formFollowsTheRecord()
    {
        QFETCH(QString, mode);
        QFETCH(QString, checked);
        QFETCH(bool, addressEnabled);
        camInfo record = encoder(mode);
        CellinxSettingDialog dialog(nullptr, *m_library);
        dialog.fillData(&record);
        // A child widget counts as visible only when its window is shown, so without this the
        // isVisible() checks below would pass for any widget.
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Camera Settings"));
        QVERIFY(field<QRadioButton>(dialog, checked.toLatin1().constData())->isChecked());
        // The PPPoE radio is never shown: a PPPoE device shows no choice.
        QVERIFY(!field<QRadioButton>(dialog, "RadioPPPoE")->isVisible());
        for (const char *name : { "IP", "NetMask", "Gateway", "PrimaryDNS" })
            QCOMPARE(field<QLineEdit>(dialog, name)->isEnabled(), addressEnabled);
        // The record holds no account; this text comes from the global user name that init() sets.
        QCOMPARE(field<QLineEdit>(dialog, "RootID")->text(), QStringLiteral("admin"));
        QVERIFY(field<QPushButton>(dialog, "pBtnApply")->isEnabled());
        QVERIFY(!field<QLabel>(dialog, "labelLibraryNote")->isVisible());
        QVERIFY(!field<QLabel>(dialog, "labelWait")->isVisible());
    }

    void requestBytes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("static") << "STATIC" << Edit() << Request("01000000").bytes;
        // Leading zeros are not read as octal: 010 becomes 0a, which is ten, where octal would
        // give 08.
        QTest::newRow("new static address") << "STATIC" << Edit([](QWidget &d) {
            field<QLineEdit>(d, "IP")->setText("010.001.002.003");
        }) << Request("01000000").hex(48, "0a010203").bytes;
        // Only the mode changes; the addresses in the form are still sent with a DHCP request.
        QTest::newRow("DHCP") << "STATIC" << Edit([](QWidget &d) {
            field<QRadioButton>(d, "RadioDHCP")->click();
        }) << Request("00000000").bytes;
        // The eight letters fill bytes 16 to 23 completely, so no terminating zero separates them
        // from the password at byte 24.
        QTest::newRow("ID of exactly 8 bytes") << "STATIC" << Edit([](QWidget &d) {
            field<QLineEdit>(d, "RootID")->setText("operator");
        }) << Request("01000000").text(16, 8, "operator").bytes;
        // Of the 26 letters the first 22 remain, ending with "v" at byte 45. Bytes 46 and 47 stay
        // zero before the addresses start at 48.
        QTest::newRow("long ID and password are cut") << "STATIC" << Edit([](QWidget &d) {
            field<QLineEdit>(d, "RootID")->setText("administrator");
            field<QLineEdit>(d, "RootPassword")->setText("abcdefghijklmnopqrstuvwxyz");
        }) << Request("01000000").text(16, 8, "administ").text(24, 22, "abcdefghijklmnopqrstuv").bytes;
        // Twelve two-byte characters: cut after 22 bytes, inside no character.
        QTest::newRow("non-ASCII password cut by bytes") << "STATIC" << Edit([](QWidget &d) {
            field<QLineEdit>(d, "RootPassword")->setText(QString(12, QChar(0x00e9)));
        }) << Request("01000000").text(24, 22, QByteArray::fromHex("c3a9c3a9c3a9c3a9c3a9c3a9c3a9c3a9c3a9c3a9c3a9")).bytes;
        // Only byte 196 turns to 1. Both DNS addresses stay in the request.
        QTest::newRow("automatic DNS") << "STATIC" << Edit([](QWidget &d) {
            field<QRadioButton>(d, "radioAuto")->setChecked(true);
        }) << Request("01000000").hex(196, "01").bytes;
    }
    void requestBytes()
    {
        QFETCH(QString, mode);
        QFETCH(Edit, edit);
        QFETCH(QByteArray, expected);
        camInfo record = encoder(mode);
        CellinxSettingDialog dialog(nullptr, *m_library);
        dialog.fillData(&record);
        dialog.show();
        // The "static" row carries an empty Edit, and calling an empty std::function throws.
        if (edit)
            edit(dialog);
        const QByteArray sent = bytesOf(dialog.networkRequest());
        QCOMPARE(sent.size(), 204);
        // Comparing 16 bytes at a time keeps a failure message short. The last slice starts at 192
        // and holds the remaining 12 bytes.
        for (int i = 0; i < 204; i += 16)
            QCOMPARE(sent.mid(i, 16).toHex(), expected.mid(i, 16).toHex());
    }

    // A PPPoE device gets its own PPPoE settings back with mode 2.
    void pppoeRequestSendsTheRecordTexts()
    {
        camInfo record = encoder(QStringLiteral("PPPoE"));
        record.pppoeUser = "dsl-user";
        record.pppoePassword = "dsl-pass";
        record.pppoeService = "isp";
        CellinxSettingDialog dialog(nullptr, *m_library);
        dialog.fillData(&record);
        // The dialog is never shown here: the request comes from what fillData() put in. The three
        // PPPoE texts lie end to end, 64 + 32 = 96, 96 + 32 = 128 and 128 + 64 = 192.
        const QByteArray sent = bytesOf(dialog.networkRequest());
        const QByteArray expected = Request("02000000")
                                        .text(64, 32, "dsl-user")
                                        .text(96, 32, "dsl-pass")
                                        .text(128, 64, "isp")
                                        .bytes;
        QCOMPARE(sent.toHex(), expected.toHex());
    }

    // The stand-in applies the request: the dialog waits, disabled, then
    // searches once and closes.
    void applyMovesTheDevice()
    {
        MessageBoxWatcher watcher;
        camInfo record = encoder();
        CellinxSettingDialog dialog(nullptr, *m_library);
        dialog.fillData(&record);
        dialog.show();
        field<QLineEdit>(dialog, "IP")->setText("192.168.10.77");
        field<QPushButton>(dialog, "pBtnApply")->click();
        QCOMPARE(watcher.texts(), QStringList());
        // No event loop runs between the click and this check, so the request must have been sent
        // before click() returned.
        const QList<QJsonObject> sets = logged("setNetwork");
        QCOMPARE(sets.size(), 1);
        QCOMPARE(sets.first().value("result").toInt(), 0);
        QCOMPARE(sets.first().value("ip").toString(), QStringLiteral("192.168.10.77"));
        QCOMPARE(sets.first().value("mode").toInt(), 1);
        QCOMPARE(sets.first().value("user").toString(), QStringLiteral("admin"));
        QVERIFY(field<QLabel>(dialog, "labelWait")->isVisible());
        QVERIFY(!dialog.isEnabled());
        QVERIFY(dialog.isVisible());

        // What the countdown's end runs.
        dialog.closeDialog();
        // closeDialog() was called directly, so the test does not sit through the countdown.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(logged("search").size(), 1);
        QCOMPARE(logged("close").size(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("sets");
        // The last column tells where a refusal happens. A wrong password is only noticed by the
        // device, so one call is logged; the other rows are stopped by the dialog's own checks and
        // log none.
        QTest::newRow("wrong account") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "RootPassword")->setText("wrong");
        }) << "Failed to setup network." << 1;
        QTest::newRow("empty ID") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "RootID")->clear();
        }) << "Not Found ID." << 0;
        // Sent as it stands, an empty address would travel as all ones.
        QTest::newRow("static without an address") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "IP")->clear();
        }) << "<p>Improper configurations for the following settings: \n\n</p><p>Configured IP: ...\n</p>" << 0;
        QTest::newRow("static with a bad gateway") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Gateway")->setText("192.168.300.1");
        }) << "<p>Improper configurations for the following settings: \n\n</p><p>Gateway: 192.168.300.1\n</p>" << 0;
    }
    void refusals()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, shown);
        QFETCH(int, sets);
        MessageBoxWatcher watcher;
        camInfo record = encoder();
        CellinxSettingDialog dialog(nullptr, *m_library);
        dialog.fillData(&record);
        dialog.show();
        edit(dialog);
        field<QPushButton>(dialog, "pBtnApply")->click();
        // Comparing the whole list also proves that exactly one box appeared. The dialog must then
        // stay open and enabled, so that the entry can be corrected.
        QCOMPARE(watcher.texts(), QStringList{ shown });
        QCOMPARE(watcher.last().icon, QMessageBox::Warning);
        QCOMPARE(logged("setNetwork").size(), sets);
        QVERIFY(dialog.isEnabled());
        QVERIFY(dialog.isVisible());
        QVERIFY(!field<QLabel>(dialog, "labelWait")->isVisible());
    }

    // Without a usable library nothing can be sent, and the dialog says so
    // instead of calling through an empty table.
    void unusableLibraryDisablesApply_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QJsonArray>("leftOut");
        QTest::addColumn<QString>("note");
        QTest::newRow("not installed") << m_dir.filePath("missing/libencpclient.so") << QJsonArray()
                                       << "The encoder-client library is not installed, so the settings cannot be sent.";
        // This file does load, but the script makes its function table lack one entry, and that
        // alone must make the library count as unusable.
        QTest::newRow("table without setNetwork") << QStringLiteral(VEXTRA_STANDIN_ENCP_FILE)
                                                  << QJsonArray{ "setNetwork" }
                                                  << "The encoder-client library could not be started, so the "
                                                     "settings cannot be sent.";
    }
    void unusableLibraryDisablesApply()
    {
        QFETCH(QString, file);
        QFETCH(QJsonArray, leftOut);
        QFETCH(QString, note);
        useScript(QJsonObject{ { "devices", QJsonArray{ device() } }, { "initLeavesOut", leftOut } });
        // The override is static and so shared by all tests. It is put back as soon as the local
        // library has been built from it.
        EncpClientLibrary::setLibraryFileForTesting(file);
        EncpClientLibrary library;
        EncpClientLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_ENCP_FILE));
        camInfo record = encoder();
        MessageBoxWatcher watcher;
        {
            CellinxSettingDialog dialog(nullptr, library);
            dialog.fillData(&record);
            dialog.show();
            QVERIFY(!field<QPushButton>(dialog, "pBtnApply")->isEnabled());
            QVERIFY(field<QLabel>(dialog, "labelLibraryNote")->isVisible());
            QCOMPARE(field<QLabel>(dialog, "labelLibraryNote")->text(), note);
            QVERIFY(field<QPushButton>(dialog, "pBtnGotoSite")->isEnabled());
        }
        // Checked after the dialog's block has ended, so a box or a library call made while it is
        // being destroyed would be counted as well.
        QCOMPARE(watcher.count(), 0);
        QCOMPARE(logged("setNetwork").size(), 0);
        QCOMPARE(logged("close").size(), 0);
    }
};

QTEST_MAIN(TestCellinxSetup)
#include "tst_cellinx_setup.moc"
