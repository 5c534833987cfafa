#include "devicelist/DeviceRows.h"
#include "net/DeviceUrl.h"
#include "devicelist/EncoderDetails.h"
#include "devicelist/ThumbnailRequests.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDataStream>
#include <QtTest>

using namespace ThumbnailRequests;
using Account = AppSettings::Account;

namespace {

camInfo device(const QString &type, const QString &mac, const QString &httpPort, const QString &webPort,
               const QString &model = QString(), const QString &ip = QStringLiteral("192.0.2.10"))
{
    camInfo info;
    info.type = type;
    info.mac = mac;
    info.ip = ip;
    info.httpPort = httpPort;
    info.webPort = webPort;
    info.model = model;
    return info;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A BMP header that declares width x height, with only a few pixel bytes
// behind it.
QByteArray bmpDeclaring(qint32 width, qint32 height)
{
    QByteArray bmp;
    QDataStream out(&bmp, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + 16) << quint32(0) << quint32(54);          // file size, reserved, pixel offset
    out << quint32(40) << qint32(width) << qint32(height);         // info header size, dimensions
    out << quint16(1) << quint16(24) << quint32(0) << quint32(16); // planes, depth, no compression, data size
    out << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    out.writeRawData("0123456789abcdef", 16);
    return bmp;
}

} // namespace

// The per-family request texts and the reply rules, without a network.
// (The same requests on the wire, with authentication, are in tst_thumbnails.)
class TestThumbnailRequests : public QObject
{
    Q_OBJECT

private slots:
    void pictureRequestPerFamily_data()
    {
        QTest::addColumn<camInfo>("info");
        QTest::addColumn<QString>("url");      // without user-info
        QTest::addColumn<bool>("withAccount"); // common account in the user-info part
        QTest::addColumn<QByteArray>("referer");

        const QString mac = QStringLiteral("00:1C:A8:00:00:01");
        QTest::newRow("QZ: http port, no account")
            << device("QZ", mac, "8080", "81") << "http://192.0.2.10:8080/image2/jpeg" << false << QByteArray();
        QTest::newRow("RN: http port, Referer")
            << device("RN", mac, "8080", "81") << "http://192.0.2.10:8080/cgi-bin/video.cgi" << true
            << QByteArray("http://192.0.2.10/cgi-bin/admin/setup_main.cgi");
        QTest::newRow("RN encoder: web port, default account in the query")
            << device("RN", "00:0A:61:12:34:56", "8080", "81")
            << "http://192.0.2.10:81/cgi-bin/GetImage.cgi?USER=admin&PWD=admin1234&InputNumber=1" << true
            << QByteArray();
        QTest::newRow("RN encoder, MAC in lower case")
            << device("RN", "00:0a:61:12:34:56", "8080", "81")
            << "http://192.0.2.10:81/cgi-bin/GetImage.cgi?USER=admin&PWD=admin1234&InputNumber=1" << true
            << QByteArray();
        QTest::newRow("RN: block inside the MAC is not an encoder picture")
            << device("RN", "11:00:0A:61:22:33", "8080", "81") << "http://192.0.2.10:8080/cgi-bin/video.cgi" << true
            << QByteArray("http://192.0.2.10/cgi-bin/admin/setup_main.cgi");
        QTest::newRow("OMV")
            << device("OMV", mac, "8080", "81") << "http://192.0.2.10:8080/cgi-nopriv/bmp.cgi?type=rgb&single&size=small"
            << true << QByteArray();
        QTest::newRow("ETRO: never a port") << device("ETRO", mac, "8080", "81") << "http://192.0.2.10/config/jpeg.cgi"
                                            << true << QByteArray();
        QTest::newRow("HITRON") << device("HITRON", mac, "8443", "81", "HT-2000")
                                << "http://192.0.2.10:8443/snapshot/1/snapshot.jpg" << true << QByteArray();
        QTest::newRow("TVT") << device("TVT", mac, "8080", "81") << "http://192.0.2.10:8080/GetSnapshot" << true
                             << QByteArray();
        QTest::newRow("empty port: the scheme's default")
            << device("TVT", mac, "", "") << "http://192.0.2.10/GetSnapshot" << true << QByteArray();
    }
    void pictureRequestPerFamily()
    {
        QFETCH(camInfo, info);
        QFETCH(QString, url);
        QFETCH(bool, withAccount);
        QFETCH(QByteArray, referer);

        const PictureRequest request =
            pictureRequest(info, { "viewer", "pa:ss@w#rd%/" }, { "admin", "admin1234" });
        QCOMPARE(request.route, PictureRequest::ImageManager);
        const QUrl sent = request.request.url();
        QCOMPARE(sent.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded), url);
        QCOMPARE(sent.host(), info.ip); // stays on the device, whatever the password holds
        QCOMPARE(sent.userName(), withAccount ? QStringLiteral("viewer") : QString());
        QCOMPARE(sent.password(QUrl::FullyDecoded), withAccount ? QStringLiteral("pa:ss@w#rd%/") : QString());
        QCOMPARE(request.request.rawHeader("Referer"), referer);
        QCOMPARE(request.request.rawHeaderList().size(), referer.isEmpty() ? 0 : 1);
    }

    void ordinaryPasswordKeepsTheUrlText()
    {
        // The cameras see the same user-info as a hand-built URL would give them.
        const PictureRequest request =
            pictureRequest(device("TVT", "00:1C:A8:00:00:01", "80", "80"), { "admin", "Abc123" }, {});
        QCOMPARE(request.request.url().toString(QUrl::FullyEncoded),
                 QStringLiteral("http://admin:Abc123@192.0.2.10:80/GetSnapshot"));
    }

    void encoderPictureQueryKeepsEachValueWhole()
    {
        const PictureRequest request = pictureRequest(device("RN", "00:0A:61:12:34:56", "80", "8081"),
                                                      { "viewer", "pw" }, { "ad&min", "p=w#1+% x" });
        const QUrl url = request.request.url();
        QCOMPARE(url.query(QUrl::FullyEncoded),
                 QStringLiteral("USER=ad%26min&PWD=p%3Dw%231%2B%25%20x&InputNumber=1"));
        QCOMPARE(url.fragment(), QString());
    }

    void truenGoesThroughTheDigestExchange()
    {
        const PictureRequest request =
            pictureRequest(device("TRUEN", "00:1C:A8:00:00:01", "8080", "81"), { "viewer", "pw" }, {});
        QCOMPARE(request.route, PictureRequest::TruenDigest);
        QCOMPARE(request.request.url().toString(QUrl::FullyEncoded),
                 QStringLiteral("http://192.0.2.10:8080/capture/ch0.jpg?quality=60"));
        QVERIFY(request.request.rawHeaderList().isEmpty()); // no credentials on the first request
    }

    void noPictureRequest_data()
    {
        QTest::addColumn<camInfo>("info");
        const QString mac = QStringLiteral("00:1C:A8:00:00:01");
        QTest::newRow("HITRON recorder shows a logo") << device("HITRON", mac, "80", "80", "QZ-TRK16E-4");
        for (const char *family : { "GLINT", "MOLT", "MINI", "iSCSI", "OSTREL", "ONVIF", "TONMIND", "" })
            QTest::newRow(family) << device(family, mac, "80", "80");

        // Discovery data that must not become part of a URL.
        const struct
        {
            const char *name;
            const char *ip;
            const char *port;
        } unfit[] = {
            { "port with a host in it", "192.0.2.10", "80@198.51.100.7" },
            { "port with a path", "192.0.2.10", "80/x" },
            { "port with letters", "192.0.2.10", "8O" },
            { "port 0", "192.0.2.10", "0" },
            { "port past 65535", "192.0.2.10", "65536" },
            { "negative port", "192.0.2.10", "-1" },
            { "port with a blank", "192.0.2.10", " 80" },
            { "address with a port", "192.0.2.10:81", "80" },
            { "address with a path", "192.0.2.10/x", "80" },
            { "address with user-info", "a@192.0.2.10", "80" },
            { "host name", "camera.example", "80" },
            { "leading zero", "192.0.2.010", "80" },
            { "octet past 255", "192.0.2.256", "80" },
            { "empty address", "", "80" },
        };
        for (const auto &row : unfit) {
            for (const char *family : { "QZ", "RN", "TRUEN" }) {
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(family, row.name)))
                    << device(family, mac, row.port, row.port, QString(), row.ip);
            }
            QTest::newRow(qPrintable(QStringLiteral("RN encoder: %1").arg(row.name)))
                << device("RN", "00:0A:61:00:00:01", row.port, row.port, QString(), row.ip);
        }
        QTest::newRow("ETRO: address with a port") << device("ETRO", mac, "80", "80", QString(), "192.0.2.10:81");
    }
    void noPictureRequest()
    {
        QFETCH(camInfo, info);
        const PictureRequest request = pictureRequest(info, { "viewer", "pw" }, { "admin", "admin1234" });
        QCOMPARE(request.route, PictureRequest::NoRequest);
        // The same data keeps the detail requests away too.
        if (info.mac.startsWith(QLatin1String("00:0A:61:")))
            QVERIFY(EncoderDetails::requestsFor(info, { "admin", "admin1234" }).isEmpty());
    }

    void truenRetryAccount_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expectedUser");
        QTest::addColumn<QString>("expectedPassword");
        QTest::newRow("complete common account") << "viewer" << "pw" << "viewer" << "pw";
        QTest::newRow("no common password") << "viewer" << "" << "truen-admin" << "truen-pw";
        QTest::newRow("no common user") << "" << "pw" << "truen-admin" << "truen-pw";
    }
    void truenRetryAccount()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        const Account account = ThumbnailRequests::truenRetryAccount({ user, password }, { "truen-admin", "truen-pw" });
        QTEST(account.user, "expectedUser");
        QTEST(account.password, "expectedPassword");
    }

    // ---- replies ------------------------------------------------------------------------

    void pictureOutcome_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");

        QImage wide(400, 100, QImage::Format_RGB32);
        wide.fill(Qt::darkGreen);
        QImage tall(100, 400, QImage::Format_RGB32);
        tall.fill(Qt::darkBlue);
        QImage exact(372, 244, QImage::Format_RGB32);
        exact.fill(Qt::red);
        QImage small(40, 30, QImage::Format_RGB32);
        small.fill(Qt::gray);

        QTest::newRow("wide JPEG") << encoded(wide, "JPEG") << int(PictureOutcome::Picture) << QSize(186, 46);
        QTest::newRow("tall BMP") << encoded(tall, "BMP") << int(PictureOutcome::Picture) << QSize(30, 122);
        QTest::newRow("same aspect PNG") << encoded(exact, "PNG") << int(PictureOutcome::Picture) << QSize(186, 122);
        QTest::newRow("small picture grows to fit") << encoded(small, "JPEG") << int(PictureOutcome::Picture)
                                                    << QSize(162, 122);
        QTest::newRow("no image") << QByteArray("<html>Not Found</html>") << int(PictureOutcome::Picture) << QSize();
        QTest::newRow("declares 20000 x 20000") << bmpDeclaring(20000, 20000) << int(PictureOutcome::Picture)
                                                << QSize();
        QTest::newRow("truncated JPEG") << encoded(wide, "JPEG").left(40) << int(PictureOutcome::Picture) << QSize();
        QTest::newRow("refusal page") << QByteArray("<html><body>401 Unauthorized</body></html>")
                                      << int(PictureOutcome::LoginFailed) << QSize();
        QTest::newRow("lower-case refusal is a picture") << QByteArray("unauthorized")
                                                         << int(PictureOutcome::Picture) << QSize();
        QTest::newRow("empty body") << QByteArray() << int(PictureOutcome::Nothing) << QSize();
    }
    void pictureOutcome()
    {
        QFETCH(QByteArray, body);
        QFETCH(QSize, size);
        const PictureOutcome outcome = ThumbnailRequests::pictureOutcome(body, 186, 122);
        QTEST(int(outcome.kind), "kind");
        QCOMPARE(outcome.picture.isNull(), !size.isValid());
        if (size.isValid())
            QCOMPARE(outcome.picture.size(), size);
    }

    // ---- encoder-protocol details --------------------------------------------------------

    void detailRequests()
    {
        camInfo info = device("RN", "00:0A:61:12:34:56", "8080", "81");
        const QList<EncoderDetails::Request> requests = EncoderDetails::requestsFor(info, { "admin", "admin1234" });
        QCOMPARE(requests.size(), 4);
        const QStringList names = { "All.General.FirmwareVersion.VALUE", "All.Network._1.CurrentSubnetMask.VALUE",
                                    "All.Network._1.CurrentDefaultGateway.VALUE",
                                    "All.Network._1.CurrentDefaultDns.VALUE" };
        const QList<int> columns = { DeviceRows::ColVersion, DeviceRows::ColNetmask, DeviceRows::ColGateway, -1 };
        for (int i = 0; i < 4; ++i) {
            const EncoderDetails::Request &request = requests.at(i);
            QCOMPARE(request.request.url().toString(QUrl::FullyEncoded),
                     QStringLiteral("http://192.0.2.10:81/cgi-bin/GetJsonValue.cgi?TYPE=json"));
            QCOMPARE(request.request.rawHeader("Content-Type"), QByteArray("application/json"));
            QCOMPARE(request.request.rawHeader("Accept"), QByteArray("application/json"));
            QCOMPARE(request.body, "{\"jsonData\": {\"username\":\"admin\", \"password\":\"admin1234\", "
                                   "\"file\":\"param\", \"data\":\""
                                       + names.at(i).toUtf8() + "\"}}");
            QCOMPARE(EncoderDetails::tableColumn(request.detail), columns.at(i));
        }
    }

    void detailDevices_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("asked");
        QTest::newRow("block at the start") << "00:0A:61:12:34:56" << true;
        QTest::newRow("block inside") << "11:00:0A:61:22:33" << true;
        QTest::newRow("block in lower case") << "00:0a:61:12:34:56" << false;
        QTest::newRow("other RN") << "00:1C:A8:12:34:56" << false;
    }
    void detailDevices()
    {
        QFETCH(QString, mac);
        QFETCH(bool, asked);
        QCOMPARE(EncoderDetails::requestsFor(device("RN", mac, "80", "80"), { "admin", "pw" }).size(), asked ? 4 : 0);
    }

    void detailBodyEscapesTheAccount_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("quote and backslash") << "ad\"min" << "p\\w" << QByteArray("\"ad\\\"min\", \"password\":\"p\\\\w\"");
        QTest::newRow("control characters") << "a\tb" << "x\ny" << QByteArray("\"a\\tb\", \"password\":\"x\\ny\"");
        QTest::newRow("braces and commas stay text") << "a}, {b" << "c\":1" << QByteArray("\"a}, {b\", \"password\":\"c\\\":1\"");
    }
    void detailBodyEscapesTheAccount()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, escaped);
        const QByteArray body = EncoderDetails::requestBody({ user, password }, EncoderDetails::Dns);
        QCOMPARE(body, "{\"jsonData\": {\"username\":" + escaped
                           + ", \"file\":\"param\", \"data\":\"All.Network._1.CurrentDefaultDns.VALUE\"}}");
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject data = document.object().value("jsonData").toObject();
        QCOMPARE(data.keys().size(), 4);
        QCOMPARE(data.value("username").toString(), user);
        QCOMPARE(data.value("password").toString(), password);
    }

    void detailValue_data()
    {
        QTest::addColumn<int>("detail");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("value");
        QTest::newRow("version: quotes, CR LF and commas go") << int(EncoderDetails::FirmwareVersion)
                                                              << QByteArray("\"1,2,3\"\r\n") << "123";
        QTest::newRow("netmask keeps its commas") << int(EncoderDetails::SubnetMask)
                                                  << QByteArray("\"255,255\"\r\n") << "255,255";
        QTest::newRow("up to the first NUL") << int(EncoderDetails::Gateway)
                                             << QByteArray("\"10.0.0.1\"\r\n\0junk", 17) << "10.0.0.1";
        QTest::newRow("lone line feed stays") << int(EncoderDetails::Dns) << QByteArray("8.8.8.8\n") << "8.8.8.8\n";
        QTest::newRow("empty") << int(EncoderDetails::Dns) << QByteArray() << "";
    }
    void detailValue()
    {
        QFETCH(int, detail);
        QFETCH(QByteArray, body);
        QTEST(EncoderDetails::valueFromBody(EncoderDetails::Detail(detail), body), "value");
    }
};

QTEST_MAIN(TestThumbnailRequests)
#include "tst_thumbnails_requests.moc"
