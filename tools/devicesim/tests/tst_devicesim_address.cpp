// The simulator's side of the address commands that no discovery uses: the
// TVT settings message and the GLINT recorders' set-IP packet, checked
// against bytes written out here by hand, the scripted behaviour keys, and
// the stand-in SDK script the TVT devices keep.

#include "Device.h"
#include "Family.h"
#include "Site.h"
#include "families/GlintSetIpFamily.h"
#include "families/TvtFamily.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// fromHex skips characters that are not hex digits, so a slip in a literal can shorten a packet
// without an error; the size checks in the decode tests catch that.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The caller passes bare entries separated by commas, without the surrounding array. If the file
// cannot be opened the result is false and error is left as it was. The file must be closed before
// load reads it by path.
bool loadSite(const QTemporaryDir &dir, const QByteArray &devices, Site &site, QString *error)
{
    const QString path = dir.filePath(QStringLiteral("site.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("{\"devices\":[" + devices + "]}");
    file.close();
    FamilyRegistry registry;
    registerBuiltInFamilies(registry);
    return site.load(path, registry, error);
}

} // namespace

class TestDeviceSimAddress : public QObject
{
    Q_OBJECT

private slots:
    void tvtRequestDecodes()
    {
        // Byte orders are mixed: version and command are low byte first (08 00 01 00 is
        // 0x00010008), while the addresses are high byte first. The MAC is at byte 32, the
        // addresses at 40, the password at 84 and the DNS servers at 112.
        const QByteArray request = hex("4d484544" "08000100" "03000000") + zeros(20) + hex("0018ae100071") + zeros(2)
            + hex("c0a80114" "ffffff00" "c0a80101") + zeros(32) + QByteArray("YWRtaW4xMjM0") + zeros(16)
            + hex("c0a80101" "08080808") + zeros(20);
        QCOMPARE(request.size(), 140);
        const TvtFamily::Message m = TvtFamily::decode(request);
        QCOMPARE(m.magic, QByteArray("MHED"));
        QCOMPARE(m.version, 0x00010008u);
        QCOMPARE(m.command, 3u);
        QCOMPARE(m.requester, 0u);
        QCOMPARE(m.mac.toHex(), QByteArray("0018ae100071"));
        QCOMPARE(m.ip, 0xc0a80114u);
        QCOMPARE(m.netmask, 0xffffff00u);
        QCOMPARE(m.gateway, 0xc0a80101u);
        QCOMPARE(m.dns1, 0xc0a80101u);
        QCOMPARE(m.dns2, 0x08080808u);
        QCOMPARE(QByteArray::fromBase64(m.passwordBase64), QByteArray("admin1234"));
        QVERIFY(!m.dhcp);
        QVERIFY(m.reservedZero);

        QByteArray dhcp = request;
        // The DHCP flag is a character near the end of the message, not a number. Byte 20 lies in
        // the zero gap between the command and the MAC.
        dhcp[138] = '1';
        dhcp[20] = 1;   // a reserved byte
        QVERIFY(TvtFamily::decode(dhcp).dhcp);
        QVERIFY(!TvtFamily::decode(dhcp).reservedZero);
    }

    void tvtAnswerBytes()
    {
        // The answer is as long as the request, 140 bytes, and keeps the MAC at byte 32. The
        // requester's address goes in at byte 12, high byte first, and the result at byte 18,
        // while the command stays low byte first.
        const QByteArray expected = hex("4d484544" "08000100" "03000000" "0a510001" "0000" "01") + zeros(13)
            + hex("0018ae100071") + zeros(102);
        QCOMPARE(TvtFamily::encodeAnswer(3, 0x0a510001u, 1, hex("0018ae100071")).toHex(), expected.toHex());
    }

    void glintRequestDecodes()
    {
        // Here each number is high byte first. User, password and MAC text take 32 bytes each, at
        // 12, 44 and 77; the one-byte mode at 76 puts everything after it at odd offsets, with the
        // IP address at 109. The ports are 32 bits wide: 0x2328 is 9000.
        const QByteArray packet = hex("00001002") + zeros(8) + QByteArray("user") + zeros(28) + QByteArray("pw")
            + zeros(30) + hex("01") + QByteArray("00:1C:2D:3E:4F:5A") + zeros(15)
            + hex("c0a80114" "ffffff00" "c0a80101" "00000050" "00002328");
        QCOMPARE(packet.size(), 129);
        const GlintSetIpFamily::Request r = GlintSetIpFamily::decode(packet);
        QCOMPARE(r.command, 0x1002u);
        QCOMPARE(r.user, QByteArray("user"));
        QCOMPARE(r.password, QByteArray("pw"));
        QCOMPARE(int(r.mode), 1);
        QCOMPARE(r.macText, QStringLiteral("00:1C:2D:3E:4F:5A"));
        QCOMPARE(r.ip, 0xc0a80114u);
        QCOMPARE(r.netmask, 0xffffff00u);
        QCOMPARE(r.gateway, 0xc0a80101u);
        QCOMPARE(r.httpPort, 80u);
        QCOMPARE(r.commandPort, 9000u);
        QVERIFY(r.reservedZero);
    }

    // The limits come from the message layout. The password travels as base64 in the 28 bytes from
    // 84 to the DNS servers at 112, which hold 21 characters; the 22 in the row below would need
    // 32 bytes.
    void siteKeys_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("problem");   // empty: the site loads
        // Left without its closing brace so that rows can add keys to it.
        const QByteArray tvt = R"({"family":"TVT","mac":"00:18:AE:10:00:71","ip":"10.81.6.1","http":{"port":80})";
        QTest::newRow("TVT") << tvt + "}" << QString();
        QTest::newRow("TVT refusing") << tvt + R"(,"addressCommand":"refuse"})" << QString();
        QTest::newRow("TVT with a result") << tvt + R"(,"ipsetResult":7})" << QString();
        // The result is a single byte in the answer, so 255 is the largest value that fits.
        QTest::newRow("TVT result beyond a byte") << tvt + R"(,"ipsetResult":256})" << "ipsetResult";
        // 140 is the size of a whole settings message, the one length this row shows a stray may
        // not have.
        QTest::newRow("TVT stray of a message's size") << tvt + R"(,"strayBeforeAnswer":140})" << "strayBeforeAnswer";
        QTest::newRow("TVT password too long for the message")
            << tvt + R"(,"account":{"user":"admin","password":"1234567890123456789012"}})" << "account.password";
        QTest::newRow("HITRON unknown behaviour")
            << QByteArray(R"({"family":"HITRON","mac":"00:1C:A8:51:00:01","ip":"10.81.5.1","addressCommand":"later"})")
            << "addressCommand";
        QTest::newRow("TRUEN silent")
            << QByteArray(R"({"family":"TRUEN","mac":"00:1C:A8:71:00:01","ip":"10.81.7.1","addressCommand":"silent"})")
            << QString();
        QTest::newRow("OMV refusing")
            << QByteArray(R"({"family":"OMV","mac":"00:1C:A8:61:00:01","ip":"10.81.4.1","addressCommand":"refuse"})")
            << QString();
    }
    // Each row gets its own directory and site, so nothing carries over. A refused entry must name
    // the offending key in its error.
    void siteKeys()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        Site site;
        QString error;
        const bool loaded = loadSite(dir, entry, site, &error);
        if (problem.isEmpty()) {
            QVERIFY2(loaded, qPrintable(error));
        } else {
            QVERIFY(!loaded);
            QVERIFY2(error.contains(problem), qPrintable(error));
        }
    }

    void standinScriptFollowsTheDevices()
    {
        QTemporaryDir dir;
        Site site;
        QString error;
        QVERIFY2(loadSite(dir,
                          R"({"family":"TVT","mac":"00:18:AE:10:00:71","ip":"10.81.6.1","http":{"port":8090},
                              "name":"Gate","account":{"user":"admin","password":"pw"}},
                             {"family":"QZ","mac":"00:1C:A8:30:00:01","ip":"10.81.2.1"})",
                          site, &error),
                 qPrintable(error));
        site.changeAddress(*site.devices().front(), QHostAddress(QStringLiteral("10.81.60.1")));
        const QJsonObject script = QJsonDocument::fromJson(TvtFamily::sdkScript(site)).object();
        const QJsonArray devices = script.value("devices").toArray();
        // The QZ camera is on the same site but must not appear in the script.
        QCOMPARE(devices.size(), 1);
        const QJsonObject tvt = devices.first().toObject();
        QCOMPARE(tvt.value("ip").toString(), QStringLiteral("10.81.60.1"));
        QCOMPARE(tvt.value("mac").toString(), QStringLiteral("00:18:AE:10:00:71"));
        QCOMPARE(tvt.value("kind").toInt(), 2);
        QCOMPARE(tvt.value("name").toString(), QStringLiteral("Gate"));
        // The entry gives no SDK port, so 6036 is a default; the HTTP port on the next line comes
        // from the entry.
        QCOMPARE(tvt.value("sdkPort").toInt(), 6036);
        QCOMPARE(tvt.value("httpPort").toInt(), 8090);
        QCOMPARE(tvt.value("account").toObject().value("password").toString(), QStringLiteral("pw"));
    }
};

QTEST_GUILESS_MAIN(TestDeviceSimAddress)
#include "tst_devicesim_address.moc"
