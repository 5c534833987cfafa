// The simulated cameras' still pictures and the encoder-protocol devices'
// JSON parameter interface: which device serves what, what the handlers
// answer and log, the site keys, and one device's server end to end on the
// loopback interface.

#include "RouteFixture.h"

#include "Device.h"
#include "EventLog.h"
#include "Family.h"
#include "Simulator.h"
#include "Site.h"
#include "families/PictureRoutes.h"
#include "families/StillImage.h"
#include "http/HttpMessage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace PictureRoutes;

namespace {

Device deviceOf(const QString &kind, const char *mac, const QJsonObject &fields = {})
{
    return route::device(kind, QLatin1String(mac), fields, QStringLiteral("10.81.3.1"));
}

HttpRequest requestFor(const QByteArray &method, const QByteArray &target, const HeaderList &headers = {},
                       const QByteArray &body = {})
{
    return route::request(method, target, headers, body);
}

// Decodes an answer's body as a client would, from the bytes alone. With no file name to go by,
// QImageReader finds the format in the content. Bytes that are no image give a null QImage, whose
// size then fails the caller's comparison.
QImage decoded(const QByteArray &bytes, QByteArray *format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

// JPEG is lossy, so a flat colour may come back slightly changed. Each channel may differ by up to
// 6: a red of 192 is matched by 186 to 198.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

// The same RN family takes two routes, and the MAC decides: this prefix gives the encoder's
// GetImage.cgi, while RN devices with the other prefix get video.cgi. refusalsAndModes() also
// compares with this exact value to choose the device's fields.
const QByteArray kEncoderMac = "00:0A:61:00:00:10";

// Sets two different accounts so the tests can tell which one a handler accepts: the encoder's CGI
// calls take cgiAccount, and the web account is refused there. The CGI password holds a quote and
// a semicolon, so it must be escaped in JSON and percent-encoded in a query.
QJsonObject encoderFields()
{
    return QJsonObject{{QStringLiteral("firmware"), QStringLiteral("4.1.0")},
                       {QStringLiteral("netmask"), QStringLiteral("255.255.0.0")},
                       {QStringLiteral("gateway"), QStringLiteral("10.81.0.254")},
                       {QStringLiteral("dns"), QStringLiteral("10.81.0.53")},
                       {QStringLiteral("account"), QJsonObject{{QStringLiteral("user"), QStringLiteral("admin")},
                                                               {QStringLiteral("password"), QStringLiteral("web-pass")}}},
                       {QStringLiteral("cgiAccount"), QJsonObject{{QStringLiteral("user"), QStringLiteral("cgi")},
                                                                  {QStringLiteral("password"), QStringLiteral("c\"g;i")}}}};
}

// Joins the parts as they are, without escaping, so the caller must pass the password as JSON text
// already. The uneven spacing is part of the expected bytes in passwordMaskedInTheBody_data().
QByteArray jsonBody(const QByteArray &user, const QByteArray &password, const QByteArray &name)
{
    return "{\"jsonData\": {\"username\":\"" + user + "\", \"password\":\"" + password
           + "\", \"file\":\"param\", \"data\":\"" + name + "\"}}";
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, so the two names must be kept in step.
class TestDeviceSimPictures : public QObject
{
    Q_OBJECT

private slots:
    void routeOfEachKind_data();
    void routeOfEachKind();
    void siteKeysOverrideTheDefaults();
    void pictureIsTheDevicesOwn_data();
    void pictureIsTheDevicesOwn();
    void refusalsAndModes_data();
    void refusalsAndModes();
    void jsonValues_data();
    void jsonValues();
    void passwordMaskedInTheBody_data();
    void passwordMaskedInTheBody();
    void siteChecks_data();
    void siteChecks();
    void servedEndToEnd();
    void silentDeviceHoldsTheConnection();
};

void TestDeviceSimPictures::routeOfEachKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("path"); // empty: no picture
    QTest::addColumn<bool>("bmp");
    QTest::addColumn<bool>("challenge");
    QTest::addColumn<bool>("referer");
    QTest::newRow("QZ") << "QZ" << QByteArray("00:1C:A8:30:00:01") << "/image2/jpeg" << false << false << false;
    QTest::newRow("RN") << "RN" << QByteArray("00:1C:A8:31:00:01") << "/cgi-bin/video.cgi" << false << true << true;
    // The lower-case MAC must still be recognised as an encoder's. Compared with the RN row above,
    // the path changes and the Referer is no longer required.
    QTest::newRow("RN encoder, lower-case MAC")
        << "RN" << QByteArray("00:0a:61:00:00:01") << "/cgi-bin/GetImage.cgi" << false << true << false;
    QTest::newRow("OMV") << "OMV" << QByteArray("00:1C:A8:61:00:01") << "/cgi-nopriv/bmp.cgi" << true << true << false;
    QTest::newRow("ETRO") << "ETRO" << QByteArray("00:1C:A8:91:00:01") << "/config/jpeg.cgi" << false << true << false;
    QTest::newRow("HITRON") << "HITRON" << QByteArray("00:1C:A8:51:00:01") << "/snapshot/1/snapshot.jpg" << false
                            << true << false;
    QTest::newRow("TVT") << "TVT" << QByteArray("00:18:AE:10:00:71") << "/GetSnapshot" << false << true << false;
    QTest::newRow("TRUEN") << "TRUEN" << QByteArray("00:1C:A8:71:00:01") << "/capture/ch0.jpg" << false << true
                           << false;
    // This MAC shares its first four bytes with the QZ row but gets no picture, so here the family
    // makes the difference.
    QTest::newRow("GLINT recorder") << "GLINT" << QByteArray("00:1C:A8:30:00:02") << QString() << false << false
                                    << false;
    QTest::newRow("storage") << "MOLT" << QByteArray("00:1C:A8:41:00:01") << QString() << false << false << false;
}

void TestDeviceSimPictures::routeOfEachKind()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, mac);
    QFETCH(QString, path);
    QFETCH(bool, bmp);
    QFETCH(bool, challenge);
    QFETCH(bool, referer);
    const Picture picture = pictureOf(deviceOf(kind, mac.constData()));
    QCOMPARE(picture.path, path);
    // A device without a picture has an empty method as well as an empty path. The remaining
    // fields are not compared for it, so its row's false values say nothing about them.
    QCOMPARE(picture.method, path.isEmpty() ? QByteArray() : QByteArray("GET"));
    if (path.isEmpty())
        return;
    QCOMPARE(picture.format == StillImage::Format::Bmp, bmp);
    QCOMPARE(picture.challenge, challenge);
    QCOMPARE(picture.requireReferer, referer);
}

void TestDeviceSimPictures::siteKeysOverrideTheDefaults()
{
    // The QZ row of routeOfEachKind_data() has no challenge by default, so the true expected below
    // shows that the site key was applied and not a default that happened to agree.
    const Device device = deviceOf(
        QStringLiteral("QZ"), "00:1C:A8:30:00:01",
        QJsonObject{{QStringLiteral("picture"),
                     QJsonObject{{QStringLiteral("width"), 640}, {QStringLiteral("height"), 360},
                                 {QStringLiteral("color"), QStringLiteral("#102030")},
                                 {QStringLiteral("mode"), QStringLiteral("silent")},
                                 {QStringLiteral("challenge"), true}}}});
    const Picture picture = pictureOf(device);
    QCOMPARE(picture.width, 640);
    QCOMPARE(picture.height, 360);
    QCOMPARE(picture.color, QColor(QStringLiteral("#102030")));
    QCOMPARE(picture.mode, Picture::Mode::Silent);
    QVERIFY(picture.challenge);
    // Without a colour each device still gets one of its own.
    QVERIFY(pictureOf(deviceOf(QStringLiteral("QZ"), "00:1C:A8:30:00:01")).color
            != pictureOf(deviceOf(QStringLiteral("QZ"), "00:1C:A8:30:00:03")).color);
}

void TestDeviceSimPictures::pictureIsTheDevicesOwn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("expectedFormat");
    QTest::addColumn<QSize>("size");
    // The site entry sets no width or height, so these sizes are the defaults: 320 by 240 for ETRO
    // and 176 by 144 for OMV.
    QTest::newRow("JPEG") << "ETRO" << QByteArray("jpeg") << QSize(320, 240);
    QTest::newRow("BMP, OMV's small size") << "OMV" << QByteArray("bmp") << QSize(176, 144);
}

void TestDeviceSimPictures::pictureIsTheDevicesOwn()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, expectedFormat);
    QFETCH(QSize, size);
    // Both rows use one MAC, so the different format and size come from the family. The colour is
    // fixed to have a known value to look for in the decoded picture.
    Device device = deviceOf(kind, "00:1C:A8:91:00:01",
                             QJsonObject{{QStringLiteral("picture"),
                                          QJsonObject{{QStringLiteral("color"), QStringLiteral("#c03020")}}}});
    const Picture picture = pictureOf(device);
    // servePicture() takes the encoded image as an argument, so the test encodes it first from the
    // same Picture that it then passes along.
    const QByteArray image = StillImage::encode(picture.width, picture.height, picture.color, picture.format);
    QJsonObject event;
    // No Referer is sent; neither ETRO nor OMV asks for one. The picture's challenge flag does not
    // matter in this direct call either: the request has no credentials and still gets 200.
    const HttpResponse response =
        servePicture(requestFor("GET", picture.path.toLatin1()), device, picture, image, &event);
    QCOMPARE(response.status, 200);
    QByteArray format;
    const QImage shown = decoded(response.body, &format);
    QCOMPARE(format, expectedFormat);
    QCOMPARE(shown.size(), size);
    // The picture is expected to show the site's colour at its centre, for example at pixel
    // 160,120 of the 320 by 240 JPEG. The comparison goes through near() because of the JPEG row.
    QVERIFY(near(shown.pixelColor(size.width() / 2, size.height() / 2), QColor(0xc0, 0x30, 0x20)));
    QCOMPARE(event.value("event").toString(), QStringLiteral("picture"));
    QCOMPARE(event.value("status").toInt(), 200);
    QCOMPARE(event.value("width").toInt(), size.width());
    QCOMPARE(event.value("format").toString(), QString::fromLatin1(expectedFormat));
}

void TestDeviceSimPictures::refusalsAndModes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QJsonObject>("pictureKeys");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<HeaderList>("headers");
    QTest::addColumn<int>("status"); // 0: never answered
    QTest::addColumn<bool>("saysUnauthorized");

    // Not an encoder's MAC, so these rows go through the Referer check and need no account in the
    // query.
    const QByteArray rn = "00:1C:A8:31:00:01";
    const HeaderList setupPage{{"Referer", "http://10.81.3.1/cgi-bin/admin/setup_main.cgi"}};
    QTest::newRow("RN with its setup page as Referer")
        << "RN" << rn << QJsonObject() << QByteArray("/cgi-bin/video.cgi") << setupPage << 200 << false;
    QTest::newRow("RN without a Referer")
        << "RN" << rn << QJsonObject() << QByteArray("/cgi-bin/video.cgi") << HeaderList() << 403 << false;
    QTest::newRow("RN with another page as Referer")
        << "RN" << rn << QJsonObject() << QByteArray("/cgi-bin/video.cgi")
        << HeaderList{{"Referer", "http://10.81.3.1:8080/cgi-bin/admin/setup_main.cgi"}} << 403 << false;
    // The same request as the row without a Referer, which gets 403. Only the site key differs,
    // and it turns the check off.
    QTest::newRow("RN that does not look at the Referer")
        << "RN" << rn << QJsonObject{{QStringLiteral("requireReferer"), false}} << QByteArray("/cgi-bin/video.cgi")
        << HeaderList() << 200 << false;
    // c%22g%3Bi decodes to c"g;i, the CGI password in encoderFields(). The password is sent twice,
    // in the target and again in the Digest uri, so the log check in refusalsAndModes() covers
    // both places.
    QTest::newRow("encoder with its CGI account in the query")
        << "RN" << kEncoderMac << QJsonObject() << QByteArray("/cgi-bin/GetImage.cgi?USER=cgi&PWD=c%22g%3Bi&InputNumber=1")
        << HeaderList{{"Authorization", "Digest username=\"admin\", realm=\"IP Camera\", nonce=\"n\", "
                                        "uri=\"/cgi-bin/GetImage.cgi?USER=cgi&PWD=c%22g%3Bi&InputNumber=1\", "
                                        "nc=00000001, qop=auth, response=\"r\""}}
        << 200 << false;
    // The web account is a real account of this device, yet it does not open the CGI. This 403
    // says "Unauthorized" in its body, unlike the 403 for a wrong Referer.
    QTest::newRow("encoder with the web account in the query")
        << "RN" << kEncoderMac << QJsonObject()
        << QByteArray("/cgi-bin/GetImage.cgi?USER=admin&PWD=web-pass&InputNumber=1") << HeaderList() << 403 << true;
    QTest::newRow("encoder without PWD")
        << "RN" << kEncoderMac << QJsonObject() << QByteArray("/cgi-bin/GetImage.cgi?USER=cgi&InputNumber=1")
        << HeaderList() << 403 << true;
    // The refusal is a 403 with "Unauthorized" in the body, not a 401, so a client that goes by
    // the status alone would miss the reason.
    QTest::newRow("unauthorized page")
        << "HITRON" << QByteArray("00:1C:A8:51:00:03") << QJsonObject{{QStringLiteral("mode"), QStringLiteral("unauthorized")}}
        << QByteArray("/snapshot/1/snapshot.jpg") << HeaderList() << 403 << true;
    // The query is there to show that the path is still matched with parameters behind it. Status
    // 0 stands for no answer, both in the response and in the event.
    QTest::newRow("silent")
        << "TRUEN" << QByteArray("00:1C:A8:71:00:04") << QJsonObject{{QStringLiteral("mode"), QStringLiteral("silent")}}
        << QByteArray("/capture/ch0.jpg?quality=60") << HeaderList() << 0 << false;
}

void TestDeviceSimPictures::refusalsAndModes()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, mac);
    QFETCH(QJsonObject, pictureKeys);
    QFETCH(QByteArray, target);
    QFETCH(HeaderList, headers);
    QFETCH(int, status);
    QFETCH(bool, saysUnauthorized);
    // The encoder needs its accounts to judge the query. The other devices get no fields beyond
    // the picture keys, because their rows do not depend on an account.
    QJsonObject fields = kind == QLatin1String("RN") && mac == kEncoderMac ? encoderFields() : QJsonObject();
    fields.insert(QStringLiteral("picture"), pictureKeys);
    Device device = deviceOf(kind, mac.constData(), fields);
    const Picture picture = pictureOf(device);
    QJsonObject event;
    // The handler passes the image through unread, so a short marker can stand in for a picture.
    // That makes it easy to see below whether a response carried the image.
    const HttpResponse response =
        servePicture(requestFor("GET", target, headers), device, picture, QByteArray("JPEGBYTES"), &event);
    QCOMPARE(response.status, status);
    // This and the next two checks hold in both directions: a refused request must not carry the
    // image, and an answered one must not be marked as withheld.
    QCOMPARE(response.withholdAnswer, status == 0);
    QCOMPARE(response.body.contains("Unauthorized"), saysUnauthorized);
    QCOMPARE(response.body == "JPEGBYTES", status == 200);
    QCOMPARE(event.value("status").toInt(), status);
    // The query's password never reaches the log, not even inside a Digest uri.
    const QByteArray logged = QJsonDocument(event).toJson();
    // Both passwords are looked for as the requests wrote them: c%22g is the start of the encoded
    // CGI password, and web-pass needs no encoding. The whole event is searched as JSON text, so
    // nested objects are covered too.
    QVERIFY2(!logged.contains("c%22g") && !logged.contains("web-pass"), logged.constData());
}

void TestDeviceSimPictures::jsonValues_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("overrides");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");

    const QByteArray target = "/cgi-bin/GetJsonValue.cgi?TYPE=json";
    const QByteArray password = "c\\\"g;i"; // the JSON text of c"g;i
    // The answer is a JSON string with its quotes, followed by CR LF. This value and the next
    // three come from the firmware, netmask, gateway and dns fields of encoderFields().
    QTest::newRow("firmware") << target << jsonBody("cgi", password, "All.General.FirmwareVersion.VALUE")
                              << QJsonObject() << 200 << QByteArray("\"4.1.0\"\r\n");
    QTest::newRow("netmask") << target << jsonBody("cgi", password, "All.Network._1.CurrentSubnetMask.VALUE")
                             << QJsonObject() << 200 << QByteArray("\"255.255.0.0\"\r\n");
    QTest::newRow("gateway") << target << jsonBody("cgi", password, "All.Network._1.CurrentDefaultGateway.VALUE")
                             << QJsonObject() << 200 << QByteArray("\"10.81.0.254\"\r\n");
    QTest::newRow("dns") << target << jsonBody("cgi", password, "All.Network._1.CurrentDefaultDns.VALUE")
                         << QJsonObject() << 200 << QByteArray("\"10.81.0.53\"\r\n");
    // The device's firmware field still says 4.1.0, so getting 1,2,3 shows that an entry in
    // jsonValues wins over the value taken from the fields.
    QTest::newRow("site override")
        << target << jsonBody("cgi", password, "All.General.FirmwareVersion.VALUE")
        << QJsonObject{{QStringLiteral("All.General.FirmwareVersion.VALUE"), QStringLiteral("1,2,3")}} << 200
        << QByteArray("\"1,2,3\"\r\n");
    // A wrong account gives 401 here, whereas the picture CGI answers 403 for the same mistake.
    QTest::newRow("web account in the body")
        << target << jsonBody("admin", "web-pass", "All.General.FirmwareVersion.VALUE") << QJsonObject() << 401
        << QByteArray();
    // The account is right, so the 404 is about the parameter name alone.
    QTest::newRow("unknown parameter") << target << jsonBody("cgi", password, "All.General.Nothing.VALUE")
                                       << QJsonObject() << 404 << QByteArray();
    QTest::newRow("not JSON") << target << QByteArray("jsonData=1") << QJsonObject() << 400 << QByteArray();
    // The body is the one that succeeds in the firmware row. The missing TYPE=json in the query is
    // enough for a 400.
    QTest::newRow("without TYPE=json")
        << QByteArray("/cgi-bin/GetJsonValue.cgi") << jsonBody("cgi", password, "All.General.FirmwareVersion.VALUE")
        << QJsonObject() << 400 << QByteArray();
}

void TestDeviceSimPictures::jsonValues()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, overrides);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QJsonObject fields = encoderFields();
    // The key is set in each row, mostly with an empty object. An empty object must leave the
    // values from the device's fields in force.
    fields.insert(QStringLiteral("jsonValues"), overrides);
    Device device = deviceOf(QStringLiteral("RN"), kEncoderMac.constData(), fields);
    QJsonObject event;
    // Both headers are sent because the handler copies them into the event, where they are
    // compared below.
    const HttpRequest request =
        requestFor("POST", target, {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, body);
    const HttpResponse response = serveJsonValue(request, device, &event);
    QCOMPARE(response.status, status);
    // A refused row leaves its answer column empty as a filler, so the body is compared only on
    // success.
    if (status == 200)
        QCOMPARE(response.body, answer);
    // The event is expected for refused requests as well, including the one whose body is not
    // JSON, so a failed call can still be found in the log.
    QCOMPARE(event.value("event").toString(), QStringLiteral("json-value"));
    QCOMPARE(event.value("contentType").toString(), QStringLiteral("application/json"));
    QCOMPARE(event.value("accept").toString(), QStringLiteral("application/json"));
    QCOMPARE(event.value("status").toInt(), status);
    QVERIFY(!QJsonDocument(event).toJson().contains("web-pass"));
    // In the body the password reads c\"g;i. Masking that took the escaped quote for the closing
    // one would leave g;i behind, and this check would catch it.
    QVERIFY(!event.value("body").toString().contains(QLatin1String("g;i")));
}

void TestDeviceSimPictures::passwordMaskedInTheBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("masked");
    // Only the value is replaced. The bytes around it must stay the same, so the log still shows
    // how the client spaced its body.
    QTest::newRow("spacing kept") << jsonBody("u", "p w", "X")
                                  << QByteArray(R"({"jsonData": {"username":"u", "password":"<set>", "file":"param", "data":"X"}})");
    // The backslash keeps the inner quote from ending the value, so all of a\"b is masked. The
    // spaces around the colon must be accepted and kept.
    QTest::newRow("escaped quote inside")
        << QByteArray(R"({"password" : "a\"b", "x":1})") << QByteArray(R"({"password" : "<set>", "x":1})");
    // An empty password stays empty instead of becoming <set>, so the log can tell the two cases
    // apart.
    QTest::newRow("empty password") << QByteArray(R"({"password":""})") << QByteArray(R"({"password":""})");
    QTest::newRow("no password") << QByteArray(R"({"user":"a"})") << QByteArray(R"({"user":"a"})");
    // Without a closing quote there is no telling where the password ends. The whole body is then
    // replaced by a fixed text, so that "sec" does not get through.
    QTest::newRow("unterminated password")
        << QByteArray(R"({"password":"sec)") << QByteArray("<body withheld: a password in it could not be masked>");
}

void TestDeviceSimPictures::passwordMaskedInTheBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, masked);
    QCOMPARE(maskedJsonBody(body), masked);
}

void TestDeviceSimPictures::siteChecks_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("problem"); // empty: the site loads
    // Holds the members that the entries share, with no comma at the end. Whatever follows must
    // therefore bring its own leading comma, as the rest argument of qz() does.
    const QByteArray head = R"("mac":"00:1C:A8:30:00:01","ip":"10.81.1.1")";
    auto qz = [&](const char *rest) { return "{\"family\":\"QZ\"," + head + rest + "}"; };
    QTest::newRow("picture keys") << qz(R"(,"picture":{"width":64,"height":48,"color":"#0a0b0c","mode":"unauthorized","challenge":true})")
                                  << QString();
    // QColor would understand "red", but the site file does not accept a colour by name. The
    // problem column holds the key that the error message must mention.
    QTest::newRow("colour by name") << qz(R"(,"picture":{"color":"red"})") << "picture.color";
    QTest::newRow("width 0") << qz(R"(,"picture":{"width":0})") << "picture.width";
    QTest::newRow("unknown mode") << qz(R"(,"picture":{"mode":"slow"})") << "picture.mode";
    QTest::newRow("challenge as text") << qz(R"(,"picture":{"challenge":"yes"})") << "picture.challenge";
    QTest::newRow("JSON value not a text") << qz(R"(,"jsonValues":{"All.General.FirmwareVersion.VALUE":1})")
                                           << "jsonValues";
    // The two TVT rows differ only in the http object: with it the site loads, without it the
    // error must name http.
    QTest::newRow("TVT with a web server")
        << QByteArray(R"({"family":"TVT",)" + head + R"(,"http":{"port":8090,"auth":"digest"}})") << QString();
    QTest::newRow("TVT without one") << QByteArray(R"({"family":"TVT",)" + head + "}") << "http";
}

void TestDeviceSimPictures::siteChecks()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"devices\":[" + entry + "]}");
    // Closed before load() opens the same path, so that the buffered text is in the file by then.
    file.close();
    // load() is handed the registry, so the families are registered first.
    FamilyRegistry registry;
    registerBuiltInFamilies(registry);
    Site site;
    QString error;
    const bool loaded = site.load(path, registry, &error);
    if (problem.isEmpty()) {
        QVERIFY2(loaded, qPrintable(error));
    } else {
        QVERIFY(!loaded);
        // Only the key's name has to appear in the message, so the wording around it can change
        // without breaking the test.
        QVERIFY2(error.contains(problem), qPrintable(error));
    }
}

// A TVT device's server on the loopback interface: the Digest challenge in
// front of its picture, and the picture behind it.
void TestDeviceSimPictures::servedEndToEnd()
{
    // Listening without a port number lets the system pick a free one. The number has to be read
    // before close(), and the probe must be closed so that the simulated device can listen on that
    // port.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    QTemporaryDir dir;
    const QString sitePath = dir.filePath(QStringLiteral("site.json"));
    QFile siteFile(sitePath);
    QVERIFY(siteFile.open(QIODevice::WriteOnly));
    // %1 becomes the port found above. The account and the digest setting are what the exchanges
    // below log in against, and the picture's size and colour are checked at the end.
    siteFile.write(QStringLiteral(R"({"devices":[
        {"family":"TVT","mac":"00:18:AE:10:00:71","ip":"127.0.0.1","http":{"port":%1,"auth":"digest"},
         "account":{"user":"admin","password":"pw"},"picture":{"width":100,"height":50,"color":"#2040c0"}}]})")
                       .arg(port)
                       .toUtf8());
    siteFile.close();

    FamilyRegistry registry;
    registerBuiltInFamilies(registry);
    Site site;
    QString error;
    QVERIFY2(site.load(sitePath, registry, &error), qPrintable(error));
    EventLog log;
    QVERIFY(log.open(dir.filePath(QStringLiteral("log.jsonl")), &error));
    // Declared after the registry, the site and the log, so it is destroyed before them, also when
    // a failed check returns early from the test.
    Simulator simulator(registry, site, log);
    QVERIFY2(simulator.start(&error), qPrintable(error));

    // Sends one request on a connection of its own and collects the answer until the server closes
    // or waitMs runs out. qWait() keeps this thread's event loop running between reads, which a
    // server living in the same thread needs in order to answer. The last readAll() picks up bytes
    // that arrived together with the close.
    const auto exchange = [port](const QByteArray &request, int waitMs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(2000))
            return QByteArray("no connection");
        socket.write(request);
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
            QTest::qWait(20);
            answer += socket.readAll();
        }
        return answer + socket.readAll();
    };

    // Sent without credentials to get the challenge, whose nonce the second request must use.
    const QByteArray challenged = exchange("GET /GetSnapshot HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 2000);
    QVERIFY2(challenged.startsWith("HTTP/1.1 401"), challenged.constData());
    // nonce=" is 7 characters long, so at points to the first character of the value. If the text
    // is found at offset 100, the value starts at 107 and runs up to the next quote.
    const int at = challenged.indexOf("nonce=\"") + 7;
    const QByteArray nonce = challenged.mid(at, challenged.indexOf('"', at) - at);
    QVERIFY(!nonce.isEmpty());
    const auto md5 = [](const QByteArray &text) {
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    };
    // The realm in this hash must be the one the server uses, here "IP Camera". With a different
    // realm the hashes would not match and the second request would be refused.
    const QByteArray ha1 = md5("admin:IP Camera:pw");
    const QByteArray ha2 = md5("GET:/GetSnapshot");
    // The count 00000001, the cnonce abc and the qop auth go into the hash and are repeated in the
    // header below. Change them in both places or the server computes a different response.
    const QByteArray response = md5(ha1 + ':' + nonce + ":00000001:abc:auth:" + ha2);
    // A new connection is opened for this request, so the nonce has to remain valid beyond the
    // connection it was issued on.
    const QByteArray answered = exchange(
        "GET /GetSnapshot HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Digest username=\"admin\", realm=\"IP Camera\", nonce=\""
            + nonce + "\", uri=\"/GetSnapshot\", cnonce=\"abc\", nc=00000001, qop=auth, response=\"" + response
            + "\"\r\n\r\n",
        2000);
    // The message is cut to 200 bytes because the answer carries a binary picture after its
    // headers.
    QVERIFY2(answered.startsWith("HTTP/1.1 200"), answered.left(200).constData());
    // The body starts after the empty line that ends the headers; the 4 skips its CR LF CR LF.
    const QImage picture = decoded(answered.mid(answered.indexOf("\r\n\r\n") + 4));
    QCOMPARE(picture.size(), QSize(100, 50));
    QVERIFY(near(picture.pixelColor(50, 25), QColor(0x20, 0x40, 0xc0)));

    // The simulator is stopped and the log closed before the file is read, so that no event is
    // still on its way into it.
    simulator.stop();
    log.close();
    QFile logFile(dir.filePath(QStringLiteral("log.jsonl")));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    QList<QJsonObject> pictures;
    // The log has one JSON object per line. The empty piece after the last line break parses to an
    // empty object, has no event name, and so is passed over.
    for (const QByteArray &line : logFile.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value("event").toString() == QLatin1String("picture"))
            pictures << event;
    }
    // The challenged request never reached the picture handler.
    QCOMPARE(pictures.size(), 1);
    // The one logged picture must be the second request's: the first carried no Authorization
    // header from which a scheme, user or uri could have been taken.
    QCOMPARE(pictures.at(0).value("authScheme").toString(), QStringLiteral("Digest"));
    QCOMPARE(pictures.at(0).value("authUser").toString(), QStringLiteral("admin"));
    QCOMPARE(pictures.at(0).value("digest").toObject().value("uri").toString(), QStringLiteral("/GetSnapshot"));
}

// A silent device reads the request and holds the connection without a word.
void TestDeviceSimPictures::silentDeviceHoldsTheConnection()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QTemporaryDir dir;
    const QString sitePath = dir.filePath(QStringLiteral("site.json"));
    QFile siteFile(sitePath);
    QVERIFY(siteFile.open(QIODevice::WriteOnly));
    // This entry has no auth setting and no account, and the request below carries no credentials.
    // The test expects no bytes at all, so a 401 challenge would fail it just as a picture would.
    siteFile.write(QStringLiteral(R"({"devices":[{"family":"TVT","mac":"00:18:AE:10:00:72","ip":"127.0.0.1",
        "http":{"port":%1},"picture":{"mode":"silent"}}]})")
                       .arg(port)
                       .toUtf8());
    siteFile.close();
    FamilyRegistry registry;
    registerBuiltInFamilies(registry);
    Site site;
    QString error;
    QVERIFY2(site.load(sitePath, registry, &error), qPrintable(error));
    EventLog log;
    QVERIFY(log.open(dir.filePath(QStringLiteral("log.jsonl")), &error));
    Simulator simulator(registry, site, log);
    QVERIFY2(simulator.start(&error), qPrintable(error));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(2000));
    socket.write("GET /GetSnapshot HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Long enough for any answer to have come; far below the idle limit.
    QTest::qWait(1000);
    // Both checks are needed: a closed connection would also have no bytes waiting, and an open
    // one could already hold an answer. The qWait() above lets the socket take in either change
    // first.
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(socket.bytesAvailable(), qint64(0));
    // It lets go once the client has been quiet past the idle limit.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() != QAbstractSocket::ConnectedState, 8000);
    // Closing must be as quiet as waiting, so no late answer or error page may arrive with the
    // disconnect.
    QCOMPARE(socket.readAll(), QByteArray());
    simulator.stop();
}

QTEST_GUILESS_MAIN(TestDeviceSimPictures)
#include "tst_devicesim_pictures.moc"
