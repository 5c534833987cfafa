#include "LogCapture.h"
#include "LoopbackHttpServer.h"

#include "base/AppSettings.h"
#include "base/LogExcerpt.h"
#include "discovery/COnvifSearcher.h"
#include "protocol/OnvifProbe.h"
#include "base/ProcessState.h"
#include "discovery/TonmindQuery.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

// Lets the "expected" column of verdict_data() hold this enum.
Q_DECLARE_METATYPE(Onvif::Verdict)

namespace {

// Both model names reach the parser through the settings that initTestCase() writes; the rows
// below use the same constants, so replies and settings agree.
const QString kOstrelModel = QStringLiteral("OST-TEST7");
const QString kPinnedModel = QStringLiteral("PIN-NVT9");

// A ProbeMatch as cameras send it (XML declaration, double quotes, prefixes
// of their own choosing).
QByteArray probeMatch(const QString &xaddrs, const QString &scopes,
                      const QString &endpoint = QStringLiteral("urn:uuid:4d454930-0000-1000-8000-00a1b2c3d4e5"))
{
    // The place markers are numbered by parameter and not by position: %3, the endpoint, stands
    // first in the text.
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
        "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
        "<SOAP-ENV:Header><wsa:MessageID>uuid:9a0b1c2d-0000-4000-8000-000000000001</wsa:MessageID>"
        "<wsa:RelatesTo>uuid:0f0e0d0c-0b0a-4909-8808-070605040302</wsa:RelatesTo>"
        "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">"
        "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action></SOAP-ENV:Header>"
        "<SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch>"
        "<wsa:EndpointReference><wsa:Address>%3</wsa:Address></wsa:EndpointReference>"
        "<d:Types>dn:NetworkVideoTransmitter</d:Types><d:Scopes>%2</d:Scopes><d:XAddrs>%1</d:XAddrs>"
        "<d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body>"
        "</SOAP-ENV:Envelope>");
    // All three values go in with one arg() call, which does not look for markers inside them.
    // With chained calls the "%20" of an escaped name would be taken for a place marker.
    return text.arg(xaddrs, scopes, endpoint).toUtf8();
}

QString scopes(const QString &hardware, const QString &name)
{
    // A location scope follows the name, so the parser has to end the name at the blank. The row
    // "name as the last scope" covers the case without one.
    return QStringLiteral("onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/hardware/%1 "
                          "onvif://www.onvif.org/name/%2 onvif://www.onvif.org/location/city/somewhere")
        .arg(hardware, name);
}

QNetworkDatagram datagramFrom(const QByteArray &data, const QString &sender)
{
    QNetworkDatagram datagram(data);
    // The sender is set apart from the address inside the reply, since the searcher compares the
    // two before it asks a device.
    datagram.setSender(QHostAddress(sender), Onvif::Port);
    return datagram;
}

// Every diagnostic line of the test run, to check what reaches the log.
LogTap g_diagnostics;

// A TONMIND device's CGI on loopback.
enum class CgiMode { Answers, Hangs, StatusFails, NetworkFailsEchoingRequest };

// Plays the device for one request. The "object" parameter picks the answer: "network" gives the
// DHCP flag and anything else the version, unless the mode makes the request hang or fail.
loopback::Response tonmindCgi(CgiMode mode, const loopback::Request &request)
{
    const QString object = request.query().value(QStringLiteral("object"));
    switch (mode) {
    case CgiMode::Hangs:
        return loopback::Response::hang();
    // Fails whichever object is asked for, and sends the request's own target back in the body.
    // The target includes the query with the account, so a log line that quoted the body unmasked
    // would show the password.
    case CgiMode::NetworkFailsEchoingRequest: {
        loopback::Response r;
        r.status = 404;
        r.reason = "Not Found";
        r.body = "cannot serve " + request.target;
        return r;
    }
    case CgiMode::StatusFails:
        // Only the status request fails; the network request leaves the switch and gets the normal
        // answer.
        if (object == QLatin1String("status")) {
            loopback::Response r;
            r.status = 500;
            r.reason = "Internal Server Error";
            return r;
        }
        break;
    case CgiMode::Answers:
        break;
    }
    if (object == QLatin1String("network"))
        return loopback::Response::ok(R"({"result":0,"reason":"OK","data":{"dhcp":"1","ip":"127.0.0.1"}})");
    return loopback::Response::ok(R"({"result":0,"reason":"OK","data":{"version":"IPC_V2.4.1-20230115","uptime":"5"}})");
}

} // namespace

class TestOnvifSearcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void probeText();

    void parseReply_data();
    void parseReply();

    void verdict_data();
    void verdict();

    void tonmindBodies_data();
    void tonmindBodies();

    void tonmindQuery_data();
    void tonmindQuery();
    void accountTravelsEncoded();
    void tonmindLogExcerpt_data();
    void tonmindLogExcerpt();
    void logExcerptOfTwoPasswords();
    void tonmindFailureLogsAnExcerpt();
    void deletionWaitsForTheQuery();

    void replyWindowReadsWhatIsWaiting();
    void replyWindowWaitsOnTheSocket();
    void replyWindowEndsUnderAFlood();
    void probeFromLoopback();

private:
    // Holds the settings of the run where the platform lets their path be set, and is removed
    // together with the test object.
    QTemporaryDir m_settingsDir;
};

void TestOnvifSearcher::initTestCase()
{
    // QSignalSpy copies the signal's camInfo argument and needs the type registered under its name
    // for that.
    qRegisterMetaType<camInfo>("camInfo");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("VextraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_onvif_searcher"));
    QVERIFY(m_settingsDir.isValid());
    // Has to come before the QSettings object below, as setPath() does not affect objects that
    // already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    QSettings settings;
    settings.setValue(QStringLiteral("onvif/ostrelModel"), kOstrelModel);
    settings.setValue(QStringLiteral("onvif/pinnedModel"), kPinnedModel);
    // Short, so that the hanging devices below end their waits quickly.
    settings.setValue(QStringLiteral("http/timeoutMs"), 400);
    // The fallback account, which accountTravelsEncoded() expects when the common one is
    // incomplete.
    settings.setValue(QStringLiteral("accounts/camera/user"), QStringLiteral("default-user"));
    settings.setValue(QStringLiteral("accounts/camera/password"), QStringLiteral("default-pw"));
    g_diagnostics.keeping = true;
        g_diagnostics.install();
}

// Runs before each test function and before each row of a table, so that an account, a class
// filter or log lines left by one row cannot decide the next.
void TestOnvifSearcher::init()
{
    commonUsername.clear();
    commonPassword.clear();
    deviceFilterIndex = ClassAll;
    g_diagnostics.lines.clear();
}

void TestOnvifSearcher::cleanupTestCase()
{
    g_diagnostics.uninstall();
}

void TestOnvifSearcher::probeText()
{
    // A fixed id makes the whole text comparable. The braces of the QUuid form must not appear in
    // the MessageID.
    const QUuid id(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
    const QString expected = QStringLiteral(
        "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope' "
        "xmlns:a='http://schemas.xmlsoap.org/ws/2004/08/addressing'>"
        "<s:Header>"
        "<a:Action s:mustUnderstand='1'>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
        "<a:MessageID>uuid:6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b</a:MessageID>"
        "<a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address></a:ReplyTo>"
        "<a:To s:mustUnderstand='1'>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
        "</s:Header>"
        "<s:Body><Probe xmlns='http://schemas.xmlsoap.org/ws/2005/04/discovery'>"
        "<d:Types xmlns:d='http://schemas.xmlsoap.org/ws/2005/04/discovery' "
        "xmlns:dp0='http://www.onvif.org/ver10/network/wsdl'>dp0:NetworkVideoTransmitter</d:Types>"
        "</Probe></s:Body></s:Envelope>");
    QCOMPARE(Onvif::buildProbe(id), expected);

    // Each search asks anew.
    QVERIFY(Onvif::buildProbe(QUuid::createUuid()) != Onvif::buildProbe(QUuid::createUuid()));
}

void TestOnvifSearcher::parseReply_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("ipVersion");

    const QString mac = QStringLiteral("00:A1:B2:C3:D4:E5");

    QTest::newRow("transport address with port")
        << probeMatch("http://10.1.2.3:8080/onvif/device_service", scopes("NC-200", "Lobby"))
        << true << "ONVIF" << "10.1.2.3" << "8080" << "10.1.2.1" << mac << "Lobby" << "NC-200" << "";
    QTest::newRow("no port gives 80")
        << probeMatch("http://192.168.7.20/onvif/device_service", scopes("NC-200", "Lobby"))
        << true << "ONVIF" << "192.168.7.20" << "80" << "192.168.7.1" << mac << "Lobby" << "NC-200" << "";
    // The transport addresses are separated by blanks, and the first one supplies both the host
    // and the port.
    QTest::newRow("first of several transport addresses")
        << probeMatch("http://10.9.8.7:81/onvif/device_service http://[fe80::1]:81/onvif/device_service",
                      scopes("NC-200", "Lobby"))
        << true << "ONVIF" << "10.9.8.7" << "81" << "10.9.8.1" << mac << "Lobby" << "NC-200" << "";
    QTest::newRow("escaped blank in the name")
        << probeMatch("http://10.1.2.3/onvif/device_service", scopes("NC-200", "My%20Cam"))
        << true << "ONVIF" << "10.1.2.3" << "80" << "10.1.2.1" << mac << "My Cam" << "NC-200" << "";
    QTest::newRow("name as the last scope")
        << probeMatch("http://10.1.2.3/onvif/device_service",
                      "onvif://www.onvif.org/hardware/NC-200 onvif://www.onvif.org/name/Back%20Door%20Cam")
        << true << "ONVIF" << "10.1.2.3" << "80" << "10.1.2.1" << mac << "Back Door Cam" << "NC-200" << "";
    QTest::newRow("upper-case hexadecimal pairs from a lower-case UUID")
        << probeMatch("http://10.1.2.3/x", scopes("NC-200", "A"), "urn:uuid:aaaaaaaa-bbbb-cccc-dddd-0e1f2a3b4c5d")
        << true << "ONVIF" << "10.1.2.3" << "80" << "10.1.2.1" << "0E:1F:2A:3B:4C:5D" << "A" << "NC-200" << "";
    // The group is cut into six pairs however short it is: "abc" gives "AB", "C" and four empty
    // ones, joined by five colons.
    QTest::newRow("short last UUID group")
        << probeMatch("http://10.1.2.3/x", scopes("NC-200", "A"), "urn:uuid:1-2-abc")
        << true << "ONVIF" << "10.1.2.3" << "80" << "10.1.2.1" << "AB:C::::" << "A" << "NC-200" << "";
    // The transport address alone is enough for a record; MAC, name and model just stay empty.
    QTest::newRow("no endpoint, no scopes")
        << probeMatch("http://10.1.2.3/x", "", "")
        << true << "ONVIF" << "10.1.2.3" << "80" << "10.1.2.1" << "" << "" << "" << "";
    // For this model the port of the address is ignored, so 8000 becomes 80, and type and IP
    // version are filled in as well.
    QTest::newRow("OSTREL model: port dropped, IPv4")
        << probeMatch("http://10.20.30.40:8000/onvif/device_service", scopes(kOstrelModel, "Gate"))
        << true << "OSTREL" << "10.20.30.40" << "80" << "10.20.30.1" << mac << "Gate" << kOstrelModel << "IPV4";
    QTest::newRow("OSTREL model over IPv6")
        << probeMatch("http://[fe80::2a0:b1ff:fec2:d3e4]:80/onvif/device_service", scopes(kOstrelModel, "Gate"))
        << true << "OSTREL" << "FE80::2A0:B1FF:FEC2:D3E4" << "80" << "0.0.0.1" << mac << "Gate" << kOstrelModel
        << "IPV6";
    // The model only has to occur in the hardware name: "X-PIN-NVT9-R2" is reported as plain
    // "PIN-NVT9".
    QTest::newRow("pinned model inside a longer hardware name")
        << probeMatch("http://10.0.0.9/onvif/device_service", scopes("X-" + kPinnedModel + "-R2", "Yard"))
        << true << "ONVIF" << "10.0.0.9" << "80" << "10.0.0.1" << mac << "Yard" << kPinnedModel << "";
    // The parser keeps the tag in the model and leaves the type at ONVIF; TONMIND is set later by
    // the searcher.
    QTest::newRow("tagged MERIDOX model")
        << probeMatch("http://10.4.4.4:8081/onvif/device_service", scopes("MX-410-mrdx", "Dock"))
        << true << "ONVIF" << "10.4.4.4" << "8081" << "10.4.4.1" << mac << "Dock" << "MX-410-mrdx" << "";

    QTest::newRow("no http transport address")
        << probeMatch("https://10.1.2.3/onvif/device_service", scopes("NC-200", "A"))
        << false << "" << "" << "" << "" << "" << "" << "" << "";
    QTest::newRow("not WS-Discovery") << QByteArray("hello") << false << "" << "" << "" << "" << "" << "" << ""
                                      << "";
    QTest::newRow("empty datagram") << QByteArray() << false << "" << "" << "" << "" << "" << "" << "" << "";
    QByteArray truncated = probeMatch("http://10.1.2.3/x", scopes("NC-200", "A"));
    // The address is still in the datagram, but behind the NUL, so a parser that searched all the
    // bytes would wrongly find it.
    truncated.insert(truncated.indexOf("<d:XAddrs>"), '\0');
    QTest::newRow("text ends at a NUL before the address")
        << truncated << false << "" << "" << "" << "" << "" << "" << "" << "";
}

void TestOnvifSearcher::parseReply()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, parsed);

    camInfo record;
    // The second argument is the probe the search sent, so that its echo can be told from an
    // answer. This text matches none of the rows.
    QCOMPARE(Onvif::parseProbeMatch(datagram, QByteArray("<own probe>"), &record, AppSettings::replyParserSettings()),
             parsed);
    // For a refused datagram only the return value counts; what the record then holds is not
    // checked.
    if (!parsed)
        return;

    QTEST(record.type, "type");
    QTEST(record.ip, "ip");
    // The one port of the transport address goes into three fields of the record.
    QTEST(record.httpPort, "port");
    QTEST(record.webPort, "port");
    QTEST(record.dataPort, "port");
    QTEST(record.gateway, "gateway");
    QTEST(record.mac, "mac");
    QTEST(record.name, "name");
    QTEST(record.model, "model");
    QTEST(record.ipVersion, "ipVersion");
    // A ProbeMatch tells neither netmask nor version, so both get fixed texts. The "-" stays until
    // a TONMIND status answer supplies the real version.
    QCOMPARE(record.netmask, QStringLiteral("255.255.255.0"));
    QCOMPARE(record.version, QStringLiteral("-"));
    QVERIFY(record.dhcp.isEmpty());
    QVERIFY(record.serialNumber.isEmpty());
}

void TestOnvifSearcher::verdict_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("onlyOnvif");
    QTest::addColumn<int>("deviceClass");
    QTest::addColumn<Onvif::Verdict>("expected");

    using V = Onvif::Verdict;
    // Only "All" and "MERIDOX" take tagged devices, and only through the query.
    const V tagged[] = { V::QueryTonmind, V::Drop, V::QueryTonmind, V::Drop, V::Drop, V::Drop, V::Drop };
    // The class value is the index into tagged, so a class added to this range needs an entry
    // there too.
    for (int cls = ClassAll; cls <= ClassOnvif; ++cls) {
        QTest::addRow("tagged, class %d", cls) << "ONVIF" << "MX-410-mrdx" << "10.0.0.1" << false << cls << tagged[cls];
        QTest::addRow("untagged, class %d", cls) << "ONVIF" << "NC-200" << "10.0.0.1" << false << cls << V::Drop;
        // With only ONVIF asked for, the class no longer matters: tagged and untagged devices are
        // both reported, and no query is made.
        QTest::addRow("tagged, only ONVIF, class %d", cls)
            << "ONVIF" << "MX-410-mrdx" << "10.0.0.1" << true << cls << V::Report;
        QTest::addRow("untagged, only ONVIF, class %d", cls)
            << "ONVIF" << "NC-200" << "10.0.0.1" << true << cls << V::Report;
    }
    // The tag at the end of the model is found whatever its case.
    QTest::newRow("tag in capitals") << "ONVIF" << "MX-410-MRDX" << "10.0.0.1" << false << int(ClassMeridox)
                                     << V::QueryTonmind;
    // Even the ONVIF-only search drops this one, while the same model over IPv4 in the next row is
    // reported.
    QTest::newRow("OSTREL over IPv6, only ONVIF") << "OSTREL" << kOstrelModel << "0.0.0.1" << true << int(ClassOnvif)
                                                  << V::Drop;
    QTest::newRow("OSTREL over IPv4, only ONVIF") << "OSTREL" << kOstrelModel << "10.0.0.1" << true << int(ClassOnvif)
                                                  << V::Report;
    QTest::newRow("OSTREL over IPv4, class All") << "OSTREL" << kOstrelModel << "10.0.0.1" << false << int(ClassAll)
                                                 << V::Drop;
}

void TestOnvifSearcher::verdict()
{
    QFETCH(QString, type);
    QFETCH(QString, model);
    QFETCH(QString, gateway);
    QFETCH(bool, onlyOnvif);
    QFETCH(int, deviceClass);
    QFETCH(Onvif::Verdict, expected);

    // Only type, model and gateway are set. The ipVersion field stays empty, so the verdict on an
    // OSTREL device has to come from its gateway.
    camInfo record;
    record.type = type;
    record.model = model;
    record.gateway = gateway;
    QCOMPARE(Onvif::verdictFor(record, onlyOnvif, deviceClass), expected);
}

void TestOnvifSearcher::tonmindBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("dhcp");

    // The version is what stands between "_V" and the "-" before the build date:
    // "IPC_V2.4.1-20230115" gives "2.4.1".
    QTest::newRow("letter code, _V, number, build date")
        << QByteArray(R"({"result":0,"reason":"OK","data":{"version":"IPC_V2.4.1-20230115","dhcp":"1"}})")
        << "2.4.1" << "true";
    // Here a closing brace follows the version and no comma, so the value must not be looked for
    // up to the next comma.
    QTest::newRow("version as the last member")
        << QByteArray(R"({"data":{"dhcp":"0","version":"NVR_V10.0.3-2022"}})") << "10.0.3" << "false";
    // Without "_V" the version starts at the beginning of the value and still ends at the "-".
    QTest::newRow("no _V") << QByteArray(R"({"version":"3.1.0-7","x":1})") << "3.1.0" << "false";
    QTest::newRow("no build date") << QByteArray(R"({"version":"IPC_V5.2","x":1})") << "5.2" << "false";
    QTest::newRow("no version") << QByteArray(R"({"result":0,"reason":"OK"})") << "" << "false";
    // The flag is the quoted text "1"; the bare number must not turn it on.
    QTest::newRow("dhcp as a number is not the flag") << QByteArray(R"({"dhcp":1})") << "" << "false";
}

void TestOnvifSearcher::tonmindBodies()
{
    QFETCH(QByteArray, body);
    // Both functions get the same body, so each also has to cope with bodies that lack its own
    // member.
    QTEST(Tonmind::versionFromStatusBody(body), "version");
    QTEST(Tonmind::dhcpFromNetworkBody(body), "dhcp");
}

void TestOnvifSearcher::tonmindQuery_data()
{
    QTest::addColumn<int>("deviceClass");
    QTest::addColumn<bool>("onlyOnvif");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("reports");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("dhcp");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("objects"); // what the device was asked, in order

    const int answers = int(CgiMode::Answers);
    // The network query comes first, and the status query follows only if it succeeded.
    const QStringList both = { "network", "status" };
    // The record combines two answers: the DHCP flag from the network query and the version from
    // the status query.
    QTest::newRow("MERIDOX device answers") << int(ClassAll) << false << "MX-410-mrdx" << "127.0.0.1" << answers << 1
                                            << "TONMIND" << "true" << "2.4.1" << both;
    QTest::newRow("class MERIDOX") << int(ClassMeridox) << false << "MX-410-mrdx" << "127.0.0.1" << answers << 1
                                   << "TONMIND" << "true" << "2.4.1" << both;
    // Nothing was asked, so dhcp is still empty and the version is the parser's "-".
    QTest::newRow("only ONVIF: no query, stays ONVIF") << int(ClassOnvif) << true << "MX-410-mrdx" << "127.0.0.1"
                                                       << answers << 1 << "ONVIF" << "" << "-" << QStringList{};
    QTest::newRow("untagged in class All: nothing") << int(ClassAll) << false << "NC-200" << "127.0.0.1" << answers
                                                    << 0 << "" << "" << "" << QStringList{};
    QTest::newRow("class QZ CAMERA: nothing") << int(ClassQzCamera) << false << "MX-410-mrdx" << "127.0.0.1"
                                              << answers << 0 << "" << "" << "" << QStringList{};
    QTest::newRow("answer from another host: listed, not asked")
        << int(ClassAll) << false << "MX-410-mrdx" << "127.0.0.2" << answers << 1 << "TONMIND" << "" << "-"
        << QStringList{};
    // The silent device is given up after the 400 ms from the settings. It is still reported, and
    // the status query is left out.
    QTest::newRow("CGI hangs") << int(ClassAll) << false << "MX-410-mrdx" << "127.0.0.1" << int(CgiMode::Hangs) << 1
                               << "TONMIND" << "" << "-" << QStringList{ "network" };
    // What the first query found is kept: dhcp is "true" although the version stays "-".
    QTest::newRow("status fails") << int(ClassAll) << false << "MX-410-mrdx" << "127.0.0.1"
                                  << int(CgiMode::StatusFails) << 1 << "TONMIND" << "true" << "-" << both;
    QTest::newRow("network fails") << int(ClassAll) << false << "MX-410-mrdx" << "127.0.0.1"
                                   << int(CgiMode::NetworkFailsEchoingRequest) << 1 << "TONMIND" << "" << "-"
                                   << QStringList{ "network" };
}

void TestOnvifSearcher::tonmindQuery()
{
    QFETCH(int, deviceClass);
    QFETCH(bool, onlyOnvif);
    QFETCH(QString, model);
    QFETCH(QString, sender);
    QFETCH(int, mode);
    QFETCH(int, reports);
    QFETCH(QStringList, objects);

    // Each special character here means something in a URL, so the password arrives whole only if
    // it is encoded, and its encoded form differs from the typed one.
    const QString password = QStringLiteral("p&ss=w+rd#1 %");
    commonUsername = QStringLiteral("installer");
    commonPassword = password;
    deviceFilterIndex = deviceClass;

    loopback::Server device([mode](const loopback::Request &r) { return tonmindCgi(CgiMode(mode), r); });
    QVERIFY(device.listen());

    COnvifSearcher searcher({});
    searcher.setOnlyOnvif(onlyOnvif);
    QSignalSpy reported(&searcher, &COnvifSearcher::sendCameraDiscovery);
    // The transport address carries the loopback server's port, which leads the searcher's CGI
    // requests to this server.
    const QByteArray reply = probeMatch("http://127.0.0.1:" + device.port() + "/onvif/device_service",
                                        scopes(model, "Dock"));
    // The same answer twice is one device.
    searcher.handleReplies({ datagramFrom(reply, sender), datagramFrom(reply, sender) }, QByteArray("<own probe>"));

    // Needs no waiting: handleReplies() returns after the device has been asked and the signal has
    // been sent.
    QCOMPARE(reported.count(), reports);
    QStringList asked;
    for (const loopback::Request &request : device.requests()) {
        // Holds for both queries: they share the path and type=get, and differ in the object.
        QCOMPARE(request.path(), QByteArray("/cgi-bin/api.cgi"));
        QCOMPARE(request.query().value("type"), QStringLiteral("get"));
        asked << request.query().value("object");
    }
    QCOMPARE(asked, objects);
    // Without a report the spy is empty, and first() below would have nothing to return.
    if (reports == 0)
        return;

    const camInfo record = reported.first().first().value<camInfo>();
    QTEST(record.type, "type");
    QTEST(record.dhcp, "dhcp");
    QTEST(record.version, "version");
    QCOMPARE(record.ip, QStringLiteral("127.0.0.1"));
    QCOMPARE(record.httpPort, device.port());

    // Not in any diagnostic line, neither as typed nor as it travelled.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(password));
    for (const QString &line : qAsConst(g_diagnostics.lines)) {
        QVERIFY2(!line.contains(password), qPrintable(line));
        QVERIFY2(!line.contains(encoded), qPrintable(line));
    }
    // Makes sure that the failed query did leave a line. Without it, the password checks above
    // would also pass on a log that stayed empty.
    if (CgiMode(mode) == CgiMode::NetworkFailsEchoingRequest) {
        QVERIFY(std::any_of(g_diagnostics.lines.cbegin(), g_diagnostics.lines.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("TONMIND Network:")) && line.contains(QLatin1String("Error:"));
        }));
    }
}

void TestOnvifSearcher::accountTravelsEncoded()
{
    struct Case
    {
        QString commonUser;
        QString commonPassword;
        QString user;
        QString password;
    };
    // The first two values of a row are the common account, the last two the account the device
    // has to receive.
    const QList<Case> cases = {
        { "ad&min", "a&b=c+d#e f%g/h?i", "ad&min", "a&b=c+d#e f%g/h?i" },
        { "op", QString::fromUtf8("p\xc3\xa4ss\xe2\x82\xac"), "op", QString::fromUtf8("p\xc3\xa4ss\xe2\x82\xac") },
        // An incomplete common account gives way to the default one, whole.
        { "op", "", "default-user", "default-pw" },
        { "", "", "default-user", "default-pw" },
    };
    for (const Case &c : cases) {
        commonUsername = c.commonUser;
        commonPassword = c.commonPassword;
        loopback::Server device([](const loopback::Request &r) { return tonmindCgi(CgiMode::Answers, r); });
        QVERIFY(device.listen());

        COnvifSearcher searcher({});
        camInfo record;
        // The query is called directly here, so the record gets by hand the fields that the parser
        // would have filled in.
        record.ip = QStringLiteral("127.0.0.1");
        record.httpPort = device.port();
        record.version = QStringLiteral("-");
        searcher.queryTonmindNetwork(&record);

        QCOMPARE(record.type, QStringLiteral("TONMIND"));
        QCOMPARE(record.version, QStringLiteral("2.4.1"));
        // One network and one status request, and both have to carry the account.
        QCOMPARE(device.requests().size(), 2);
        for (const loopback::Request &request : device.requests()) {
            const auto query = request.query();
            // Comparing the whole set of keys catches a password that was not encoded: the "&b=c"
            // inside "a&b=c+d#e f%g/h?i" would show up as a key of its own.
            QCOMPARE(query.keys(), (QStringList{ "object", "password", "type", "username" }));
            QCOMPARE(query.value("username"), c.user);
            QCOMPARE(query.value("password"), c.password);
        }
    }
}

void TestOnvifSearcher::tonmindLogExcerpt_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("excerpt");

    QTest::newRow("short body as it came") << QByteArray(R"({"result":-2,"reason":"bad object"})") << "pw"
                                           << R"({"result":-2,"reason":"bad object"})";
    // Escape, line ends, tab, delete and NUL vanish without a blank in their place, which is why
    // "one" and "line" run together. The NUL is appended separately because a string literal would
    // end at it.
    QTest::newRow("control characters dropped")
        << QByteArray("\x1b[2Jline one\r\nline two\tend\x7f") + '\0' + '!' << "pw" << "[2Jline oneline twoend!";
    // The limit itself: 200 characters pass unchanged, and one more in the next row brings the cut
    // and the dots.
    QTest::newRow("exactly 200 characters") << QByteArray(200, 'a') << "pw" << QString(200, QLatin1Char('a'));
    QTest::newRow("201 characters: cut") << QByteArray(201, 'a') << "pw" << QString(200, QLatin1Char('a')) + "...";
    QTest::newRow("a mebibyte: cut") << QByteArray(1024 * 1024, 'Z') << "pw" << QString(200, QLatin1Char('Z')) + "...";
    // The body holds the password twice, as p%26ss%23 in the query and as p&ss# in plain text, and
    // both have to be masked.
    QTest::newRow("password as typed and as sent")
        << QByteArray("cannot serve /cgi-bin/api.cgi?username=op&password=p%26ss%23 (p&ss#)") << "p&ss#"
        << "cannot serve /cgi-bin/api.cgi?username=op&password=*** (***)";
    // Dropping the control character must not bring the halves together
    // after the redaction has looked for the whole.
    QTest::newRow("password split by a control character") << QByteArray("echo: se\x01" "cret") << "secret"
                                                         << "echo: ***";
    // Masking comes before the cut: 199 letters and "***" make 202 characters, of which 200 stay,
    // so one star is left. Cutting first would leave the "s" of the password.
    QTest::newRow("password past the cut is not shown either")
        << QByteArray(199, 'b') + "secret" << "secret" << QString(199, QLatin1Char('b')) + "*...";
    // Cameras differ in which characters of a URL they want escaped: an echo
    // shows the password in the form its request carried.
    QTest::newRow("only the password rule's specials escaped")
        << QByteArray("GET /cgi-bin/admin/system.cgi?pass=Old%7Epass%219") << "Old~pass!9"
        << "GET /cgi-bin/admin/system.cgi?pass=***";
    // Escapes only some of the specials: the backquote travels as %60 while "!" stays as it is.
    // The mask has to match such mixtures and not just the fully escaped form.
    QTest::newRow("as a query value: \"!\" kept, \"`\" escaped")
        << QByteArray("pass=A%60b!c1 end") << "A`b!c1" << "pass=*** end";
    QTest::newRow("hex digits in lower case") << QByteArray("user=op&pw=p%2fss%3b") << "p/ss;" << "user=op&pw=***";
    // A blank has three forms, "+", "%20" and the blank itself, and each has to be recognised
    // within the password.
    QTest::newRow("a blank as + or %20") << QByteArray("a=my+pass b=my%20pass c=my pass") << "my pass"
                                         << "a=*** b=*** c=***";
    // The character is the two bytes C3 A9 in UTF-8; the body has it once as two escapes and once
    // as raw bytes.
    QTest::newRow("a two-byte character encoded") << QByteArray("pw=%C3%A9t%C3%A9 or \xc3\xa9t\xc3\xa9") << "\u00e9t\u00e9"
                                                  << "pw=*** or ***";
    // Used as a pattern, "a.b*" would also match "axb", which has to stay readable.
    QTest::newRow("regular-expression characters are literal") << QByteArray("pw=a.b* axb") << "a.b*"
                                                               << "pw=*** axb";
}

void TestOnvifSearcher::tonmindLogExcerpt()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, password);
    QTEST(LogExcerpt::of(body, {password}), "excerpt");
}

// Two secrets at once, the longer masked whole where one begins the other
// (a new password made from the old one).
void TestOnvifSearcher::logExcerptOfTwoPasswords()
{
    // Masking "Pass-1" first would turn "Pass-1x" into "***x" and show how the new password
    // differs. The third place has the hyphen as %2D and must be masked as well.
    QCOMPARE(LogExcerpt::of(QByteArray("was Pass-1 now Pass-1x, Pass%2D1x"),
                            { QStringLiteral("Pass-1"), QStringLiteral("Pass-1x") }),
             QStringLiteral("was *** now ***, ***"));
}

// The failed network query's diagnostic line shows an excerpt of what the
// device chose to send, not the whole body.
void TestOnvifSearcher::tonmindFailureLogsAnExcerpt()
{
    commonUsername = QStringLiteral("installer");
    commonPassword = QStringLiteral("s3cr=t");
    loopback::Server device([](const loopback::Request &) {
        loopback::Response r;
        r.status = 404;
        r.reason = "Not Found";
        // The escape character and the line end are there to be dropped, and the 64 KiB of letters
        // to be cut.
        r.body = "\x1b[H" + QByteArray(64 * 1024, 'E') + "\r\n";
        return r;
    });
    QVERIFY(device.listen());

    COnvifSearcher searcher({});
    camInfo record;
    record.ip = QStringLiteral("127.0.0.1");
    record.httpPort = device.port();
    searcher.queryTonmindNetwork(&record);
    // The failed network query ends the matter, so no status request follows.
    QCOMPARE(device.requests().size(), 1);

    QStringList lines;
    for (const QString &line : qAsConst(g_diagnostics.lines)) {
        if (line.startsWith(QLatin1String("TONMIND Network:")))
            lines << line;
    }
    // The 200 characters are the "[H" left of the escape sequence plus 198 letters. The error name
    // after them is the one Qt gives to status 404.
    QCOMPARE(lines, QStringList{ QStringLiteral("TONMIND Network: [H") + QString(198, QLatin1Char('E'))
                                 + QStringLiteral("... Error: ContentNotFoundError") });
}

void TestOnvifSearcher::deletionWaitsForTheQuery()
{
    // The main window lets the searcher go when it closes, which can happen
    // while a TONMIND device is being asked inside the search.
    QPointer<COnvifSearcher> searcher = new COnvifSearcher({});
    // Asks for the deletion from inside the device's answer, at a moment when the searcher is
    // still waiting for it.
    loopback::Server device([&](const loopback::Request &r) {
        if (searcher)
            searcher->deleteLater();
        return tonmindCgi(CgiMode::Answers, r);
    });
    QVERIFY(device.listen());
    QSignalSpy reported(searcher.data(), &COnvifSearcher::sendCameraDiscovery);
    const QByteArray reply = probeMatch("http://127.0.0.1:" + device.port() + "/onvif/device_service",
                                        scopes("MX-410-mrdx", "Dock"));
    searcher->handleReplies({ datagramFrom(reply, "127.0.0.1") }, QByteArray("<own probe>"));

    // The search went on to its end on a live object...
    QCOMPARE(device.requests().size(), 2);
    QCOMPARE(reported.count(), 1);
    QCOMPARE(reported.first().first().value<camInfo>().version, QStringLiteral("2.4.1"));
    // ...and the deletion comes after it.
    QVERIFY(!searcher.isNull());
    // A deferred deletion is carried out by an event loop. The test runs none at this point, so it
    // delivers the event by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(searcher.isNull());
}

void TestOnvifSearcher::replyWindowReadsWhatIsWaiting()
{
    QUdpSocket receiver;
    // Port 0 lets the system pick a free one, which localPort() then tells the sender.
    QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket device;
    for (int i = 0; i < 5; ++i)
        QCOMPARE(device.writeDatagram(QByteArray::number(i), QHostAddress::LocalHost, receiver.localPort()), 1);

    // The window is long over, but what is already waiting is still read.
    QElapsedTimer sinceSend;
    sinceSend.start();
    // With a window of 0 ms, 20 ms are enough to have it over before the first read.
    QTest::qSleep(20);
    QList<QByteArray> seen;
    const int count = COnvifSearcher::readReplies(&receiver, sinceSend, 0, 3000,
                                                  [&](const QNetworkDatagram &d) { seen << d.data(); });
    // The return value is the number of datagrams read.
    QCOMPARE(count, 5);
    QCOMPARE(seen, (QList<QByteArray>{ "0", "1", "2", "3", "4" }));
}

void TestOnvifSearcher::replyWindowWaitsOnTheSocket()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // The thread gets a copy of the port, so it does not have to touch the receiver, which belongs
    // to this thread.
    const quint16 port = receiver.localPort();

    // A device that takes a while: the window waits for it instead of
    // giving up on an empty socket.
    std::thread device([port] {
        // Long enough for the window to find the socket empty at first.
        QTest::qSleep(50);
        QUdpSocket socket;
        socket.writeDatagram("late", QHostAddress::LocalHost, port);
    });
    QElapsedTimer sinceSend;
    sinceSend.start();
    QList<QByteArray> seen;
    COnvifSearcher::readReplies(&receiver, sinceSend, COnvifSearcher::ReplyWindowMs, COnvifSearcher::ReplyCapMs,
                                [&](const QNetworkDatagram &d) { seen << d.data(); });
    // Joined before the check, because a failed QCOMPARE returns from the function, and destroying
    // a std::thread that is still joinable ends the program.
    device.join();
    QCOMPARE(seen, QList<QByteArray>{ "late" });
}

void TestOnvifSearcher::replyWindowEndsUnderAFlood()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = receiver.localPort();

    // Both variables are used by two threads at once, so they are atomic.
    std::atomic<bool> stop{ false };
    std::atomic<int> sent{ 0 };
    std::thread flood([&] {
        QUdpSocket socket;
        while (!stop) {
            if (socket.writeDatagram("x", QHostAddress::LocalHost, port) == 1)
                ++sent;
        }
    });
    QElapsedTimer sinceSend;
    sinceSend.start();
    // Each reply takes a moment to handle, so the socket is never empty when
    // the window looks: only the cap can end it. A hang here is the fault.
    const int count = COnvifSearcher::readReplies(&receiver, sinceSend, 50, 300,
                                                  [](const QNetworkDatagram &) { QTest::qSleep(1); });
    const qint64 elapsed = sinceSend.elapsed();
    // The flood is stopped and joined before QVERIFY, which returns on failure and would leave a
    // running thread behind.
    stop = true;
    flood.join();
    QVERIFY(count > 0);
    // The elapsed time is reported but not checked: what the test demands is that readReplies()
    // returns at all and has read something.
    qInfo("flood: %d datagrams read of %d sent; window closed after %lld ms", count, int(sent), elapsed);
}

void TestOnvifSearcher::probeFromLoopback()
{
    // A WS-Discovery responder on loopback, in a thread of its own because
    // the window blocks this one. It sends back the probe itself (as the
    // network does with a broadcast), junk, and one ProbeMatch twice.
    const QByteArray match = probeMatch("http://127.0.0.1:8899/onvif/device_service", scopes("NC-200", "Loop%20Cam"));

    // The responder writes these two, and this thread reads them only after join(), so they need
    // no lock.
    QByteArray receivedProbe;
    quint16 probePort = 0;
    // Hands the responder's port to this thread, with 0 meaning that it could not bind.
    std::promise<quint16> listening;
    std::thread responder([&] {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0)) {
            // The value has to be set on this path too, or the get() below would wait on a thread
            // that has already ended.
            listening.set_value(0);
            return;
        }
        listening.set_value(socket.localPort());
        // Bounded, so that join() returns even if no probe arrives.
        if (!socket.waitForReadyRead(5000))
            return;
        const QNetworkDatagram probe = socket.receiveDatagram();
        receivedProbe = probe.data();
        probePort = probe.senderPort();
        // Four answers go back, of which one report is expected: the echoed probe and the junk are
        // dropped, and the repeated match counts once.
        for (const QByteArray &answer : { probe.data(), QByteArray("junk"), match, match })
            socket.writeDatagram(answer, probe.senderAddress(), probe.senderPort());
    });
    // Blocks until the socket is bound, so the probe cannot be sent before somebody listens.
    const quint16 responderPort = listening.get_future().get();
    if (responderPort == 0) {
        // QFAIL returns from the function, so the thread has to be joined first.
        responder.join();
        QFAIL("the responder could not bind on loopback");
    }

    COnvifSearcher searcher({});
    // The model NC-200 has no tag, so outside the ONVIF-only search it would be dropped and
    // nothing reported.
    searcher.setOnlyOnvif(true);
    QSignalSpy reported(&searcher, &COnvifSearcher::sendCameraDiscovery);
    // Kept as bytes so that it can be compared with what the responder received.
    const QByteArray probe = Onvif::buildProbe(QUuid::createUuid()).toLatin1();
    // Sends from any free loopback port to the responder and returns when the reply window is
    // over, so the report is there without further waiting.
    searcher.probeFrom(probe, QHostAddress::LocalHost, 0, QHostAddress::LocalHost, responderPort);
    responder.join();

    // The probe has to arrive byte for byte as it was built.
    QCOMPARE(receivedProbe, probe);
    QVERIFY(probePort != 0);
    QCOMPARE(reported.count(), 1);
    const camInfo record = reported.first().first().value<camInfo>();
    QCOMPARE(record.type, QStringLiteral("ONVIF"));
    QCOMPARE(record.ip, QStringLiteral("127.0.0.1"));
    QCOMPARE(record.httpPort, QStringLiteral("8899"));
    // The scope carried "Loop%20Cam"; the name in the record is unescaped.
    QCOMPARE(record.name, QStringLiteral("Loop Cam"));
    QCOMPARE(record.mac, QStringLiteral("00:A1:B2:C3:D4:E5"));
}

QTEST_GUILESS_MAIN(TestOnvifSearcher)
#include "tst_onvif_searcher.moc"
