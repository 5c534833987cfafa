// The firmware upload requests exactly as they leave the program: each form
// posted to a server on 127.0.0.1 and compared byte for byte, headers in
// order. And the checks that keep a device's data out of the URL.

#include "protocol/FirmwareUpload.h"

#include "LoopbackHttpServer.h"

#include <QBuffer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

namespace {

// Posts the firmware forms to a loopback server and compares what arrives with literal
// expectations, while the slots without a server look at request objects, URLs and answer texts
// directly. An upload slot starts its server first, because the port goes into the URL, Origin and
// Referer; it then builds request and form, hands both to postAndCapture and compares the captured
// request. The image holds a zero byte, line breaks and a line that starts like a boundary, so a
// form that treated it as text or escaped it would fail the body comparison.
const char kImageBytes[] = "IMAGE\x00\x01\x02\r\n--not-a-boundary\r\n";
// The size is taken from the array because a constructor that looks for the end would stop at the
// zero after IMAGE. Of the 29 bytes in the array the last is the literal's own terminator, which
// leaves 28.
const QByteArray kImage = QByteArray(kImageBytes, sizeof kImageBytes - 1);

// The headers the program set itself, in the order they were sent (the
// network layer adds Host, Content-Length and a few more of its own).
QList<QByteArray> sentHeaderNames(const loopback::Request &request, const QList<QByteArray> &ours)
{
    // The outer loop follows the order of arrival and the result uses the caller's spelling, so
    // comparing it with the caller's list checks order and presence but not letter case. A header
    // sent twice is listed twice and fails the comparison too.
    QList<QByteArray> names;
    for (const auto &header : request.headers) {
        for (const QByteArray &name : ours) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                names << name;
        }
    }
    return names;
}

// Sends the form and waits in a local event loop for up to ten seconds. The wait's result is not
// passed on: if no request arrived, value(0) gives a default-made one and the caller's comparisons
// fail. The file behind the form must stay open until this returns, since the upload reads it
// meanwhile.
loopback::Request postAndCapture(const QNetworkRequest &request, QHttpMultiPart *form, loopback::Server &server)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.post(request, form);
    // The manager does not take ownership of a multipart form. As a child of the reply it lives
    // through the upload and is deleted with the reply.
    form->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    reply->deleteLater();
    return server.requests().value(0);
}

} // namespace

// A slot that needs a server makes its own, so the first captured request is the one that slot
// sent.
class TestFirmwareRequests : public QObject
{
    Q_OBJECT

private slots:
    void basicAuthorization()
    {
        QCOMPARE(FirmwareUpload::basicAuthorization("admin", "pa:ss"), QByteArray("Basic YWRtaW46cGE6c3M="));
        // Even with an empty password the colon stays: "admin:" is six bytes, which makes eight
        // Base64 characters without padding.
        QCOMPARE(FirmwareUpload::basicAuthorization("admin", ""), QByteArray("Basic YWRtaW46"));
    }

    void fileNameCannotLeaveItsParameter()
    {
        QCOMPARE(FirmwareUpload::formFileName(QStringLiteral("kernel_v1.rom")), QStringLiteral("kernel_v1.rom"));
        // An unescaped quote would end the filename parameter and let the rest of the name pass as
        // a second name parameter. In the next case a raw line break would start a new header line
        // in the part.
        QCOMPARE(FirmwareUpload::formFileName(QStringLiteral("a\"; name=\"x.rom")),
                 QStringLiteral("a%22; name=%22x.rom"));
        QCOMPARE(FirmwareUpload::formFileName(QStringLiteral("a\r\nX-Injected: 1.rom")),
                 QStringLiteral("a%0D%0AX-Injected: 1.rom"));
    }

    void unusableAddressesGiveNoUrl_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::newRow("host name") << "camera.example.org" << "80";
        QTest::newRow("address with a path") << "10.0.0.5/evil" << "80";
        QTest::newRow("port with a host") << "10.0.0.5" << "80@example.org";
        QTest::newRow("port 0") << "10.0.0.5" << "0";
        // This check is stricter than FieldCodec's parseIpv4, whose test accepts leading zeros, so
        // one cannot stand in for the other.
        QTest::newRow("leading zero") << "10.0.0.05" << "80";
    }
    void unusableAddressesGiveNoUrl()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        // A refusal shows only as an invalid URL inside an otherwise ordinary request object, so a
        // caller has to test url().isValid() before it sends.
        QVERIFY(!QzFirmwareUpload::request(ip, port, QzFirmwareUpload::Image::Kernel, "admin", "pw").url().isValid());
        QVERIFY(!QzFirmwareUpload::rebootRequest(ip, port, "admin", "pw").url().isValid());
        QVERIFY(!OmvFirmwareUpload::pageRequest(ip, port).url().isValid());
        QVERIFY(!OmvFirmwareUpload::request(ip, port, "admin", "pw").url().isValid());
        QVERIFY(!OmvFirmwareUpload::rebootToVersionRequest(ip, port).url().isValid());
        QVERIFY(!OmvFirmwareUpload::modelChangedRebootRequest(ip, port).url().isValid());
    }

    void urlsOfEachRequest()
    {
        using namespace QzFirmwareUpload;
        QCOMPARE(request("10.0.0.5", "8080", Image::Kernel, "a", "b").url().toString(),
                 QStringLiteral("http://10.0.0.5:8080/cgi-bin/kernelupgrade.cgi"));
        // The kind of image chooses the CGI path; the address and port are used alike for both
        // kinds.
        QCOMPARE(request("10.0.0.5", "8080", Image::Server, "a", "b").url().toString(),
                 QStringLiteral("http://10.0.0.5:8080/cgi-bin/serverupgrade.cgi"));
        QCOMPARE(rebootRequest("10.0.0.5", "8080", "a", "b").url().toString(),
                 QStringLiteral("http://10.0.0.5:8080/cgi-bin/system.cgi"));
        // OMV cameras announce no web port: the default one is meant.
        QCOMPARE(OmvFirmwareUpload::pageRequest("10.0.0.6", "").url().toString(),
                 QStringLiteral("http://10.0.0.6/priv/cam.html"));
        QCOMPARE(OmvFirmwareUpload::request("10.0.0.6", "", "a", "b").url().toString(),
                 QStringLiteral("http://10.0.0.6/cgi-bin/code_update.cgi"));
        QCOMPARE(OmvFirmwareUpload::rebootToVersionRequest("10.0.0.6", "").url().toString(),
                 QStringLiteral("http://10.0.0.6/cgi-bin/reboot_to_vers.cgi"));
        QCOMPARE(OmvFirmwareUpload::modelChangedRebootRequest("10.0.0.6", "").url().toString(),
                 QStringLiteral("http://10.0.0.6/cgi-bin/reboot.cgi"));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("upgradeComplete");
        QTest::addColumn<bool>("modelChanged");
        QTest::newRow("capitals") << QByteArray("<b>UPGRADE COMPLETE</b>") << true << false;
        QTest::newRow("mixed") << QByteArray("Upgrade Complete.") << true << false;
        QTest::newRow("empty") << QByteArray() << false << false;
        // The first word alone is not enough: the phrase has to be there, in whatever letter case,
        // as the rows above show.
        QTest::newRow("failed") << QByteArray("Upgrade failed") << false << false;
        QTest::newRow("model changed") << QByteArray("MODEL Changed, rebooting") << false << true;
    }
    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, upgradeComplete);
        QFETCH(bool, modelChanged);
        // Both functions see each body, so a row also proves that one answer is not taken for the
        // other.
        QCOMPARE(QzFirmwareUpload::isUpgradeComplete(body), upgradeComplete);
        QCOMPARE(OmvFirmwareUpload::isModelChanged(body), modelChanged);
    }

    void qzServerUpload()
    {
        loopback::Server server;
        QVERIFY(server.listen());
        QBuffer file;
        file.setData(kImage);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // server.port() has a usable value only once listen() has succeeded, hence the check
        // before the request is built.
        const QNetworkRequest request = QzFirmwareUpload::request(
            "127.0.0.1", server.port(), QzFirmwareUpload::Image::Server, QStringLiteral("admin"), QStringLiteral("pw"));
        const loopback::Request sent = postAndCapture(
            request, QzFirmwareUpload::form(QzFirmwareUpload::Image::Server, &file, "server_v2.0.5.rom"), server);

        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/cgi-bin/serverupgrade.cgi"));
        // This one list is both the filter and the expected order; headers that the network layer
        // adds are not in it and so do not disturb the comparison.
        const QList<QByteArray> ours = { "Authorization", "Accept", "Cache-Control", "DNT", "Origin", "Referer",
                                         "Accept-Encoding", "Accept-Language", "Content-Type" };
        QCOMPARE(sentHeaderNames(sent, ours), ours);
        QCOMPARE(sent.header("Authorization"), QByteArray("Basic YWRtaW46cHc="));
        QCOMPARE(sent.header("Accept"),
                 QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"));
        QCOMPARE(sent.header("Cache-Control"), QByteArray("max-age=0"));
        QCOMPARE(sent.header("DNT"), QByteArray("1"));
        QCOMPARE(sent.header("Origin"), "http://127.0.0.1:" + server.port().toLatin1());
        QCOMPARE(sent.header("Referer"), "http://127.0.0.1:" + server.port().toLatin1() + "/firmware.html?submenuid=4_1");
        QCOMPARE(sent.header("Accept-Encoding"), QByteArray("gzip,deflate,sdch"));
        QCOMPARE(sent.header("Accept-Language"), QByteArray("en-US,en;q=0.8"));
        QCOMPARE(sent.header("Content-Type"),
                 QByteArray("multipart/form-data; boundary=----WebKitFormBoundarye3lDzQECAFP7NTuf"));
        // A delimiter line is two dashes plus the boundary from the header, so the four dashes
        // there become six here, and the last delimiter has two more at its end. The line break
        // before a delimiter belongs to the delimiter: the image ends with its own, and both must
        // arrive.
        QCOMPARE(sent.body, QByteArray("------WebKitFormBoundarye3lDzQECAFP7NTuf\r\n"
                                       "Content-Disposition: form-data; name=\"Q_UPLOAD_ID\"\r\n"
                                       "\r\n"
                                       "server\r\n"
                                       "------WebKitFormBoundarye3lDzQECAFP7NTuf\r\n"
                                       "Content-Disposition: form-data; name=\"server_file\"; "
                                       "filename=\"server_v2.0.5.rom\"\r\n"
                                       "Content-Type: application/octet-stream\r\n"
                                       "\r\n")
                                + kImage
                                + QByteArray("\r\n------WebKitFormBoundarye3lDzQECAFP7NTuf--\r\n"));
    }

    void qzKernelUpload()
    {
        loopback::Server server;
        QVERIFY(server.listen());
        QBuffer file;
        file.setData(kImage);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QNetworkRequest request = QzFirmwareUpload::request(
            "127.0.0.1", server.port(), QzFirmwareUpload::Image::Kernel, QStringLiteral("admin"), QStringLiteral("pw"));
        const loopback::Request sent = postAndCapture(
            request, QzFirmwareUpload::form(QzFirmwareUpload::Image::Kernel, &file, "KERNEL_V1.2.rom"), server);

        QCOMPARE(sent.target, QByteArray("/cgi-bin/kernelupgrade.cgi"));
        QCOMPARE(sent.header("Content-Type"),
                 QByteArray("multipart/form-data; boundary=----WebKitFormBoundary2UgXiY19wHjHLp9u"));
        // Unlike the server form, this one has no Q_UPLOAD_ID part, and its boundary is a
        // different one. Both boundaries are fixed, which is why the body can be compared with a
        // literal.
        QCOMPARE(sent.body, QByteArray("------WebKitFormBoundary2UgXiY19wHjHLp9u\r\n"
                                       "Content-Disposition: form-data; name=\"kernel_file\"; "
                                       "filename=\"KERNEL_V1.2.rom\"\r\n"
                                       "Content-Type: application/octet-stream\r\n"
                                       "\r\n")
                                + kImage
                                + QByteArray("\r\n------WebKitFormBoundary2UgXiY19wHjHLp9u--\r\n"));
    }

    void qzReboot()
    {
        loopback::Server server;
        QVERIFY(server.listen());
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.post(QzFirmwareUpload::rebootRequest("127.0.0.1", server.port(), "admin", "pw"),
                                            QzFirmwareUpload::rebootBody());
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        delete reply;
        const loopback::Request sent = server.requests().value(0);
        QCOMPARE(sent.target, QByteArray("/cgi-bin/system.cgi"));
        // Context-Type and Content-Type are two separate headers with different values, and both
        // have to be sent. DNT, Accept-Encoding and Accept-Language are checked here for presence
        // and order only.
        const QList<QByteArray> ours = { "Connection", "Authorization", "Context-Type", "Content-Type", "Accept",
                                         "DNT", "Origin", "Referer", "Accept-Encoding", "Accept-Language" };
        QCOMPARE(sentHeaderNames(sent, ours), ours);
        const QByteArray base = "http://127.0.0.1:" + server.port().toLatin1();
        QCOMPARE(sent.header("Connection"), QByteArray("keep-alive"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Basic YWRtaW46cHc="));
        QCOMPARE(sent.header("Context-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("text/plain;charset=UTF-8"));
        QCOMPARE(sent.header("Accept"), QByteArray("*/*"));
        QCOMPARE(sent.header("Origin"), base);
        QCOMPARE(sent.header("Referer"), base + "/cgi-bin/admin/setup_main.cgi");
        QCOMPARE(sent.body, QByteArray("reboot=true"));
    }

    void omvUpload()
    {
        loopback::Server server;
        QVERIFY(server.listen());
        QBuffer file;
        file.setData(kImage);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QHttpMultiPart *form = OmvFirmwareUpload::form(&file, "omv_V2.6.0901.qz");
        // Read before the post, since postAndCapture gives the form to the reply and the pointer
        // must not be used after it returns.
        const QByteArray boundary = form->boundary();
        const loopback::Request sent = postAndCapture(
            OmvFirmwareUpload::request("127.0.0.1", server.port(), QStringLiteral("admin"), QStringLiteral("pw")), form,
            server);

        QCOMPARE(sent.target, QByteArray("/cgi-bin/code_update.cgi"));
        // The order differs from that of the QZ upload: Cache-Control comes before Accept, and
        // Referer before DNT and Origin.
        const QList<QByteArray> ours = { "Authorization", "Cache-Control", "Accept", "Accept-Encoding",
                                         "Accept-Language", "Referer", "DNT", "Origin", "Content-Type" };
        QCOMPARE(sentHeaderNames(sent, ours), ours);
        const QByteArray base = "http://127.0.0.1:" + server.port().toLatin1();
        QCOMPARE(sent.header("Authorization"), QByteArray("Basic YWRtaW46cHc="));
        QCOMPARE(sent.header("Referer"), base + "/priv/code_update.html?submit=Update+Firmware");
        QCOMPARE(sent.header("Origin"), base);
        // The form's own boundary, as the form names it.
        QCOMPARE(sent.header("Content-Type"), "multipart/form-data; boundary=\"" + boundary + '"');
        // The file part comes first and the plain field named text second, the reverse of the QZ
        // server form, where the plain field leads.
        QCOMPARE(sent.body, "--" + boundary + "\r\n"
                                + "Content-Disposition: form-data; name=\"file_1\"; filename=\"omv_V2.6.0901.qz\"\r\n"
                                  "Content-Type: application/octet-stream\r\n"
                                  "\r\n"
                                + kImage + "\r\n--" + boundary + "\r\n"
                                + "Content-Disposition: form-data; name=\"text\"\r\n"
                                  "\r\n"
                                  "Upload\r\n--"
                                + boundary + "--\r\n");
    }

    // The Basic pair of the OMV upload is Latin-1; that of the maker's
    // cameras is the local 8-bit encoding (UTF-8 here).
    void accountEncodings()
    {
        // The accented letter is the single byte E9 in Latin-1 and the two bytes C3 A9 in UTF-8.
        // With ":p" that makes five bytes and a padded result for OMV, but six bytes and no
        // padding for QZ.
        const QString user = QStringLiteral("b\u00e9a");
        QCOMPARE(OmvFirmwareUpload::request("10.0.0.6", "", user, "p").rawHeader("Authorization"),
                 QByteArray("Basic YulhOnA="));
        QCOMPARE(QzFirmwareUpload::request("10.0.0.5", "80", QzFirmwareUpload::Image::Kernel, user, "p")
                     .rawHeader("Authorization"),
                 QByteArray("Basic YsOpYTpw"));
    }
};

QTEST_GUILESS_MAIN(TestFirmwareRequests)
#include "tst_firmware_requests.moc"
