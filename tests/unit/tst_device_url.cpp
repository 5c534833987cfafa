// The one builder of URLs to devices, and every request built from device
// data going through it: a reply that names another host in its port or
// address text (e.g. a transport address "http://<sender>:80@other/...")
// must not turn into a request, with the account on it, to that host.

#include "discovery/SerialNumberQueries.h"
#include "discovery/TonmindQuery.h"
#include "net/DeviceUrl.h"
#include "protocol/TruenParams.h"

#include "LogCapture.h"
#include "TestSettings.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

LogTap g_diagnostics;

// Both texts hold characters that delimit parts of a URL, such as ':', '@', '#' and '/'. Put in
// unescaped, the '@' in the password could end the user-info early and move the host.
// builderAccepts() checks that both decode back unchanged.
const AppSettings::Account kAccount{ QStringLiteral("vi@ew:er"), QStringLiteral("pa:ss@w#rd%/") };

camInfo record(const QString &ip, const QString &port)
{
    camInfo info;
    info.type = QStringLiteral("RN");
    info.ip = ip;
    // Both port fields get the same text, so a request meets the hostile port whichever of the two
    // it is built from.
    info.httpPort = port;
    info.webPort = port;
    return info;
}

// Address and port texts that must never reach a URL. Each row names the
// host it would otherwise have sent the request to, when it names one.
void addHostileRows()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");

    // A fit address, so that a refusal in the port rows can come from the port alone.
    const QString ip = QStringLiteral("192.0.2.10");
    // Several rows are texts that a lenient number conversion would let through: "+80" and " 80"
    // read as 80, 65536 cut to 16 bits is 0, and 4294967377 is 2^32 + 81, which wraps to 81 in 32
    // bits. "8O" ends in the letter O.
    const struct
    {
        const char *name;
        const char *port;
    } ports[] = {
        { "port with user-info and a host name", "80@evil.example" },
        { "port with user-info and an address", "80@198.51.100.7" },
        { "port with a path", "80/x" },
        { "port with a query", "80?x" },
        { "port with a fragment", "80#x" },
        { "port with a second port", "80:81" },
        { "port 0", "0" },
        { "port past 65535", "65536" },
        { "port far past 65535", "4294967377" },
        { "negative port", "-1" },
        { "port with a plus sign", "+80" },
        { "port with a leading blank", " 80" },
        { "port with a trailing blank", "80 " },
        { "port with a line break", "80\r\nHost: evil.example" },
        { "port with letters", "8O" },
        { "hexadecimal port", "0x50" },
    };
    for (const auto &row : ports)
        QTest::newRow(row.name) << ip << QString::fromUtf8(row.port);
    // These bytes are UTF-8 for U+FF18 and U+FF10, which Unicode classes as decimal digits. A
    // check built on QChar::isDigit() would accept them, so the row holds the builder to ASCII
    // digits.
    QTest::newRow("port in full-width digits") << ip << QString::fromUtf8("\xef\xbc\x98\xef\xbc\x90");

    const struct
    {
        const char *name;
        const char *ip;
    } hosts[] = {
        { "host name", "evil.example" },
        { "IPv6 loopback", "::1" },
        { "IPv6 in brackets", "[fe80::1]" },
        { "IPv6 link-local", "fe80::21d:50ff:fe60:a" },
        { "IPv4-mapped IPv6", "::ffff:192.0.2.10" },
        { "address with a port", "192.0.2.10:81" },
        { "address with a path", "192.0.2.10/x" },
        { "address with user-info", "a@192.0.2.10" },
        { "address then user-info", "192.0.2.10@evil.example" },
        { "leading zero", "192.0.2.010" },
        { "octet past 255", "192.0.2.256" },
        { "three octets", "192.0.2" },
        { "five octets", "192.0.2.10.5" },
        { "one number", "3221226058" },
        { "hexadecimal octet", "0xc0.0.2.10" },
        { "leading blank", " 192.0.2.10" },
        { "trailing line break", "192.0.2.10\n" },
        { "empty address", "" },
    };
    // Port 80 is fit, so here the address alone causes the refusal. An empty address is refused,
    // while an empty port is accepted; see builderAccepts_data().
    for (const auto &row : hosts)
        QTest::newRow(row.name) << QString::fromUtf8(row.ip) << QStringLiteral("80");
}

// No line of the log holds the account, as typed or percent-encoded.
void verifyNoAccountLogged(const QStringList &secrets)
{
    for (const QString &line : qAsConst(g_diagnostics.lines)) {
        for (const QString &secret : secrets) {
            // QVERIFY2 returns from this helper only, so after a failure the calling test goes on.
            // Both callers make this check their last step.
            QVERIFY2(!line.contains(secret), qPrintable(line));
            // The encoded form needs a check of its own: percent-encoded, the password reads
            // "pa%3Ass%40w%23rd%25%2F", which the plain search above would miss.
            QVERIFY2(!line.contains(QString::fromLatin1(QUrl::toPercentEncoding(secret))), qPrintable(line));
        }
    }
}

bool refusalLogged()
{
    for (const QString &line : qAsConst(g_diagnostics.lines)) {
        if (line.startsWith(QLatin1String("Device URL refused")))
            return true;
    }
    return false;
}

} // namespace

class TestDeviceUrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The path is handed to the settings next. A failure in initTestCase() keeps Qt Test from
        // running the test functions, so none of them works with a directory that could not be
        // created.
        QVERIFY(m_settingsDir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_device_url"), m_settingsDir.path(),
                                     QStringLiteral("VextraTests"));
        g_diagnostics.keeping = true;
        g_diagnostics.install();
    }
    void cleanupTestCase() { g_diagnostics.uninstall(); }
    // Qt Test calls this before each data row, not just once per function. Without it, a refusal
    // logged for one row would satisfy refusalLogged() in the next, and would make the rows of
    // builderAccepts() fail.
    void init() { g_diagnostics.lines.clear(); }

    void builderRefuses_data() { addHostileRows(); }
    void builderRefuses()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);

        QVERIFY(DeviceUrl::http(ip, port, QStringLiteral("/x")).isEmpty());
        // Asked before the second URL is built, so the logged refusal must come from the call
        // without an account.
        QVERIFY(refusalLogged());
        const QUrl withAccount = DeviceUrl::http(ip, port, QStringLiteral("/cgi-bin/GetImage.cgi"),
                                                 QStringLiteral("USER=query-user&PWD=query-secret"), kAccount);
        QVERIFY(withAccount.isEmpty());
        QVERIFY(withAccount.userName().isEmpty());
        // The refusal names what was refused, never the account or the query.
        verifyNoAccountLogged({ kAccount.user, kAccount.password, QStringLiteral("query-secret") });
    }

    void builderAccepts_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("url");
        QTest::newRow("port 80 is written out") << "192.0.2.10" << "80" << "/brand.xml" << "" << "http://192.0.2.10:80/brand.xml";
        QTest::newRow("lowest port") << "10.0.0.1" << "1" << "/x" << "" << "http://10.0.0.1:1/x";
        QTest::newRow("highest port") << "255.255.255.254" << "65535" << "/x" << "" << "http://255.255.255.254:65535/x";
        // An empty port is not refused as "0" is: the URL then carries no port at all.
        QTest::newRow("no port: the scheme's default") << "10.0.0.1" << "" << "/config/jpeg.cgi" << ""
                                                       << "http://10.0.0.1/config/jpeg.cgi";
        // %26 and %3D have to survive as they are. Decoded to '&' and '=', the one value
        // "x&SYS_RESET_V2=7" would split off a second parameter, SYS_RESET_V2.
        QTest::newRow("query as given") << "10.0.0.1" << "8080" << "/httpapi/WriteParam"
                                        << "action=writeparam&SYS_NTPDOMAIN=x%26SYS_RESET_V2%3D7"
                                        << "http://10.0.0.1:8080/httpapi/WriteParam?action=writeparam&SYS_NTPDOMAIN=x%26SYS_RESET_V2%3D7";
    }
    void builderAccepts()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, url);

        QCOMPARE(DeviceUrl::http(ip, port, path, query).toString(QUrl::FullyEncoded), url);
        const QUrl withAccount = DeviceUrl::http(ip, port, path, query, kAccount);
        // With the user-info removed, the URL has to equal the one built without an account, so
        // adding the account changes no other part.
        QCOMPARE(withAccount.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo), url);
        QCOMPARE(withAccount.host(), ip);
        QCOMPARE(withAccount.userName(QUrl::FullyDecoded), kAccount.user);
        QCOMPARE(withAccount.password(QUrl::FullyDecoded), kAccount.password);
        QVERIFY(!refusalLogged());
    }

    // Every request the scan and the parameter interface build from a
    // device's address and port goes through the builder.
    void requestsFromDeviceDataRefuse_data() { addHostileRows(); }
    void requestsFromDeviceDataRefuse()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        const camInfo device = record(ip, port);

        QVERIFY(Tonmind::queryUrl(device, kAccount, QStringLiteral("network")).isEmpty());
        QVERIFY(GlintSerialQuery(device).firstStep().request.url().isEmpty());
        QVERIFY(ZepoSerialQuery(device).firstStep().request.url().isEmpty());
        QVERIFY(truenReadParamUrl(ip, port, { QStringLiteral("SYS_TIMEZONE") }).isEmpty());
        QVERIFY(truenWriteParamUrl(ip, port, { { QStringLiteral("SYS_REBOOT"), QStringLiteral("0") } }).isEmpty());

        // Nothing is sent: the answer says so at once.
        const TruenParamResult read =
            truenReadParams(device, { QStringLiteral("SYS_TIMEZONE") }, kAccount.user, kAccount.password);
        QCOMPARE(read.outcome, TruenParamResult::UnfitAddress);
        const TruenParamResult write = truenWriteParams(
            device, { { QStringLiteral("SYS_REBOOT"), QStringLiteral("0") } }, kAccount.user, kAccount.password);
        QCOMPARE(write.outcome, TruenParamResult::UnfitAddress);

        verifyNoAccountLogged({ kAccount.user, kAccount.password });
    }

    // The same requests from fit data, as they go on the wire.
    void requestsFromDeviceData()
    {
        const camInfo device = record(QStringLiteral("10.81.6.4"), QStringLiteral("8080"));
        // This query carries the account as parameters, not as user-info, so reserved characters
        // must be escaped: "ad&min" becomes ad%26min, as a bare '&' would end the username at "ad"
        // and start a new parameter.
        QCOMPARE(Tonmind::queryUrl(device, { "ad&min", "p@ss#1 %" }, QStringLiteral("network")).toString(QUrl::FullyEncoded),
                 QStringLiteral("http://10.81.6.4:8080/cgi-bin/api.cgi?username=ad%26min&password=p%40ss%231%20%25&type=get&object=network"));
        QCOMPARE(GlintSerialQuery(device).firstStep().request.url().toString(QUrl::FullyEncoded),
                 QStringLiteral("http://10.81.6.4:8080/api/publicCmd"));
        QCOMPARE(ZepoSerialQuery(device).firstStep().request.url().toString(QUrl::FullyEncoded),
                 QStringLiteral("http://10.81.6.4:8080/brand.xml"));
        QCOMPARE(truenReadParamUrl(device.ip, device.httpPort, { "SYS_TIMEZONE", "SYS NTP" }).toString(QUrl::FullyEncoded),
                 QStringLiteral("http://10.81.6.4:8080/httpapi/ReadParam?action=readparam&SYS_TIMEZONE=0&SYS%20NTP=0"));
        // Unlike the builder, which takes a query as given, this function escapes the value
        // itself: '&' becomes %26 and '=' becomes %3D.
        QCOMPARE(truenWriteParamUrl(device.ip, device.httpPort, { { "SYS_NTPDOMAIN", "x&SYS_RESET_V2=7" } })
                     .toString(QUrl::FullyEncoded),
                 QStringLiteral("http://10.81.6.4:8080/httpapi/WriteParam?action=writeparam&SYS_NTPDOMAIN=x%26SYS_RESET_V2%3D7"));
    }

private:
    QTemporaryDir m_settingsDir;
};

QTEST_GUILESS_MAIN(TestDeviceUrl)
#include "tst_device_url.moc"
