// The vendor-library searches run against the stand-in libraries, loaded
// through the real run-time loader, with scripted devices. The stand-ins
// never touch the network.

#include "LogCapture.h"

#include "base/ProcessState.h"
#include "discovery/VendorDiscovery.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "platform/vendor/VendorText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

// The build passes both paths in as macros; initTestCase() stops the run if either file is absent.
const QString encpStandin = QStringLiteral(VEXTRA_STANDIN_ENCP_FILE);
const QString tvtStandin = QStringLiteral(VEXTRA_STANDIN_TVT_FILE);

const char *const encpSiteVar = "VEXTRA_STANDIN_ENCP_SITE";
const char *const encpLogVar = "VEXTRA_STANDIN_ENCP_LOG";
const char *const tvtSiteVar = "VEXTRA_STANDIN_TVT_SITE";
const char *const tvtLogVar = "VEXTRA_STANDIN_TVT_LOG";

// Three different texts, so that cleanup() can search the call log for each and a hit tells which
// password got out.
const QString tvtPassword = QStringLiteral("Tvt-Secr3t!");
const QString pppoePassword = QStringLiteral("Ppp-Pa55#");
const QString encpAccountPassword = QStringLiteral("Enc-Acc0unt%");

QJsonObject encpDevice()
{
    return QJsonObject{
        { "mac", "00:0A:61:AB:CD:EF" }, { "ip", "192.168.1.50" },  { "netmask", "255.255.255.0" },
        { "gateway", "192.168.1.1" },   { "dns", "8.8.8.8" },       { "dns2", "1.1.1.1" },
        { "mode", "static" },           { "name", "Lobby Encoder" }, { "flags", 0x80 },
        { "deviceByte", 7 },            { "dnsManual", 1 },         { "mtu", 1492 },
        { "httpPort", 8080 },           { "pppoeUser", "pppuser" }, { "pppoePassword", pppoePassword },
        { "pppoeService", "isp.example" },
        { "account", QJsonObject{ { "user", "admin" }, { "password", encpAccountPassword } } },
    };
}

// 10.0.0.21 -> 00:18:AE:00:00:21, 192.168.226.201 -> 00:18:AE:00:02:01
QString macFor(const QString &ip)
{
    // The last number is split into hundreds and the rest, and both are printed as decimal digits.
    // The other three numbers are ignored, so two devices that share a last number would share a
    // MAC and overwrite each other in the table.
    const int last = ip.section(QLatin1Char('.'), 3).toInt();
    return QStringLiteral("00:18:AE:00:%1:%2").arg(last / 100, 2, 10, QLatin1Char('0')).arg(last % 100, 2, 10, QLatin1Char('0'));
}

// The two names differ on purpose: name is what discovery reports, loginName what a login reports.
// The password is the one the device accepts, so a device is made to refuse by giving it a
// password other than the common one.
QJsonObject tvtDevice(const QString &ip, int kind, const QString &name, const QString &loginName,
                      const QString &password)
{
    return QJsonObject{
        { "ip", ip },          { "netmask", "255.255.255.0" }, { "gateway", "10.0.0.1" },
        { "kind", kind },      { "name", name },               { "loginName", loginName },
        { "sdkPort", 6036 },   { "httpPort", 80 },             { "firmware", "5.2.0.1" },
        { "dhcp", true },      { "mac", macFor(ip) },
        { "account", QJsonObject{ { "user", "admin" }, { "password", password } } },
    };
}

// The scripted TVT site of most tests, in discovery order.
QJsonArray tvtSite()
{
    QJsonObject refused = tvtDevice("10.0.0.22", 0, "Yard", "Yard", "another password");
    QJsonObject scriptedFailure = tvtDevice("10.0.0.25", 2, "Dock", "Dock", tvtPassword);
    scriptedFailure.insert("loginFails", true);
    // The login succeeds but reports a name that the search does not take over; the first test
    // expects another name and an empty model for it.
    QJsonObject placeholder = tvtDevice("10.0.0.24", 1, "Hall", "Device Name", tvtPassword);
    placeholder.insert("dhcp", false);
    // The order matters: the expected call list in classesWithVendorSearches() is written down in
    // this order.
    return QJsonArray{
        tvtDevice("10.0.0.21", 2, "disc-front", "Front Door", tvtPassword),
        refused,
        tvtDevice("192.168.226.201", 3, "Factory Default", "never seen", tvtPassword),
        placeholder,
        scriptedFailure,
    };
}

// The log holds one JSON object per line. A file that cannot be opened gives an empty list, so a
// test in which no library was entered, and no log was written, reads as "no calls".
QList<QJsonObject> readLog(const QString &path)
{
    QList<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // The newline at the end of the file leaves an empty last piece, which is skipped. A line that
    // is not valid JSON becomes an empty object, so calls() returns an empty name for it and the
    // list comparisons fail.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

QStringList calls(const QList<QJsonObject> &log)
{
    QStringList names;
    for (const QJsonObject &line : log)
        names << line.value("call").toString();
    return names;
}

// Hands back the bytes without parsing, so a password is found wherever it stands in the log. An
// absent file gives an empty array, in which no password is found.
QByteArray rawFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVendorDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void classesWithVendorSearches_data();
    void classesWithVendorSearches();
    void otherClassesSkipTheLibraries();
    void defaultAccountWhenCommonUserIsEmpty();
    void loginLinesNameNoAccount_data();
    void loginLinesNameNoAccount();
    void discoveryCountIsClampedEndToEnd_data();
    void discoveryCountIsClampedEndToEnd();
    void encpSearchWithoutDevices();
    void encpInitResultIsNotLookedAt_data();
    void encpInitResultIsNotLookedAt();
    void encpIncompleteTableIsNeverCalled_data();
    void encpIncompleteTableIsNeverCalled();
    void encpSetNetwork();
    void versionLine();
    void missingLibraries();
    void incompleteLibraries();
    void findsLibrariesInApplicationFolder();
    void exampleScriptsPlayTheirDevices();
    void tvtConfigExchange();

private:
    QString writeScript(const QString &name, const QJsonObject &script);
    DeviceTable runPass(int deviceClass, const QList<QHostAddress> &addresses);

    // Holds the logs, the scripts and the settings, and is deleted together with the test object.
    QTemporaryDir m_dir;
    QString m_logPath;
    // Shared by log and script names and not reset between tests, so no file name comes twice. The
    // first init() makes calls-1.jsonl, encp-2.json and tvt-3.json.
    int m_scriptCount = 0;
};

void TestVendorDiscovery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(encpStandin), qPrintable(encpStandin));
    QVERIFY2(QFile::exists(tvtStandin), qPrintable(tvtStandin));
    // Settings go to the temporary folder, never to the user's own.
    QCoreApplication::setOrganizationName(QStringLiteral("VextraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_vendor_discovery"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // The path, names and format have to be set before the first QSettings object is made, since
    // an object keeps the location it was created with. The clear() below already works in the
    // temporary folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    QSettings().clear();
}

void TestVendorDiscovery::init()
{
    // Both stand-ins write to one log, so the order across them shows.
    m_logPath = m_dir.filePath(QStringLiteral("calls-%1.jsonl").arg(++m_scriptCount));
    qputenv(encpLogVar, m_logPath.toLocal8Bit());
    qputenv(tvtLogVar, m_logPath.toLocal8Bit());
    // The four numbers of the version come back in the version line as 3.1.4.15.
    qputenv(encpSiteVar, writeScript("encp", { { "version", QJsonArray{ 3, 1, 4, 15 } },
                                               { "devices", QJsonArray{ encpDevice() } } })
                             .toLocal8Bit());
    qputenv(tvtSiteVar, writeScript("tvt", { { "devices", tvtSite() } }).toLocal8Bit());
    EncpClientLibrary::setLibraryFileForTesting(encpStandin);
    TvtSdkLibrary::setLibraryFileForTesting(tvtStandin);
    // The account of the login box, kept in globals that the searches read. It matches the
    // password of the scripted devices, so a login succeeds unless a test or a device says
    // otherwise.
    commonUsername = QStringLiteral("admin");
    commonPassword = tvtPassword;
}

// Qt runs this after a failed test as well, so the globals, settings and library overrides do not
// leak into the next one.
void TestVendorDiscovery::cleanup()
{
    commonUsername.clear();
    commonPassword.clear();
    QSettings().clear();
    EncpClientLibrary::setLibraryFileForTesting(QString());
    TvtSdkLibrary::setLibraryFileForTesting(QString());
    // No test may leave a password in the call log.
    const QByteArray log = rawFile(m_logPath);
    QVERIFY(!log.contains(tvtPassword.toUtf8()));
    QVERIFY(!log.contains(pppoePassword.toUtf8()));
    QVERIFY(!log.contains(encpAccountPassword.toUtf8()));
    // Nor a call the stand-ins found out of order (closed twice, no Init...).
    QVERIFY2(!log.contains("\"error\":\"context"), log.constData());
    QVERIFY2(!log.contains("\"error\":1,"), log.constData());
}

QString TestVendorDiscovery::writeScript(const QString &name, const QJsonObject &script)
{
    // A fresh file per script: the stand-ins reload a script when its file changes.
    const QString path = m_dir.filePath(QStringLiteral("%1-%2.json").arg(name).arg(++m_scriptCount));
    QFile file(path);
    // QVERIFY returns without a value and so cannot be used in a function that returns a string;
    // qFatal ends the run instead.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QJsonDocument(script).toJson());
    // The file is closed when it goes out of scope here, so the script is complete on disk before
    // the caller puts its path in the environment.
    return path;
}

// Makes new library objects for each pass, so the override and the environment set by the test
// apply to it. The table is keyed by MAC: a device reported again replaces its earlier record.
DeviceTable TestVendorDiscovery::runPass(int deviceClass, const QList<QHostAddress> &addresses)
{
    EncpClientLibrary encp;
    TvtSdkLibrary sdk;
    DeviceTable table;
    runVendorSearches(encp, sdk, addresses, deviceClass, [&table](camInfo &info) { table.insert(info.mac, info); });
    return table;
}

void TestVendorDiscovery::classesWithVendorSearches_data()
{
    QTest::addColumn<int>("deviceClass");
    QTest::newRow("All") << int(ClassAll);
    QTest::newRow("QZ CAMERA") << int(ClassQzCamera);
}

void TestVendorDiscovery::classesWithVendorSearches()
{
    QFETCH(int, deviceClass);
    // Two local addresses make the search log in to the devices twice, which the expected call
    // list below relies on.
    const QList<QHostAddress> addresses{ QHostAddress(QStringLiteral("10.0.0.5")),
                                         QHostAddress(QStringLiteral("10.0.1.5")) };
    const DeviceTable table = runPass(deviceClass, addresses);

    // One encoder and five TVT devices. The second round of logins adds nothing, because it meets
    // the same MACs.
    QCOMPARE(table.size(), 6);

    // value() returns a default record for an unknown MAC, so a missing device fails the
    // comparisons below instead of crashing the test.
    const camInfo encp = table.value(QStringLiteral("00:0A:61:AB:CD:EF"));
    QCOMPARE(encp.type, QStringLiteral("RN"));
    QCOMPARE(encp.name, QStringLiteral("Lobby Encoder"));
    QCOMPARE(encp.ip, QStringLiteral("192.168.1.50"));
    QCOMPARE(encp.dhcp, QStringLiteral("STATIC"));
    QCOMPARE(encp.httpPort, QStringLiteral("8080"));
    QVERIFY(encp.guestAllow);
    QCOMPARE(int(encp.encpDeviceByte), 7);
    QCOMPARE(encp.pppoePassword, pppoePassword);   // handed to the dialog, never logged

    // Logged in: name from the login, addressing mode, firmware, kind.
    const camInfo front = table.value(QStringLiteral("00:18:AE:00:00:21"));
    QCOMPARE(front.type, QStringLiteral("TVT"));
    QCOMPARE(front.name, QStringLiteral("Front Door"));
    QCOMPARE(front.model, QStringLiteral("Front Door"));
    QCOMPARE(front.dhcp, QStringLiteral("true"));
    QCOMPARE(front.version, QStringLiteral("5.2.0.1"));
    // The kind is renumbered on the way in. The checks in this test cover all four: script kind 0
    // becomes 3, 1 becomes 0, 2 becomes 1 and 3 becomes 2.
    QCOMPARE(front.tvtKind, 1);
    QCOMPARE(front.ip, QStringLiteral("10.0.0.21"));
    QCOMPARE(front.dataPort, QStringLiteral("6036"));
    QCOMPARE(front.httpPort, QStringLiteral("80"));

    // Refused login (wrong password), and a login the script refuses: the
    // entry alone.
    for (const QString &mac : { QStringLiteral("00:18:AE:00:00:22"), QStringLiteral("00:18:AE:00:00:25") }) {
        const camInfo entryOnly = table.value(mac);
        QVERIFY2(entryOnly.version == QStringLiteral("-"), qPrintable(mac));
        QVERIFY2(entryOnly.dhcp.isEmpty(), qPrintable(mac));
    }
    QCOMPARE(table.value(QStringLiteral("00:18:AE:00:00:22")).name, QStringLiteral("Yard"));
    QCOMPARE(table.value(QStringLiteral("00:18:AE:00:00:22")).tvtKind, 3);
    QCOMPARE(table.value(QStringLiteral("00:18:AE:00:00:25")).tvtKind, 1);

    // The one address that is never logged in to.
    const camInfo factory = table.value(QStringLiteral("00:18:AE:00:02:01"));
    QCOMPARE(factory.ip, QStringLiteral("192.168.226.201"));
    QCOMPARE(factory.name, QStringLiteral("Factory Default"));
    QCOMPARE(factory.version, QStringLiteral("-"));
    QVERIFY(factory.dhcp.isEmpty());
    QCOMPARE(factory.tvtKind, 2);

    // The mode "false" comes from a completed login, so the replaced name is not the result of a
    // refusal.
    const camInfo hall = table.value(QStringLiteral("00:18:AE:00:00:24"));
    QCOMPARE(hall.name, QStringLiteral("Corvane"));
    QVERIFY(hall.model.isEmpty());
    QCOMPARE(hall.dhcp, QStringLiteral("false"));
    QCOMPARE(hall.tvtKind, 0);

    // The call order: the encoder-client search first, then the SDK pass with
    // one round of logins per local address.
    const QList<QJsonObject> log = readLog(m_logPath);
    // Discovery runs once, before the first round. Both vendor searches use the same log file,
    // which is why one list can show their order.
    QStringList expected{ "ENCPCLIENT_Init", "search", "count", "close", "NET_SDK_Init", "NET_SDK_DiscoverDevice" };
    const QStringList loggedIn{ "NET_SDK_Login", "NET_SDK_GetDVRConfig", "NET_SDK_GetDeviceInfo", "NET_SDK_Logout" };
    // Each round has 4 + 1 + 4 + 1 = 10 calls; the factory address adds none. With the 6 calls
    // before and the cleanup after, two rounds make 27.
    for (int round = 0; round < addresses.size(); ++round)
        expected << loggedIn << "NET_SDK_Login" /* Yard */ << loggedIn /* Hall */ << "NET_SDK_Login" /* Dock */;
    expected << "NET_SDK_Cleanup";
    QCOMPARE(calls(log), expected);

    // The list above compares names alone. This loop checks the arguments that reached the
    // library, for every call that logs them.
    for (const QJsonObject &line : log) {
        const QString call = line.value("call").toString();
        if (call == QLatin1String("search")) {
            QCOMPARE(line.value("scope").toInt(), 1);
            QCOMPARE(line.value("option").toInt(), 0);
        } else if (call == QLatin1String("NET_SDK_DiscoverDevice")) {
            QCOMPARE(line.value("capacity").toInt(), 200);
            QCOMPARE(line.value("wait").toInt(), 3);
        } else if (call == QLatin1String("NET_SDK_Login")) {
            QCOMPARE(line.value("user").toString(), QStringLiteral("admin"));
            QCOMPARE(line.value("port").toInt(), 6036);
            // Holds for each login of both rounds, so the skipped address is not reached later
            // either.
            QVERIFY(line.value("ip").toString() != QLatin1String("192.168.226.201"));
        } else if (call == QLatin1String("NET_SDK_GetDVRConfig")) {
            QCOMPARE(line.value("config").toInt(), 1537);
            QCOMPARE(line.value("channel").toInt(), -1);
            QCOMPARE(line.value("size").toInt(), 296);
            QCOMPARE(line.value("option").toInt(), 0);
        }
    }
}

void TestVendorDiscovery::otherClassesSkipTheLibraries()
{
    // All classes share one log, which has to be empty after each pass. An empty table would not
    // be enough, as a search that finds nothing gives one too; the log shows that not even an Init
    // was called.
    for (int deviceClass : { int(ClassMeridox), int(ClassKestra), int(ClassVidev), int(ClassRereze), int(ClassOnvif) }) {
        QVERIFY(runPass(deviceClass, { QHostAddress(QStringLiteral("10.0.0.5")) }).isEmpty());
        QVERIFY2(readLog(m_logPath).isEmpty(), qPrintable(QString::number(deviceClass)));
    }
}

void TestVendorDiscovery::defaultAccountWhenCommonUserIsEmpty()
{
    // The common password is not looked at once the user name is empty.
    commonUsername.clear();
    // A wrong password on purpose: if it were used with the default user, the login would fail and
    // the name below would stay "disc-front".
    commonPassword = QStringLiteral("not this one");
    QSettings().setValue(QStringLiteral("accounts/camera/user"), QStringLiteral("installer"));
    QSettings().setValue(QStringLiteral("accounts/camera/password"), tvtPassword);
    QJsonObject device = tvtDevice("10.0.0.21", 2, "disc-front", "Front Door", tvtPassword);
    // The device now accepts nothing but the account from the settings.
    device.insert("account", QJsonObject{ { "user", "installer" }, { "password", tvtPassword } });
    qputenv(tvtSiteVar, writeScript("tvt", { { "devices", QJsonArray{ device } } }).toLocal8Bit());

    const DeviceTable table = runPass(ClassAll, { QHostAddress(QStringLiteral("10.0.0.5")) });
    QCOMPARE(table.value(QStringLiteral("00:18:AE:00:00:21")).name, QStringLiteral("Front Door"));
    const QList<QJsonObject> log = readLog(m_logPath);
    // Finds the first login in the log. The check for cend() has to come before the iterator is
    // used.
    const auto login = std::find_if(log.cbegin(), log.cend(),
                                    [](const QJsonObject &l) { return l.value("call") == QLatin1String("NET_SDK_Login"); });
    QVERIFY(login != log.cend());
    QCOMPARE(login->value("user").toString(), QStringLiteral("installer"));
}

void TestVendorDiscovery::loginLinesNameNoAccount_data()
{
    QTest::addColumn<QString>("common");  // the login box's user name ("" = logged out)
    QTest::addColumn<QString>("settled"); // the default camera account's user name
    QTest::addColumn<QString>("used");    // the name the SDK must be given
    // Both names are unusual words, so finding one in a log line cannot be chance. The first row
    // keeps a default account in the settings as well, to show that the common one goes first.
    QTest::newRow("common account") << "Mallory-Operator" << "Setting-Installer" << "Mallory-Operator";
    QTest::newRow("default account") << "" << "Setting-Installer" << "Setting-Installer";
}

void TestVendorDiscovery::loginLinesNameNoAccount()
{
    QFETCH(QString, common);
    QFETCH(QString, settled);
    QFETCH(QString, used);
    commonUsername = common;
    // An empty user name goes with an empty password, the logged-out state; the password then has
    // to come from the settings.
    commonPassword = common.isEmpty() ? QString() : tvtPassword;
    QSettings().setValue(QStringLiteral("accounts/camera/user"), settled);
    QSettings().setValue(QStringLiteral("accounts/camera/password"), tvtPassword);
    QJsonObject front = tvtDevice("10.0.0.21", 2, "disc-front", "Front Door", tvtPassword);
    // Accepts the expected name alone, so "Front Door" in the table proves which account was used.
    front.insert("account", QJsonObject{ { "user", used }, { "password", tvtPassword } });
    const QJsonObject refused = tvtDevice("10.0.0.22", 0, "Yard", "Yard", "another password");
    qputenv(tvtSiteVar, writeScript("tvt", { { "devices", QJsonArray{ front, refused } } }).toLocal8Bit());

    // Created before the pass, so that it sees the lines written during the logins.
    LogCapture log;
    const DeviceTable table = runPass(ClassAll, { QHostAddress(QStringLiteral("10.0.0.5")) });
    QCOMPARE(table.value(QStringLiteral("00:18:AE:00:00:21")).name, QStringLiteral("Front Door"));

    // The account did reach the SDK: both devices were logged in to with it.
    int logins = 0;
    // Without this proof the check below would also pass if the account had not been used at all.
    for (const QJsonObject &call : readLog(m_logPath)) {
        if (call.value("call") == QLatin1String("NET_SDK_Login")) {
            QCOMPARE(call.value("user").toString(), used);
            ++logins;
        }
    }
    // Two devices and one local address give two logins.
    QCOMPARE(logins, 2);

    // Each login has its line, the accepted and the refused one, and no line
    // names the account.
    QCOMPARE(log.lines().filter(QStringLiteral("TVT Login:")).size(), 2);
    for (const QString &line : log.lines()) {
        // The name that is not in use must stay out of the lines too. An empty one is skipped
        // because every string contains the empty string; the comparison ignores case, so a
        // changed spelling is caught as well.
        for (const QString &name : { common, settled }) {
            if (!name.isEmpty())
                QVERIFY2(!line.contains(name, Qt::CaseInsensitive), qPrintable(line));
        }
    }
}

void TestVendorDiscovery::discoveryCountIsClampedEndToEnd_data()
{
    QTest::addColumn<int>("claimed");
    QTest::addColumn<int>("logins");
    // The search offers room for 200 entries, so a claim of 5000 may lead to 200 logins and no
    // more. A negative count is treated as no devices.
    QTest::newRow("more than the entries") << 5000 << 200;
    QTest::newRow("negative") << -3 << 0;
}

void TestVendorDiscovery::discoveryCountIsClampedEndToEnd()
{
    QFETCH(int, claimed);
    // One real device; the SDK claims a count of its own.
    qputenv(tvtSiteVar, writeScript("tvt", { { "discoverCount", claimed },
                                             { "devices", QJsonArray{ tvtDevice("10.0.0.21", 2, "a", "A", tvtPassword) } } })
                            .toLocal8Bit());
    TvtSdkLibrary sdk;
    QVERIFY(sdk.isAvailable());
    DeviceTable table;
    // Calls the SDK search directly, without the encoder search, so the log holds SDK calls alone.
    // One local address means one login per entry.
    runTvtSearch(sdk, { QHostAddress(QStringLiteral("10.0.0.5")) },
                 [&table](camInfo &info) { table.insert(info.mac, info); });
    const QStringList names = calls(readLog(m_logPath));
    // QTEST compares with the "logins" value of the current row. For 5000 it is 200 although one
    // device exists, because the zeroed entries are tried as well.
    QTEST(int(names.count(QStringLiteral("NET_SDK_Login"))), "logins");
    // Every entry beyond the one the SDK filled is zero, so they all land
    // under one empty MAC; the real device is among the records.
    QCOMPARE(table.contains(QStringLiteral("00:18:AE:00:00:21")), claimed > 0);
    // The SDK is shut down even when no entry was usable.
    QCOMPARE(names.last(), QStringLiteral("NET_SDK_Cleanup"));
}

void TestVendorDiscovery::encpSearchWithoutDevices()
{
    // Replaces the script from init(). The search then has nothing to report, which must lead
    // straight to the close.
    qputenv(encpSiteVar, writeScript("encp", { { "devices", QJsonArray{} } }).toLocal8Bit());
    EncpClientLibrary encp;
    DeviceTable table;
    runEncpClientSearch(encp, [&table](camInfo &info) { table.insert(info.mac, info); });
    QVERIFY(table.isEmpty());
    // No count after a search that found nothing; the context is still closed.
    QCOMPARE(calls(readLog(m_logPath)), QStringList({ "ENCPCLIENT_Init", "search", "close" }));
}

void TestVendorDiscovery::encpInitResultIsNotLookedAt_data()
{
    QTest::addColumn<int>("initResult");
    // One positive and one negative result, so neither a test for zero nor a test of the sign can
    // slip in unnoticed.
    QTest::newRow("1") << 1;
    QTest::newRow("-1") << -1;
}

void TestVendorDiscovery::encpInitResultIsNotLookedAt()
{
    // Nothing says what ENCPCLIENT_Init returns when it worked: with a full
    // table the search, the dialog and the senders all go ahead.
    QFETCH(int, initResult);
    qputenv(encpSiteVar, writeScript("encp", { { "initResult", initResult },
                                               { "devices", QJsonArray{ encpDevice() } } })
                             .toLocal8Bit());
    EncpClientLibrary encp;
    DeviceTable table;
    runEncpClientSearch(encp, [&table](camInfo &info) { table.insert(info.mac, info); });
    QCOMPARE(table.value(QStringLiteral("00:0A:61:AB:CD:EF")).name, QStringLiteral("Lobby Encoder"));

    {
        // The inner block ends the session before the log is read; otherwise the last "close"
        // would be missing from the list below.
        EncpClientSession session(encp);
        QVERIFY(session.isOpen());
        const std::array<uint8_t, 6> mac{ 0x00, 0x0A, 0x61, 0xAB, 0xCD, 0xEF };
        // Zero means accepted, so the request carries the MAC, device byte and account from
        // encpDevice(). A nonzero Init result must not block this sender either.
        QCOMPARE(session.setNetwork(encpNetworkRequest(mac, 7, ENCP_MODE_STATIC, QStringLiteral("admin"),
                                                       encpAccountPassword, QStringLiteral("192.168.1.78"),
                                                       QStringLiteral("255.255.255.0"),
                                                       QStringLiteral("192.168.1.1"))),
                 0);
    }

    const QList<QJsonObject> log = readLog(m_logPath);
    // Two sequences, each with its own Init and close: first the search, then the session.
    QCOMPARE(calls(log), QStringList({ "ENCPCLIENT_Init", "search", "count", "close", "ENCPCLIENT_Init",
                                       "setNetwork", "close" }));
    QCOMPARE(log[0].value("result").toInt(), initResult);
}

void TestVendorDiscovery::encpIncompleteTableIsNeverCalled_data()
{
    QTest::addColumn<QString>("missing");
    // One row for each function the program calls through the table. Leaving out a single one has
    // to stop the use of all of them.
    QTest::newRow("close") << "close";
    QTest::newRow("search") << "search";
    QTest::newRow("count") << "count";
    QTest::newRow("setNetwork") << "setNetwork";
}

void TestVendorDiscovery::encpIncompleteTableIsNeverCalled()
{
    // Init answers 0 but leaves one entry the program calls empty: nothing
    // of the table is called, not even close, and the scan goes on with the
    // SDK's devices.
    QFETCH(QString, missing);
    qputenv(encpSiteVar, writeScript("encp", { { "initLeavesOut", QJsonArray{ missing } },
                                               { "devices", QJsonArray{ encpDevice() } } })
                             .toLocal8Bit());
    const QByteArray logLine = "Encoder-client library: the function table filled by ENCPCLIENT_Init lacks "
        + missing.toLatin1() + "; nothing of it is called";
    // The expected message has to be announced before the pass. Qt matches it exactly and fails
    // the test if it does not appear, so this also checks the wording and the name of the missing
    // function.
    QTest::ignoreMessage(QtDebugMsg, logLine.constData());
    const DeviceTable table = runPass(ClassAll, { QHostAddress(QStringLiteral("10.0.0.5")) });
    QVERIFY(!table.contains(QStringLiteral("00:0A:61:AB:CD:EF")));
    QCOMPARE(table.value(QStringLiteral("00:18:AE:00:00:21")).name, QStringLiteral("Front Door"));
    // The five TVT devices without the encoder.
    QCOMPARE(table.size(), 5);

    // The dialog and the senders get failures, and the library hears nothing.
    EncpClientLibrary encp;
    // One announcement covers one message, and the session below fills a table of its own, so it
    // is repeated.
    QTest::ignoreMessage(QtDebugMsg, logLine.constData());
    EncpClientSession session(encp);
    QVERIFY(!session.isOpen());
    // Zero or less is how a search or count without a result looks, so callers need no special
    // case for a library that cannot be used.
    QVERIFY(session.search(1, 0) <= 0);
    QVERIFY(session.count() <= 0);
    QVERIFY(session.setNetwork(encpNetworkRequest({ 0x00, 0x0A, 0x61, 0xAB, 0xCD, 0xEF }, 7, ENCP_MODE_DHCP,
                                                  QStringLiteral("admin"), encpAccountPassword,
                                                  QStringLiteral("192.168.1.78"), QStringLiteral("255.255.255.0"),
                                                  QStringLiteral("192.168.1.1")))
            != 0);
    // Closing a session that did not open must be harmless; the log check below proves that no
    // close got through.
    session.close();

    const QStringList names = calls(readLog(m_logPath));
    // One Init from the pass and one from the session here. Init has to be called in both cases,
    // since it is what fills the table.
    QCOMPARE(names.count(QStringLiteral("ENCPCLIENT_Init")), 2);
    for (const char *call : { "search", "count", "setNetwork", "close" })
        QVERIFY2(!names.contains(QLatin1String(call)), call);
    // The SDK's Init follows directly, so the failed encoder search did nothing in between and did
    // not stop the scan.
    QCOMPARE(names.mid(0, 2), QStringList({ "ENCPCLIENT_Init", "NET_SDK_Init" }));
}

void TestVendorDiscovery::encpSetNetwork()
{
    EncpClientLibrary encp;
    const std::array<uint8_t, 6> mac{ 0x00, 0x0A, 0x61, 0xAB, 0xCD, 0xEF };
    {
        EncpClientSession session(encp);
        QVERIFY(session.isOpen());
        // Differs from the accepted request below in the account password alone, so the refusal
        // can have no other cause.
        EncpNetworkRequest wrong = encpNetworkRequest(mac, 7, ENCP_MODE_STATIC, QStringLiteral("admin"),
                                                      QStringLiteral("guess"), QStringLiteral("192.168.1.77"),
                                                      QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
        QVERIFY(session.setNetwork(wrong) != 0);

        EncpNetworkRequest request = encpNetworkRequest(mac, 7, ENCP_MODE_STATIC, QStringLiteral("admin"),
                                                        encpAccountPassword, QStringLiteral("192.168.1.77"),
                                                        QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
        VendorText::setField(request.pppoePassword, pppoePassword.toUtf8());
        QCOMPARE(session.setNetwork(request), 0);
        // The closing search of the dialog sees the new address.
        QVERIFY(session.search(1, 0) > 0);
        QVERIFY(session.count() > 0);
        QCOMPARE(parseEncpClientRecord(session.searchResult()).ip, QStringLiteral("192.168.1.77"));
        session.close();
        // Closed once: later calls do not reach the library.
        QCOMPARE(session.search(1, 0), EncpClientSession::NotAvailable);
    }   // the destructor must not close a second time

    const QList<QJsonObject> log = readLog(m_logPath);
    // The second search was refused by the closed session and is not listed, and one close stands
    // for both the explicit call and the destructor.
    QCOMPARE(calls(log), QStringList({ "ENCPCLIENT_Init", "setNetwork", "setNetwork", "search", "count", "close" }));
    // Entry 0 is the Init, 1 the request with the wrong password and 2 the accepted one.
    QCOMPARE(log[1].value("result").toInt(), 2);
    QCOMPARE(log[2].value("result").toInt(), 0);
    QCOMPARE(log[2].value("user").toString(), QStringLiteral("admin"));
    QCOMPARE(log[2].value("ip").toString(), QStringLiteral("192.168.1.77"));
}

void TestVendorDiscovery::versionLine()
{
    EncpClientLibrary encp;
    QVERIFY(encp.isAvailable());
    // The number comes from the library itself: the script of init() gives { 3, 1, 4, 15 }, joined
    // here with dots.
    QCOMPARE(encpClientVersionLine(encp), QStringLiteral("Cellinx SDK Version: 3.1.4.15"));
}

void TestVendorDiscovery::missingLibraries()
{
    // The folder does not exist either, so there is nothing the loader could open under this path.
    const QString absent = m_dir.filePath(QStringLiteral("no-such-folder/libnothing.so"));
    EncpClientLibrary::setLibraryFileForTesting(absent);
    TvtSdkLibrary::setLibraryFileForTesting(absent);
    EncpClientLibrary encp;
    TvtSdkLibrary sdk;
    QVERIFY(!encp.isAvailable());
    QVERIFY(!sdk.isAvailable());
    QCOMPARE(encpClientVersionLine(encp), QStringLiteral("Cellinx SDK Version: not available (library not found)"));
    QVERIFY(sdk.statusText().contains(QStringLiteral("not found")));

    DeviceTable table;
    runVendorSearches(encp, sdk, { QHostAddress(QStringLiteral("10.0.0.5")) }, ClassAll,
                      [&table](camInfo &info) { table.insert(info.mac, info); });
    // A scan without either library ends quietly with no devices.
    QVERIFY(table.isEmpty());

    // Later callers get failures they can show, never a made-up success.
    EncpClientSession session(encp);
    QVERIFY(!session.isOpen());
    QVERIFY(session.search(1, 0) <= 0);
    QVERIFY(session.count() <= 0);
    // Zero would mean that the device took the setting, so any other value will do here.
    QVERIFY(session.setNetwork(encpNetworkRequest({}, 0, 0, "u", "p", "1.2.3.4", "255.0.0.0", "1.0.0.1")) != 0);

    QVERIFY(!sdk.init());
    // The caller owns the entries and sizes them to the full capacity; a result of 0 tells it to
    // read none of them.
    std::vector<TvtDiscoveryEntry> entries(TVT_DISCOVER_CAPACITY);
    QCOMPARE(sdk.discoverDevice(entries, TVT_DISCOVER_WAIT), 0);
    TvtLoginRecord login;
    // A handle of zero or more is a login, as tvtConfigExchange() shows, so a failure has to be
    // negative.
    QVERIFY(sdk.login("10.0.0.21", 6036, "admin", "pw", login) < 0);
    QCOMPARE(sdk.lastError(), TvtSdkLibrary::LibraryMissingError);
    TvtNetworkConfig config;
    // Handle 0 is in the valid range, so these calls cannot be refused for the handle; they fail
    // because there is no library to ask.
    QVERIFY(!sdk.networkConfig(0, config));
    TvtDeviceInfo info;
    QVERIFY(!sdk.deviceInfo(0, info));
    QVERIFY(!sdk.transparentConfig(0, "", "Reboot", 2048).delivered);
    QVERIFY(!sdk.modifyIntegrateUser(0, "admin", "pw"));
    QVERIFY(!sdk.userManage(0, 2, "admin", 1, "pw", "", 1, 0, 0));
    QVERIFY(sdk.upgradeIpc(0, "/tmp/fw.bin", TVT_UPGRADE_FILE_BIN) < 0);
    QVERIFY(sdk.upgradeState(0) != TVT_UPGRADE_TRANSFERRING && sdk.upgradeState(0) != TVT_UPGRADE_WRITING);
    // Starts at zero so that the comparison below fails if upgradeProgress() leaves it untouched.
    uint32_t error = 0;
    sdk.upgradeProgress(0, error);
    QCOMPARE(error, TvtSdkLibrary::LibraryMissingError);
    // These return nothing to check; the point is that they can be called without a library.
    sdk.logout(0);
    sdk.closeUpgradeHandle(0);
    sdk.cleanup();

    QVERIFY(readLog(m_logPath).isEmpty());
}

void TestVendorDiscovery::incompleteLibraries()
{
    // Each stand-in offered in the other's place lacks every expected function.
    EncpClientLibrary::setLibraryFileForTesting(tvtStandin);
    TvtSdkLibrary::setLibraryFileForTesting(encpStandin);
    EncpClientLibrary encp;
    TvtSdkLibrary sdk;
    QVERIFY(!encp.isAvailable());
    QVERIFY(!sdk.isAvailable());
    QCOMPARE(encpClientVersionLine(encp), QStringLiteral("Cellinx SDK Version: not available (library incomplete)"));
    // The status text names a function that is missing, so a user can see what is wrong with the
    // file.
    QVERIFY2(sdk.statusText().contains(QStringLiteral("NET_SDK_Login")), qPrintable(sdk.statusText()));
    QVERIFY(runPass(ClassAll, { QHostAddress(QStringLiteral("10.0.0.5")) }).isEmpty());
}

void TestVendorDiscovery::findsLibrariesInApplicationFolder()
{
    // Without an explicit file the loader looks in the application's folder
    // and its "lib" subfolder first; this is how the lab installs the stand-ins.
    EncpClientLibrary::setLibraryFileForTesting(QString());
    TvtSdkLibrary::setLibraryFileForTesting(QString());
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QString encpCopy = appDir.filePath(QStringLiteral("libencpclient.so"));
    const QString tvtCopy = appDir.filePath(QStringLiteral("lib/libtvtnetsdk.so"));
    // Comes before the cleanup object below is made, so files that were already there are not
    // deleted by this test. QFile::copy would not overwrite them either.
    QVERIFY2(!QFile::exists(encpCopy) && !QFile::exists(tvtCopy), "left over from an earlier run");
    // Has to be asked before mkpath(), which would make the answer "exists" every time.
    const bool madeLib = !appDir.exists(QStringLiteral("lib"));
    QVERIFY(appDir.mkpath(QStringLiteral("lib")));
    // QVERIFY leaves the function when it fails, so the copies are removed by a destructor. Left
    // behind, they would make the check above fail in the next run.
    struct Remove
    {
        QStringList files;
        QString madeDir;
        ~Remove()
        {
            for (const QString &f : files)
                QFile::remove(f);
            // rmdir removes an empty folder alone, so a "lib" that holds anything else stays.
            if (!madeDir.isEmpty())
                QDir().rmdir(madeDir);
        }
    } remove{ { encpCopy, tvtCopy }, madeLib ? appDir.filePath(QStringLiteral("lib")) : QString() };
    // One copy goes to the application's folder and one to "lib", so both places are covered.
    QVERIFY(QFile::copy(encpStandin, encpCopy));
    QVERIFY(QFile::copy(tvtStandin, tvtCopy));

    EncpClientLibrary encp;
    TvtSdkLibrary sdk;
    QVERIFY2(encp.isAvailable(), qPrintable(encp.statusText()));
    QVERIFY2(sdk.isAvailable(), qPrintable(sdk.statusText()));
    // The path in the status text proves that the copy was loaded and not a library found
    // elsewhere.
    QVERIFY2(encp.statusText().contains(encpCopy), qPrintable(encp.statusText()));
    QVERIFY2(sdk.statusText().contains(tvtCopy), qPrintable(sdk.statusText()));
    QCOMPARE(encpClientVersionLine(encp), QStringLiteral("Cellinx SDK Version: 3.1.4.15"));
}

void TestVendorDiscovery::exampleScriptsPlayTheirDevices()
{
    // The lab starts from these scripts; they must stay readable.
    const QDir examples(QStringLiteral(VEXTRA_STANDIN_EXAMPLES));
    // Overwrites the scripts from init() with the example files; the log path stays.
    qputenv(encpSiteVar, examples.filePath(QStringLiteral("encp-site.json")).toLocal8Bit());
    qputenv(tvtSiteVar, examples.filePath(QStringLiteral("tvt-site.json")).toLocal8Bit());
    commonUsername = QStringLiteral("admin");
    commonPassword = QStringLiteral("admin1234");
    const DeviceTable table = runPass(ClassAll, { QHostAddress(QStringLiteral("192.168.10.5")) });
    // One encoder and three TVT devices. The checks cover a completed login, a replaced name, and
    // a device that gives the entry alone.
    QCOMPARE(table.size(), 4);
    QCOMPARE(table.value(QStringLiteral("00:0A:61:12:34:56")).name, QStringLiteral("Encoder Lobby"));
    QCOMPARE(table.value(QStringLiteral("00:18:AE:10:00:71")).version, QStringLiteral("5.2.0.1"));
    QCOMPARE(table.value(QStringLiteral("00:18:AE:10:00:72")).name, QStringLiteral("Corvane"));
    QCOMPARE(table.value(QStringLiteral("00:18:AE:10:00:73")).version, QStringLiteral("-"));
    // cleanup() does not know the password of the examples, so it is looked for here.
    QVERIFY(!rawFile(m_logPath).contains("admin1234"));
}

void TestVendorDiscovery::tvtConfigExchange()
{
    QJsonObject device = tvtDevice("10.0.0.21", 2, "a", "A", tvtPassword);
    // 5000 characters, more than the 4096 offered when this reply is asked for further down.
    device.insert("replies", QJsonObject{ { "GetDateAndTime", QString(5000, QLatin1Char('x')) } });
    QJsonObject refusing = tvtDevice("10.0.0.22", 2, "b", "B", tvtPassword);
    // This device accepts the login but refuses each command sent through transparentConfig(), so
    // a refused command can be told from a refused login.
    refusing.insert("transparentFails", true);
    qputenv(tvtSiteVar, writeScript("tvt", { { "devices", QJsonArray{ device, refusing } } }).toLocal8Bit());

    TvtSdkLibrary sdk;
    // Init comes first and cleanup last, with a logout for each login between them; cleanup() of
    // this class would find calls out of order in the log.
    QVERIFY(sdk.init());
    TvtLoginRecord login;
    const int32_t handle = sdk.login("10.0.0.21", 6036, "admin", tvtPassword.toUtf8(), login);
    QVERIFY(handle >= 0);
    QCOMPARE(QByteArray(login.deviceName), QByteArray("A"));

    // The reply has two parts: whether the command was delivered, and the device's text. The text
    // is lowered before the search so that its spelling does not matter.
    const TvtSdkLibrary::ConfigReply reboot = sdk.transparentConfig(handle, "", "Reboot", 2048);
    QVERIFY(reboot.delivered);
    QVERIFY(reboot.text.toLower().contains("success"));

    const QByteArray body = tvtConfigRequest(QStringLiteral("http://example.test/ver10"), "<time/>");
    const TvtSdkLibrary::ConfigReply set = sdk.transparentConfig(handle, body, "SetDateAndTime", 4096);
    // Takes both parts, because a delivered command may still carry a refusal in its text.
    QVERIFY(tvtSettingAccepted(set.delivered, set.text));

    // A reply longer than the buffer is cut to it, never read beyond.
    const TvtSdkLibrary::ConfigReply longReply = sdk.transparentConfig(handle, "", "GetDateAndTime", 4096);
    QVERIFY(longReply.delivered);
    // 5000 characters asked for with room for 4096 give exactly 4096.
    QCOMPARE(longReply.text.size(), 4096);
    sdk.logout(handle);

    const int32_t other = sdk.login("10.0.0.22", 6036, "admin", tvtPassword.toUtf8(), login);
    QVERIFY(other >= 0);
    // The login above succeeded, so the failure belongs to the command. The handle stays valid and
    // is still logged out.
    QVERIFY(!sdk.transparentConfig(other, "", "Reboot", 2048).delivered);
    QVERIFY(sdk.lastError() != 0);
    sdk.logout(other);
    sdk.cleanup();

    const QList<QJsonObject> log = readLog(m_logPath);
    // Looks for the line by its command name, since the log also holds logins and other commands.
    const auto setLine = std::find_if(log.cbegin(), log.cend(), [](const QJsonObject &l) {
        return l.value("command") == QLatin1String("SetDateAndTime");
    });
    QVERIFY(setLine != log.cend());
    // The request must arrive as it was built, with nothing cut or added on the way.
    QCOMPARE(setLine->value("request").toString(), QString::fromUtf8(body));
}

// Runs the tests without a display; the moc include below is needed for the Q_OBJECT class in this
// .cpp file.
QTEST_GUILESS_MAIN(TestVendorDiscovery)
#include "tst_vendor_discovery.moc"
