/*
 * Drives a real UDiscoverForm against small HTTP servers on loopback addresses and checks both
 * what goes over the wire and what the table shows. Most tests follow one path: a handler plays
 * the camera, its port goes into a camInfo, updateTable() takes the table, logIn() enters the
 * common account, and a click on the thumbnail box asks for the pictures. The event loop then has
 * to run before the recorded requests and the cells can be compared. The tests rely on the timeout
 * and default accounts that initTestCase() stores, and on init() clearing the global common
 * account between them.
 */
#include "devicelist/CDiscoverFilterModel.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/EncoderDetailsFetcher.h"
#include "devicelist/ThumbnailFetcher.h"
#include "devicelist/UDiscoverForm.h"
#include "base/ProcessState.h"

#include "DeviceTables.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "MessageBoxWatcher.h"
#include "TestSettings.h"

#include <QBuffer>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace DeviceRows;

namespace {

// ---- a camera on the loopback interface ------------------------------------------------

using loopback::digestParams;
using loopback::md5Hex;

// Encodes a plain one-colour image in memory. Pictures differ just in size and format, so the
// tests recognise whose picture a cell shows by its scaled size.
QByteArray pictureBytes(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before it is encoded.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The 401 that opens a Basic exchange. The WWW-Authenticate header names the scheme, which tells
// the client what kind of credentials to send on its second try.
loopback::Response basicChallenge()
{
    loopback::Response response;
    response.status = 401;
    response.reason = "Unauthorized";
    response.headers = { { "WWW-Authenticate", "Basic realm=\"Loopback Camera\"" } };
    response.body = "<html>401</html>";
    return response;
}

// Joins user and password with a colon, then encodes the UTF-8 bytes: user "a" with password "b"
// gives "a:b" and so "Basic YTpi". The colon inside kCommonPassword does no harm, because the
// tests compare the whole encoded string and do not split it.
QByteArray basicCredentials(const QString &user, const QString &password)
{
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

// A camera that wants the account by HTTP Basic.
loopback::Response basicCamera(const loopback::Request &request, const QString &user, const QString &password,
                               const QByteArray &picture)
{
    // A request with no Authorization header fails this comparison too, so it is challenged just
    // like one with a wrong account.
    if (request.header("Authorization") != basicCredentials(user, password))
        return basicChallenge();
    return loopback::Response::ok(picture);
}

// Realm and nonce are fixed, so accepts() can recompute the hash from a request by itself, without
// remembering which challenge was sent.
const QByteArray kRealm = "TRUEN Loopback";
const QByteArray kNonce = "bm9uY2U6MTIz=";

// A camera that wants the account by HTTP Digest: 401 with a challenge unless
// the request carries a response computed with its account. Verified here
// with QCryptographicHash over the RFC 2617 formulas, independently of the
// program's builder and of Qt's.
struct DigestCamera
{
    QByteArray user;
    QByteArray password;
    QByteArray picture;
    // When false, handle() gives the picture to whoever asks and does not look at the account.
    // Brace initialisation with three values leaves it true.
    bool challenges = true;

    // Recomputes the response hash from the camera's own password and the parameters the client
    // sent. A match shows that the client used the same user, password, realm and nonce.
    bool accepts(const loopback::Request &request) const
    {
        // These are compared first because the hashes below use the camera's constants; a missing
        // parameter fails here as well. The "auth" value matters since the formula below, with nc
        // and cnonce, belongs to that mode.
        const auto p = digestParams(request.header("Authorization"));
        if (p.value("username") != user || p.value("realm") != kRealm || p.value("nonce") != kNonce
            || p.value("qop") != "auth")
            return false;
        const QByteArray ha1 = md5Hex(user + ':' + kRealm + ':' + password);
        // The uri is hashed as the client wrote it and is not compared with the request's target.
        // A path and a whole URL are thus both accepted here, and the tests check the expected
        // form separately.
        const QByteArray ha2 = md5Hex(request.method + ':' + p.value("uri"));
        return p.value("response")
               == md5Hex(ha1 + ':' + kNonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ':' + p.value("qop")
                         + ':' + ha2);
    }

    loopback::Response handle(const loopback::Request &request) const
    {
        if (!challenges || accepts(request))
            return loopback::Response::ok(picture);
        loopback::Response response;
        response.status = 401;
        response.reason = "Unauthorized";
        // Offering qop="auth" is what makes a client send nc and cnonce, which accepts() needs for
        // its hash.
        response.headers = { { "WWW-Authenticate", "Digest realm=\"" + kRealm + "\", nonce=\"" + kNonce
                                                        + "\", qop=\"auth\", algorithm=MD5" } };
        return response;
    }
};

// Builds a device record with the same port in both port fields; tests that must tell the two
// apart overwrite them afterwards. The version "-" doubles as a marker: a cell or record that
// still shows it was not changed by a detail reply. Netmask, gateway and DNS stay unset.
camInfo camera(const QString &type, const QString &mac, const QString &ip, const QString &port)
{
    camInfo info;
    info.type = type;
    info.name = type + QStringLiteral(" camera");
    info.mac = mac;
    info.ip = ip;
    info.httpPort = port;
    info.webPort = port;
    info.version = QStringLiteral("-");
    info.serialNumber = QStringLiteral("N/A");
    return info;
}

// The common account is the one typed into the login box by logIn(). The accounts after it are not
// typed: they come from the settings.
const QString kCommonUser = QStringLiteral("viewer");
// Every character here would break a hand-built user-info part.
const QString kCommonPassword = QStringLiteral("pa:ss@w#rd%41/?");
// Stored as the general camera default. The quote, ampersand and equals sign in the password need
// escaping, as %22, %26 and %3D in a query and with a backslash before the quote in a JSON body,
// and the encoder tests compare both forms.
const QString kDefaultUser = QStringLiteral("cam-admin");
const QString kDefaultPassword = QStringLiteral("def\"pw&x=1");
// Stored as the TRUEN default; truenDigest() expects it when the common account lacks a password.
const QString kTruenUser = QStringLiteral("truen-admin");
const QString kTruenPassword = QStringLiteral("truen-pw");
// Written to http/timeoutMs in milliseconds. silentDevicesAreBounded() takes its limits from it: 4
// * 2000 gives 8 seconds.
const int kTimeoutMs = 2000;

// Asks for the pictures and, once the camera has the request whose answer it
// holds back, has the user act from the event loop. pictureCallOpen is true
// while the click that asked for the pictures has not returned. True once
// the user has acted.
bool showPicturesActingWhileWaited(UDiscoverForm &page, loopback::Server &camera, bool &pictureCallOpen,
                                   const std::function<void()> &act)
{
    // The lambda below captures this by reference. That holds because the timer is a local too and
    // its connection ends when it is destroyed on return.
    bool acted = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, &user, [&] {
        // Until the camera has received a request the tick does nothing. Acting sooner would test
        // a page that is not yet waiting for a picture.
        if (camera.requests().isEmpty())
            return;
        // Stopped before act() runs, since simulated mouse input can process events and a further
        // tick would then perform the user's actions a second time.
        user.stop();
        act();
        acted = true;
    });
    user.start();

    // The flag brackets the click. Should the click spin an event loop of its own while waiting,
    // the timer would fire in there and act() would see true; when the click returns at once, the
    // timer fires later and act() sees false.
    pictureCallOpen = true;
    page.uckBoxThumbnail->click();
    pictureCallOpen = false;
    // Runs the event loop until the user has acted, or gives up with false after 5 seconds if no
    // request reached the camera.
    return QTest::qWaitFor([&acted] { return acted; }, 5000);
}

} // namespace

// Camera pictures in the "Thumbnail" column and the encoder-protocol devices'
// details, against cameras on the loopback interface.
class TestThumbnails : public QObject
{
    Q_OBJECT

private:
    // Both folders are deleted with the test object. By then cleanupTestCase() has moved the
    // process out of m_workDir, which matters where a current folder cannot be removed.
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_workDir;
    QString m_previousDir;

    // Expects a logged-out page, because the same button logs out when an account is in use. An
    // empty password is allowed here. A failing QCOMPARE marks the test as failed but returns from
    // this helper alone, so the calling test carries on.
    static void logIn(UDiscoverForm &page, const QString &user, const QString &password)
    {
        page.editUser->setText(user);
        page.editPassword->setText(password);
        page.upushBtnLogIn->click();
        QCOMPARE(commonUsername, user);
    }

    // Finds the row by address. Tests that rebuild the table look the cell up again afterwards and
    // do not reuse an older pointer.
    static QStandardItem *thumbnailCell(UDiscoverForm &page, const QString &ip)
    {
        return page.columnItemWithIp(ip, ColThumbnail);
    }

    // A missing cell and a cell without a picture both give a null pixmap, so hasPicture() can be
    // asked about a row that does not exist.
    static QPixmap decoration(QStandardItem *cell)
    {
        return cell ? cell->data(Qt::DecorationRole).value<QPixmap>() : QPixmap();
    }

    static bool hasPicture(QStandardItem *cell) { return !decoration(cell).isNull(); }

    // Counts the rows the view shows whose height differs from the given one; 0 means they all
    // match. An empty table also gives 0.
    static int rowHeightsOtherThan(UDiscoverForm &page, int height)
    {
        int others = 0;
        for (int row = 0; row < page.proxyModel->rowCount(); ++row)
            others += page.utableDiscover->rowHeight(row) != height ? 1 : 0;
        return others;
    }

private slots:
    void initTestCase()
    {
        // Registers the compiled-in images, which does not happen by itself when resources are
        // linked from a static library.
        Q_INIT_RESOURCE(images);
        // Lets QSignalSpy record the QNetworkReply pointer that QNetworkAccessManager::finished
        // carries.
        qRegisterMetaType<QNetworkReply *>();
        QVERIFY(m_settingsDir.isValid());
        // Has to come before the QSettings below, as a default-constructed QSettings takes its
        // location from application-wide state.
        testsupport::useTestSettings(QStringLiteral("tst_thumbnails"), m_settingsDir.path(),
                                     QStringLiteral("VextraThumbnailTests"));
        QSettings settings;
        settings.setValue(QStringLiteral("http/timeoutMs"), kTimeoutMs);
        settings.setValue(QStringLiteral("accounts/camera/user"), kDefaultUser);
        settings.setValue(QStringLiteral("accounts/camera/password"), kDefaultPassword);
        settings.setValue(QStringLiteral("accounts/truen/user"), kTruenUser);
        settings.setValue(QStringLiteral("accounts/truen/password"), kTruenPassword);
        // Writes the values out now, before the first page is built.
        settings.sync();

        // The login box writes its "Settings" file into the working folder.
        QVERIFY(m_workDir.isValid());
        // Remembered so that cleanupTestCase() can go back there.
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_workDir.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(m_previousDir); }

    // Runs before each test and each data row. The common account lives in globals that outlast a
    // page, so without this a login from one row would still count in the next.
    void init()
    {
        commonUsername.clear();
        commonPassword.clear();
    }

    // ---- each family's request on the wire ---------------------------------------------------

    void pictureOnTheWire_data()
    {
        // A row names a device and the request it must cause. portField says which of the record's
        // ports the family has to use, and auth decides how the camera in pictureOnTheWire()
        // answers a first request.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("portField"); // "http", "web" or "none" (port 80)
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("auth"); // what the camera asks for: "none", "basic" or "digest"
        QTest::addColumn<QByteArray>("referer");
        QTest::addColumn<QByteArray>("format");

        // Used by the rows except "RN encoder", whose MAC begins with 00:0A:61. For an RN record
        // that difference moves the request to the web port and to another path, with an account
        // in the query and no Referer.
        const QString mac = QStringLiteral("00:1C:A8:00:00:01");
        QTest::newRow("QZ") << "QZ" << mac << "http" << QByteArray("/image2/jpeg") << "none" << QByteArray()
                            << QByteArray("JPEG");
        QTest::newRow("RN") << "RN" << mac << "http" << QByteArray("/cgi-bin/video.cgi") << "basic"
                            << QByteArray("http://127.0.0.1/cgi-bin/admin/setup_main.cgi") << QByteArray("JPEG");
        // The query carries the default account while the Basic challenge is answered with the
        // common one. The password def"pw&x=1 becomes def%22pw%26x%3D1; a bare ampersand would end
        // the PWD value after def"pw.
        QTest::newRow("RN encoder") << "RN" << "00:0A:61:00:00:01" << "web"
                                    << QByteArray("/cgi-bin/GetImage.cgi?USER=cam-admin&PWD=def%22pw%26x%3D1"
                                                  "&InputNumber=1")
                                    << "basic" << QByteArray() << QByteArray("JPEG");
        QTest::newRow("OMV") << "OMV" << mac << "http" << QByteArray("/cgi-nopriv/bmp.cgi?type=rgb&single&size=small")
                             << "basic" << QByteArray() << QByteArray("BMP");
        // Port 80 is expected here whatever the record says, so the test points both of its port
        // fields at the wrong server.
        QTest::newRow("ETRO") << "ETRO" << mac << "none" << QByteArray("/config/jpeg.cgi") << "basic" << QByteArray()
                              << QByteArray("JPEG");
        QTest::newRow("HITRON") << "HITRON" << mac << "http" << QByteArray("/snapshot/1/snapshot.jpg") << "basic"
                                << QByteArray() << QByteArray("JPEG");
        QTest::newRow("TVT") << "TVT" << mac << "http" << QByteArray("/GetSnapshot") << "basic" << QByteArray()
                             << QByteArray("PNG");
        // Same family and target as the row before: the scheme of the answer has to follow the
        // camera's challenge, not the family.
        QTest::newRow("TVT, Digest camera") << "TVT" << mac << "http" << QByteArray("/GetSnapshot") << "digest"
                                            << QByteArray() << QByteArray("JPEG");
        // The Referer is checked on the retry as well as on the first request, so it must survive
        // the Digest exchange.
        QTest::newRow("RN, Digest camera") << "RN" << mac << "http" << QByteArray("/cgi-bin/video.cgi") << "digest"
                                           << QByteArray("http://127.0.0.1/cgi-bin/admin/setup_main.cgi")
                                           << QByteArray("JPEG");
    }
    // Puts the row's camera on the port the family should use and a second server on the other,
    // then checks the request, the answer to a challenge, the scaled picture, and that nothing
    // went to the wrong port.
    void pictureOnTheWire()
    {
        QFETCH(QString, family);
        QFETCH(QString, mac);
        QFETCH(QString, portField);
        QFETCH(QByteArray, target);
        QFETCH(QString, auth);
        QFETCH(QByteArray, referer);
        QFETCH(QByteArray, format);

        const QByteArray picture = pictureBytes(QSize(400, 300), format);
        const DigestCamera digest{ kCommonUser.toUtf8(), kCommonPassword.toUtf8(), picture };
        // The handler captures the row's values by reference. They are declared before the server
        // and therefore outlive it.
        loopback::Server cameraServer([&](const loopback::Request &r) {
            if (auth == QLatin1String("basic"))
                return basicCamera(r, kCommonUser, kCommonPassword, picture);
            if (auth == QLatin1String("digest"))
                return digest.handle(r);
            return loopback::Response::ok(picture);
        });
        // Whatever reaches the port the family does not use lands here.
        loopback::Server wrongPort;
        QString ip = QStringLiteral("127.0.0.1");
        if (portField == QLatin1String("none")) {
            // A loopback address of its own keeps clear of a web server bound to port 80 on
            // 127.0.0.1. Ports this low often need extra rights, so a failed bind skips the row
            // and does not fail it.
            ip = QStringLiteral("127.0.0.80");
            if (!cameraServer.listen(QHostAddress(ip), 80))
                QSKIP("port 80 on a loopback address cannot be bound here");
        } else {
            QVERIFY(cameraServer.listen());
        }
        // Listens on the same address as the camera, so a request sent to the wrong port is
        // recorded and counted instead of being lost as a refused connection.
        QVERIFY(wrongPort.listen(QHostAddress(ip)));

        camInfo info = camera(family, mac, ip, cameraServer.port());
        // The field the family should use gets the camera's port and the other one gets the wrong
        // server's. With "web", webPort leads to the camera and httpPort does not; with "none",
        // neither does.
        info.httpPort = portField == QLatin1String("http") ? cameraServer.port() : wrongPort.port();
        info.webPort = portField == QLatin1String("web") ? cameraServer.port() : wrongPort.port();
        DeviceTable table = tableOf({ info });

        UDiscoverForm page;
        page.updateTable(&table);
        // Has to precede the click on the box: without a user name the page asks for the account
        // and fetches nothing, as checkingWithoutUserAsksForTheAccount() shows.
        logIn(page, kCommonUser, kCommonPassword);
        QVERIFY(cameraServer.requests().isEmpty()); // not before the box is checked
        page.uckBoxThumbnail->click();

        QStandardItem *cell = thumbnailCell(page, ip);
        QVERIFY(cell);
        QTRY_VERIFY(hasPicture(cell));
        // Height is the tighter limit: 122 * 400 / 300 is 162.67, cut to 162. Filling the width of
        // 186 would need a height of 139.5, more than the 122 there is.
        QCOMPARE(decoration(cell).size(), QSize(162, 122)); // 400 x 300 fitted into 186 x 122
        QCOMPARE(cell->text(), QString());

        // The encoder-protocol device also gets its detail requests here.
        QList<loopback::Request> pictureRequests;
        for (const loopback::Request &request : cameraServer.requests()) {
            if (!request.target.startsWith("/cgi-bin/GetJsonValue.cgi"))
                pictureRequests << request;
        }
        // The unauthenticated try and the retry must be the same request apart from the
        // credentials.
        for (const loopback::Request &request : pictureRequests) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.target, target);
            QCOMPARE(request.header("Referer"), referer);
        }
        // The account goes only in answer to the camera's challenge.
        QCOMPARE(pictureRequests.size(), auth == QLatin1String("none") ? 1 : 2);
        QVERIFY(!pictureRequests.first().hasHeader("Authorization"));
        if (auth == QLatin1String("basic"))
            QCOMPARE(pictureRequests.last().header("Authorization"), basicCredentials(kCommonUser, kCommonPassword));
        if (auth == QLatin1String("digest")) {
            QVERIFY(digest.accepts(pictureRequests.last()));
            // The uri parameter is the plain target here, path and query, unlike the whole URL
            // that truenDigest() expects.
            QCOMPARE(digestParams(pictureRequests.last().header("Authorization")).value("uri"), target);
        }
        QCOMPARE(wrongPort.requests().size(), 0);
    }

    void truenDigest_data()
    {
        // cameraUser and cameraPassword are what the camera knows, sentUser is the account the
        // page should pick, and shown tells whether the two lead to a picture.
        QTest::addColumn<QString>("commonPasswordText");
        QTest::addColumn<QByteArray>("cameraUser");
        QTest::addColumn<QByteArray>("cameraPassword");
        QTest::addColumn<bool>("challenges");
        QTest::addColumn<QByteArray>("sentUser");
        QTest::addColumn<bool>("shown");

        QTest::newRow("common account") << kCommonPassword << kCommonUser.toUtf8() << kCommonPassword.toUtf8() << true
                                        << kCommonUser.toUtf8() << true;
        // The user name is typed but the password is empty. Such a half-filled common account is
        // passed over for the stored TRUEN default.
        QTest::newRow("incomplete common account: TRUEN default")
            << "" << kTruenUser.toUtf8() << kTruenPassword.toUtf8() << true << kTruenUser.toUtf8() << true;
        // The camera knows another account, so its answer to the second request is a 401 again and
        // the page has to report it.
        QTest::newRow("account refused") << kCommonPassword << QByteArray("admin") << QByteArray("other") << true
                                         << kCommonUser.toUtf8() << false;
        // The camera's account is left empty because it is not consulted, and sentUser is not
        // compared, since no Authorization header is expected.
        QTest::newRow("no challenge") << kCommonPassword << QByteArray() << QByteArray() << false << QByteArray()
                                      << true;
    }
    // Follows one TRUEN picture from the first request, through the Digest answer where one is
    // asked for, to the cell.
    void truenDigest()
    {
        QFETCH(QString, commonPasswordText);
        QFETCH(QByteArray, cameraUser);
        QFETCH(QByteArray, cameraPassword);
        QFETCH(bool, challenges);
        QFETCH(QByteArray, sentUser);
        QFETCH(bool, shown);

        // 372 x 244 is exactly twice 186 x 122, so the picture fills the whole cell area with
        // nothing lost to rounding.
        const DigestCamera truen{ cameraUser, cameraPassword, pictureBytes(QSize(372, 244), "JPEG"), challenges };
        loopback::Server server([&](const loopback::Request &r) { return truen.handle(r); });
        QVERIFY(server.listen());
        DeviceTable table = tableOf({ camera("TRUEN", "00:1C:A8:00:00:02", "127.0.0.1", server.port()) });

        UDiscoverForm page;
        page.updateTable(&table);
        logIn(page, kCommonUser, commonPasswordText);
        QStandardItem *cell = thumbnailCell(page, "127.0.0.1");
        // A small earlier picture separates the outcomes: a new picture changes its size, a
        // refusal removes it, and an untouched cell would still show 8 x 8.
        cell->setData(QPixmap(8, 8), Qt::DecorationRole);

        page.uckBoxThumbnail->click();
        if (shown)
            QTRY_VERIFY(decoration(cell).size() != QSize(8, 8));
        else
            QTRY_COMPARE(cell->text(), QStringLiteral("Login Failed"));

        const QList<loopback::Request> &requests = server.requests();
        // One request to be challenged and one with the answer. A refused account is not tried a
        // third time.
        QCOMPARE(requests.size(), challenges ? 2 : 1);
        for (const loopback::Request &request : requests) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.target, QByteArray("/capture/ch0.jpg?quality=60"));
        }
        QVERIFY(!requests.first().hasHeader("Authorization"));
        if (challenges) {
            const auto params = digestParams(requests.last().header("Authorization"));
            QCOMPARE(params.value("username"), sentUser);
            // The nonce is used for the first time, so its counter starts at 1, written as eight
            // hex digits.
            QCOMPARE(params.value("nc"), QByteArray("00000001"));
            QCOMPARE(params.value("algorithm"), QByteArray("MD5"));
            // The cameras check the uri in this whole-URL form.
            QCOMPARE(params.value("uri"), "http://127.0.0.1:" + server.port().toUtf8() + "/capture/ch0.jpg?quality=60");
            // Checks the hash itself. It holds with the whole URL too, because accepts() hashes
            // whatever uri the client sent.
            QCOMPARE(truen.accepts(requests.last()), shown);
        }
        if (shown) {
            QCOMPARE(decoration(cell).size(), QSize(186, 122));
            QCOMPARE(cell->text(), QString());
        } else {
            QCOMPARE(cell->text(), QStringLiteral("Login Failed"));
            QCOMPARE(cell->textAlignment(), Qt::AlignCenter);
            QVERIFY(!hasPicture(cell));
        }
        // Neither outcome may leave a wait cursor behind.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // ---- refusals and failed requests --------------------------------------------------------

    void cellAfterReply_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("basic");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepsEarlierPicture");

        // A refusal is reported even though the reply has no body; for other errors an empty body
        // leaves the cell as it was.
        QTest::newRow("account refused") << "TVT" << 401 << QByteArray() << true << "Login Failed" << false;
        QTest::newRow("QZ camera asks for an account") << "QZ" << 401 << QByteArray() << true << "Login Failed"
                                                       << false;
        // The status is 200 and there is no challenge, so the refusal can be recognised from the
        // page's text alone.
        QTest::newRow("page saying Unauthorized") << "HITRON" << 200
                                                  << QByteArray("<html><h1>Unauthorized</h1></html>") << false
                                                  << "Login Failed" << false;
        // The body is not empty but is no picture either, so the earlier picture gives way to an
        // empty one and no text is set.
        QTest::newRow("error page: empty picture") << "OMV" << 404 << QByteArray("<html>Not Found</html>") << false
                                                   << "" << false;
        // With no body there is nothing to replace the earlier picture with, so the 8 x 8 one
        // stays.
        QTest::newRow("error without body: unchanged") << "RN" << 500 << QByteArray() << false << "" << true;
    }
    // Gives the cell an earlier picture, lets the camera send the row's reply, and checks which of
    // text and picture the cell ends up with.
    void cellAfterReply()
    {
        QFETCH(QString, family);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, basic);
        QFETCH(QString, text);
        QFETCH(bool, keepsEarlierPicture);

        loopback::Server server([&](const loopback::Request &) {
            // The challenge supplies the WWW-Authenticate header; its status and HTML body are
            // then replaced by the row's own values.
            loopback::Response response = basic ? basicChallenge() : loopback::Response();
            response.status = status;
            response.body = body;
            return response;
        });
        QVERIFY(server.listen());
        DeviceTable table = tableOf({ camera(family, "00:1C:A8:00:00:03", "127.0.0.1", server.port()) });
        UDiscoverForm page;
        page.updateTable(&table);
        logIn(page, kCommonUser, kCommonPassword);
        QStandardItem *cell = thumbnailCell(page, "127.0.0.1");
        cell->setData(QPixmap(8, 8), Qt::DecorationRole);
        QSignalSpy finished(page.thumbnailFetcher->imageManager(), &QNetworkAccessManager::finished);

        page.uckBoxThumbnail->click();
        // Once the count is seen from the event loop, the slots connected directly to that signal
        // have run too, so the cell can be checked without a further wait.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(cell->text(), text);
        QCOMPARE(hasPicture(cell), keepsEarlierPicture);
        if (text == QLatin1String("Login Failed"))
            QCOMPARE(cell->textAlignment(), Qt::AlignCenter);
    }

    // With an empty user field the box must explain itself, uncheck itself again, keep the column
    // hidden, move the focus to the user field and ask no camera.
    void checkingWithoutUserAsksForTheAccount()
    {
        loopback::Server server(
            [](const loopback::Request &) { return loopback::Response::ok(pictureBytes(QSize(20, 20), "JPEG")); });
        QVERIFY(server.listen());
        DeviceTable table = tableOf({ camera("QZ", "00:1C:A8:00:00:04", "127.0.0.1", server.port()) });
        UDiscoverForm page;
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.updateTable(&table);
        // Disabled beforehand so that finding it enabled further down proves the click did it.
        page.upushBtnRefreshThumbnail->setEnabled(false);
        commonUsername = QStringLiteral("set elsewhere"); // the box reads the field, not this
        QVERIFY(page.utableDiscover->isColumnHidden(ColThumbnail));

        // Has to exist before the click, since a modal message box would otherwise keep click()
        // from returning.
        MessageBoxWatcher boxes;
        page.uckBoxThumbnail->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Camera Thumbnail"));
        QCOMPARE(boxes.last().text, QStringLiteral("Fill in the common camera account."));
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        QCOMPARE(boxes.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        QVERIFY(!page.uckBoxThumbnail->isChecked());
        QVERIFY(page.upushBtnRefreshThumbnail->isEnabled()); // follows the click itself
        QVERIFY(page.utableDiscover->isColumnHidden(ColThumbnail));
        QCOMPARE(page.focusWidget(), static_cast<QWidget *>(page.editUser));
        // Gives a request that was wrongly sent time to arrive; checking at once would pass even
        // if one were on its way.
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 0);
    }

    // ---- showing, hiding, asking again ----------------------------------------------------

    void uncheckingHidesAndRebuildAsksAgain()
    {
        // This camera wants the Basic account and the second one does not. Their wide and tall
        // pictures show that each answer lands in its own row.
        loopback::Server first([](const loopback::Request &r) {
            return basicCamera(r, kCommonUser, kCommonPassword, pictureBytes(QSize(200, 50), "JPEG"));
        });
        loopback::Server second(
            [](const loopback::Request &) { return loopback::Response::ok(pictureBytes(QSize(50, 200), "JPEG")); });
        QVERIFY(first.listen(QHostAddress("127.0.0.1")));
        QVERIFY(second.listen(QHostAddress("127.0.0.2")));
        DeviceTable table = tableOf({ camera("TVT", "00:1C:A8:00:00:05", "127.0.0.1", first.port()),
                                      camera("QZ", "00:1C:A8:00:00:06", "127.0.0.2", second.port()),
                                      camera("GLINT", "00:1C:A8:00:00:07", "127.0.0.3", "80") });
        UDiscoverForm page;
        page.updateTable(&table);
        QCOMPARE(rowHeightsOtherThan(page, page.plainRowHeight), 0);
        logIn(page, kCommonUser, kCommonPassword);

        page.uckBoxThumbnail->click();
        QVERIFY(!page.utableDiscover->isColumnHidden(ColThumbnail));
        QCOMPARE(rowHeightsOtherThan(page, page.thumbnailRowHeight), 0);
        QTRY_VERIFY(hasPicture(thumbnailCell(page, "127.0.0.1")) && hasPicture(thumbnailCell(page, "127.0.0.2")));
        // 200 x 50 is limited by the width: 186 * 50 / 200 is 46.5, cut to 46. 50 x 200 is limited
        // by the height: 122 * 50 / 200 is 30.5, cut to 30.
        QCOMPARE(decoration(thumbnailCell(page, "127.0.0.1")).size(), QSize(186, 46));
        QCOMPARE(decoration(thumbnailCell(page, "127.0.0.2")).size(), QSize(30, 122));
        QVERIFY(hasPicture(thumbnailCell(page, "127.0.0.3"))); // its logo, never asked for
        // Qt's access manager can remember a Basic login and skip the 401 round trip, so the
        // number of requests per run is not fixed for this camera. The later check just asks for
        // growth.
        const int firstAsked = first.requests().size();
        // This camera needs no account, so one run means one request. Its count serves as the run
        // counter from here on: 2 after the rebuild, 3 after the refresh, 4 when shown again, 5
        // after the new login.
        QCOMPARE(second.requests().size(), 1);

        // A rebuild starts from empty cells and asks every camera again.
        page.updateTable(&table);
        // Checked before the event loop runs again, so no new answer can have arrived yet.
        QVERIFY(!hasPicture(thumbnailCell(page, "127.0.0.1")));
        QTRY_VERIFY(hasPicture(thumbnailCell(page, "127.0.0.1")) && hasPicture(thumbnailCell(page, "127.0.0.2")));
        QVERIFY(first.requests().size() > firstAsked);
        QCOMPARE(second.requests().size(), 2);
        QCOMPARE(rowHeightsOtherThan(page, page.thumbnailRowHeight), 0);

        // So does "Refresh Thumbnail".
        page.upushBtnRefreshThumbnail->click();
        QTRY_COMPARE(second.requests().size(), 3);

        // Not while a scan has the page disabled.
        page.setEnabled(false);
        // Called directly because a button on a disabled page ignores clicks. The run counter,
        // still 3 further down, shows that nothing was asked.
        page.refreshThumbnails();
        page.setEnabled(true);

        page.uckBoxThumbnail->click(); // off
        QVERIFY(page.utableDiscover->isColumnHidden(ColThumbnail));
        QCOMPARE(rowHeightsOtherThan(page, page.plainRowHeight), 0);
        QVERIFY(!page.upushBtnRefreshThumbnail->isEnabled());
        page.updateTable(&table);
        QVERIFY(page.utableDiscover->isColumnHidden(ColThumbnail));
        page.refreshThumbnails();
        // One wait covers three calls that must stay quiet: the refresh on the disabled page, the
        // rebuild with the column hidden, and the refresh with it hidden.
        QTest::qWait(50);
        QCOMPARE(second.requests().size(), 3);

        // Logging out and in again follows the new account at once.
        page.uckBoxThumbnail->click(); // on
        QTRY_COMPARE(second.requests().size(), 4);
        // The thumbnail box stays checked while logged out, so the login that follows starts a run
        // without another click on it.
        page.upushBtnLogIn->click(); // out: nothing asked
        logIn(page, kCommonUser, kCommonPassword);
        QTRY_COMPARE(second.requests().size(), 5);
    }

    // ---- while a picture is waited for --------------------------------------------------------

    // A TRUEN camera that answers its picture late must not hold the page:
    // what the user asks for meanwhile (each launcher, a row's double-click,
    // Scan) runs on its own, never inside the call that asked for the
    // pictures. The scan's table then gets its own pictures: the late answer
    // belongs to the rows before it and lands nowhere.
    void nothingRunsInsideAPictureWait()
    {
        // The answer is held back until answerDeferred() is called. Its wide picture would scale
        // to 186 x 46, which cannot be mistaken for the tall one from the second server.
        loopback::Server late([](const loopback::Request &) {
            return loopback::Response::later(loopback::Response::ok(pictureBytes(QSize(400, 100), "JPEG")));
        });
        loopback::Server rescanned(
            [](const loopback::Request &) { return loopback::Response::ok(pictureBytes(QSize(100, 400), "JPEG")); });
        QVERIFY(late.listen());
        QVERIFY(rescanned.listen());
        const camInfo truen = camera("TRUEN", "00:1C:A8:00:00:41", "127.0.0.1", late.port());
        DeviceTable table = tableOf({ truen });

        UDiscoverForm page;
        // Shown and made wide because real mouse events are sent to the name cell further down,
        // which needs a laid-out, visible row.
        page.resize(1400, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.updateTable(&table);
        logIn(page, kCommonUser, kCommonPassword);

        // What the user asked for, marked when it ran inside the click that
        // asked for the pictures.
        bool pictureCallOpen = false;
        QStringList ran;
        auto record = [&](const QString &what) {
            ran << (pictureCallOpen ? what + QStringLiteral(" (inside the picture wait)") : what);
        };
        page.launchers.multiIpSetting = [&](UDiscoverForm *) { record("bulk IP"); };
        page.launchers.multiPwSetting = [&](UDiscoverForm *) { record("bulk password"); };
        page.launchers.fwUpgrade = [&](UDiscoverForm *) { record("firmware"); };
        page.launchers.codecSetting = [&](UDiscoverForm *) { record("codec"); };
        page.launchers.timeSetting = [&](UDiscoverForm *) { record("date/time"); };
        page.launchers.networkSetup = [&](UDiscoverForm *, const QString &mac) { record("setup " + mac); };
        // The Scan button ends in this signal. No scan runs here; the test supplies the resulting
        // table itself.
        connect(&page, &UDiscoverForm::notifyDiscoverDevices, this, [&](int) { record("scan"); });

        // The user, once the camera holds its answer back.
        QVERIFY(showPicturesActingWhileWaited(page, late, pictureCallOpen, [&] {
            // The order of these clicks is the order the list below expects.
            for (QPushButton *button : { page.upushBtnMultiSetting, page.upushBtnPwSetting, page.upushBtnFwUpgrade,
                                         page.upushBtnCodecSetting, page.upushBtnTimeSetting })
                button->click();
            QTableView *view = page.utableDiscover;
            // visualRect() answers in viewport coordinates, so the mouse events go to the viewport
            // and not to the view. The index comes from the proxy model because that is what the
            // view displays.
            const QPoint name = view->visualRect(page.proxyModel->index(0, ColName)).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, name);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, name);
            page.upushBtnSearch->click();
        }));
        // Compares order and number as well as names. An action that ran inside the click would
        // carry the suffix added by record() and fail here.
        QCOMPARE(ran, QStringList({ "bulk IP", "bulk password", "firmware", "codec", "date/time",
                                    "setup 00:1C:A8:00:00:41", "scan" }));

        // The scan's end: the same address is another camera now.
        DeviceTable next = tableOf({ camera("TRUEN", "00:1C:A8:00:00:42", "127.0.0.1", rescanned.port()) });
        page.updateTable(&next);
        QStandardItem *cell = thumbnailCell(page, "127.0.0.1");
        QTRY_VERIFY(hasPicture(cell));
        QCOMPARE(decoration(cell).size(), QSize(30, 122));
        // The earlier camera's exchange was given up; its answer has nowhere to go.
        QTRY_COMPARE(late.closedConnections(), 1);
        // Released after the new picture is in place, the order in which a stray answer would do
        // visible damage by replacing 30 x 122 with 186 x 46.
        late.answerDeferred();
        QTest::qWait(100);
        QCOMPARE(decoration(thumbnailCell(page, "127.0.0.1")).size(), QSize(30, 122));
        QCOMPARE(late.requests().size(), 1);
    }

    // Asking for the pictures again while a TRUEN camera's picture is waited
    // for ("Refresh Thumbnail", or logging in anew) starts the new run beside
    // nothing: the earlier run ends there, and only the new one's answer
    // shows, whichever comes back last.
    void pictureRunsFollowOneAnother_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Refresh Thumbnail") << "refresh";
        QTest::newRow("log out and in again") << "login";
    }
    // Starts a second run while the first one's answer is held back, then releases both answers
    // and checks that the second run's picture is the one that shows and stays.
    void pictureRunsFollowOneAnother()
    {
        QFETCH(QString, action);
        // The first request's answer is wide, every later one tall.
        int asked = 0;
        loopback::Server late([&asked](const loopback::Request &) {
            // Counts requests as they arrive: the first gets 400 x 100, shown as 186 x 46, and
            // later ones get 100 x 400, shown as 30 x 122. The final size therefore tells which
            // run won.
            const QSize size = ++asked == 1 ? QSize(400, 100) : QSize(100, 400);
            return loopback::Response::later(loopback::Response::ok(pictureBytes(size, "JPEG")));
        });
        QVERIFY(late.listen());
        DeviceTable table = tableOf({ camera("TRUEN", "00:1C:A8:00:00:43", "127.0.0.1", late.port()) });
        UDiscoverForm page;
        page.updateTable(&table);
        logIn(page, kCommonUser, kCommonPassword);

        bool pictureCallOpen = false;
        bool nested = false;
        QVERIFY(showPicturesActingWhileWaited(page, late, pictureCallOpen, [&] {
            // Copies the flag at the moment of acting, because showPicturesActingWhileWaited()
            // resets it once the click returns.
            nested = pictureCallOpen;
            if (action == QLatin1String("refresh")) {
                page.upushBtnRefreshThumbnail->click();
            } else {
                page.upushBtnLogIn->click(); // out
                page.editUser->setText(kCommonUser);
                page.editPassword->setText(kCommonPassword);
                page.upushBtnLogIn->click();
            }
        }));
        QVERIFY2(!nested, "the second run started inside the first one's wait");
        QTRY_COMPARE(late.requests().size(), 2);
        // The first exchange was given up before the second began to be waited for.
        QTRY_COMPARE(late.closedConnections(), 1);

        // Releases the held answers together; the first one's connection is already closed.
        late.answerDeferred();
        QStandardItem *cell = thumbnailCell(page, "127.0.0.1");
        QTRY_VERIFY(hasPicture(cell));
        QCOMPARE(decoration(cell).size(), QSize(30, 122));
        // Looks again after a pause, so that an earlier answer arriving second would be noticed.
        QTest::qWait(100);
        QCOMPARE(decoration(cell).size(), QSize(30, 122));
        QCOMPARE(late.requests().size(), 2);
    }

    // ---- encoder-protocol details -------------------------------------------------------

    void encoderDetails()
    {
        // Parameter names and the quoted, CRLF-ended replies to them. The page has to strip quotes
        // and line end, and for the version the commas as well, so "1,2,3" shows as 123.
        const QMap<QString, QByteArray> answers = {
            { "All.General.FirmwareVersion.VALUE", "\"1,2,3\"\r\n" },
            { "All.Network._1.CurrentSubnetMask.VALUE", "\"255.255.0.0\"\r\n" },
            { "All.Network._1.CurrentDefaultGateway.VALUE", "\"127.0.0.254\"\r\n" },
            { "All.Network._1.CurrentDefaultDns.VALUE", "\"127.0.0.53\"\r\n" },
        };
        loopback::Server encoder([&](const loopback::Request &r) {
            // The parameter asked for sits in the JSON body, not in the URL. A name outside the
            // map is answered with an empty body.
            const QString data = QJsonDocument::fromJson(r.body).object().value("jsonData").toObject().value("data").toString();
            return loopback::Response::ok(answers.value(data));
        });
        // The body looks like a valid value on purpose, so that just the 500 status can keep it
        // out of the table.
        loopback::Server failing([](const loopback::Request &) {
            loopback::Response response;
            response.status = 500;
            response.body = "\"9.9.9\"\r\n";
            return response;
        });
        loopback::Server wrongPort;
        QVERIFY(encoder.listen(QHostAddress("127.0.0.1")));
        QVERIFY(failing.listen(QHostAddress("127.0.0.2")));
        QVERIFY(wrongPort.listen(QHostAddress("127.0.0.1")));

        camInfo asked = camera("RN", "00:0A:61:00:00:08", "127.0.0.1", encoder.port());
        // Details have to go to the web port. The HTTP port leads to a server that must see
        // nothing.
        asked.httpPort = wrongPort.port();
        asked.netmask = "255.0.0.0";
        camInfo broken = camera("RN", "00:0A:61:00:00:09", "127.0.0.2", failing.port());
        broken.netmask = "255.0.0.0";
        camInfo other = camera("RN", "00:1C:A8:00:00:0A", "127.0.0.1", encoder.port()); // never asked
        other.ip = "127.0.0.4";
        DeviceTable table = tableOf({ asked, broken, other });

        UDiscoverForm page;
        // Attached before updateTable(), which sends the detail requests itself; no login or click
        // is involved.
        QSignalSpy finished(page.detailsFetcher->detailsManager(), &QNetworkAccessManager::finished);
        page.updateTable(&table);
        // Two encoder devices with four parameters each make 8 replies, the failed ones included.
        QTRY_COMPARE(finished.count(), 8);

        QCOMPARE(encoder.requests().size(), 4);
        QStringList asked4;
        for (const loopback::Request &request : encoder.requests()) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.target, QByteArray("/cgi-bin/GetJsonValue.cgi?TYPE=json"));
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
            QVERIFY(!request.hasHeader("Authorization"));
            const QString data =
                QJsonDocument::fromJson(request.body).object().value("jsonData").toObject().value("data").toString();
            asked4 << data;
            // Compared byte by byte, spaces included. The quote in the default password has to
            // arrive as a backslash and a quote, or the body would not be valid JSON.
            QCOMPARE(request.body, "{\"jsonData\": {\"username\":\"cam-admin\", \"password\":\"def\\\"pw&x=1\", "
                                   "\"file\":\"param\", \"data\":\""
                                       + data.toUtf8() + "\"}}");
        }
        // The four requests may arrive in any order, so both lists are sorted before they are
        // compared.
        asked4.sort();
        QStringList expected = answers.keys();
        expected.sort();
        QCOMPARE(asked4, expected);
        QCOMPARE(failing.requests().size(), 4);
        QCOMPARE(wrongPort.requests().size(), 0);

        auto cell = [&](const QString &ip, int column) { return page.columnItemWithIp(ip, column); };
        QCOMPARE(cell("127.0.0.1", ColVersion)->text(), QStringLiteral("123"));
        QCOMPARE(cell("127.0.0.1", ColNetmask)->text(), QStringLiteral("255.255.0.0"));
        QCOMPARE(cell("127.0.0.1", ColGateway)->text(), QStringLiteral("127.0.0.254"));
        for (int column : { ColVersion, ColNetmask, ColGateway })
            QCOMPARE(cell("127.0.0.1", column)->textAlignment(), Qt::AlignCenter);
        // The answers are also written back into the table passed to updateTable(), which is where
        // DNS is checked. That table is held by pointer and so has to outlive its use by the page.
        const camInfo stored = table.value(asked.mac);
        QCOMPARE(stored.version, QStringLiteral("123"));
        QCOMPARE(stored.netmask, QStringLiteral("255.255.0.0"));
        QCOMPARE(stored.gateway, QStringLiteral("127.0.0.254"));
        QCOMPARE(stored.dns, QStringLiteral("127.0.0.53"));
        QCOMPARE(stored.name, asked.name); // the rest of the record stays

        // Error replies change nothing, whatever their body says.
        QCOMPARE(cell("127.0.0.2", ColVersion)->text(), QStringLiteral("-"));
        QCOMPARE(cell("127.0.0.2", ColNetmask)->text(), QStringLiteral("255.0.0.0"));
        QCOMPARE(table.value(broken.mac).version, QStringLiteral("-"));
        QCOMPARE(table.value(broken.mac).dns, QString());
        QCOMPARE(table.value(other.mac).version, QStringLiteral("-"));

        // Every rebuild asks again.
        page.updateTable(&table);
        // The second rebuild adds 8 replies to the first 8, four of them from the working encoder.
        QTRY_COMPARE(finished.count(), 16);
        QCOMPARE(encoder.requests().size(), 8);
        QCOMPARE(cell("127.0.0.1", ColVersion)->text(), QStringLiteral("123"));
    }

    // The encoder block in a MAC does not make an encoder-protocol device: only
    // an RN record with it is sent the detail requests, which carry the
    // default account. The other families' devices at the same time on their
    // own address must see no request.
    void encoderDetailsOnlyForTheRnFamily_data()
    {
        QTest::addColumn<QString>("family");
        // The families other than RN that must not be sent detail requests, even with an encoder
        // MAC.
        for (const char *family : { "HITRON", "TRUEN", "ETRO", "QZ", "TVT", "OMV", "GLINT", "MOLT", "ONVIF" })
            QTest::newRow(family) << family;
    }
    void encoderDetailsOnlyForTheRnFamily()
    {
        QFETCH(QString, family);
        loopback::Server rnServer([](const loopback::Request &) { return loopback::Response::ok("\"1.0\"\r\n"); });
        loopback::Server otherServer([](const loopback::Request &) { return loopback::Response::ok("\"6.6\"\r\n"); });
        QVERIFY(rnServer.listen(QHostAddress("127.0.0.1")));
        QVERIFY(otherServer.listen(QHostAddress("127.0.0.2")));
        const camInfo rn = camera("RN", "00:0A:61:00:00:31", "127.0.0.1", rnServer.port());
        // Both MACs lie in the encoder block, so the family is what decides between the two
        // devices.
        const camInfo other = camera(family, "00:0A:61:00:00:32", "127.0.0.2", otherServer.port());
        DeviceTable table = tableOf({ rn, other });

        UDiscoverForm page;
        QNetworkAccessManager *manager = page.detailsFetcher->detailsManager();
        QSignalSpy finished(manager, &QNetworkAccessManager::finished);
        page.updateTable(&table);
        // Every request is made by the rebuild itself; the RN device's four are all.
        const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
        // Replies are children of their manager, and the event loop has not run since
        // updateTable(). The list therefore shows where requests are headed even if one would not
        // reach a server.
        QCOMPARE(replies.size(), 4);
        for (const QNetworkReply *reply : replies)
            QCOMPARE(reply->url().host(), QStringLiteral("127.0.0.1"));

        QTRY_COMPARE(finished.count(), 4);
        QCOMPARE(rnServer.requests().size(), 4);
        for (const loopback::Request &request : rnServer.requests())
            QVERIFY(request.body.contains("\"username\":\"cam-admin\""));
        QCOMPARE(otherServer.requests().size(), 0);
        QCOMPARE(page.columnItemWithIp("127.0.0.1", ColVersion)->text(), QStringLiteral("1.0"));
        QCOMPARE(page.columnItemWithIp("127.0.0.2", ColVersion)->text(), QStringLiteral("-"));
        QCOMPARE(table.value(other.mac).version, QStringLiteral("-"));
    }

    // ---- devices that never answer -------------------------------------------------------------

    void silentDevicesAreBounded()
    {
        // Takes requests and does not answer them, so each exchange can end just by the client
        // giving up.
        loopback::Server silent([](const loopback::Request &) {
            loopback::Response response;
            response.silent = true;
            return response;
        });
        QVERIFY(silent.listen(QHostAddress("127.0.0.1")));
        camInfo qz = camera("QZ", "00:1C:A8:00:00:0B", "127.0.0.1", silent.port());
        // All on one address: whatever came back would land in the first row with it.
        camInfo truen = camera("TRUEN", "00:1C:A8:00:00:0C", "127.0.0.1", silent.port());
        camInfo encoder = camera("RN", "00:0A:61:00:00:0D", "127.0.0.1", silent.port());
        DeviceTable table = tableOf({ qz, truen, encoder });

        // Created before the page so that messages from its construction are captured too.
        LogCapture log;
        UDiscoverForm page;
        QSignalSpy pictures(page.thumbnailFetcher->imageManager(), &QNetworkAccessManager::finished);
        QSignalSpy details(page.detailsFetcher->detailsManager(), &QNetworkAccessManager::finished);
        page.updateTable(&table);
        logIn(page, kCommonUser, kCommonPassword);
        const QString versionBefore = page.columnItemWithIp("127.0.0.1", ColVersion)->text();
        QStandardItem *cell = thumbnailCell(page, "127.0.0.1");
        cell->setData(QPixmap(8, 8), Qt::DecorationRole);

        page.uckBoxThumbnail->click();
        // Looked at straight after the click: asking a silent TRUEN camera must not leave a wait
        // cursor over the page.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // The other requests end by being abandoned, the only way they can.
        QTRY_COMPARE_WITH_TIMEOUT(pictures.count(), 2, 4 * kTimeoutMs);
        // The four detail requests come from the one encoder record. The generous limit, four
        // times the configured timeout, tolerates slow machines while still failing if a request
        // is not given up.
        QTRY_COMPARE_WITH_TIMEOUT(details.count(), 4, 4 * kTimeoutMs);
        // Seen from the camera's side: at least as many connections were closed as requests came
        // in, so abandoned exchanges do not linger.
        QTRY_VERIFY_WITH_TIMEOUT(silent.closedConnections() >= silent.requests().size(), 4 * kTimeoutMs);

        QCOMPARE(cell->text(), QString());
        // A timeout is treated like an error without a body: the earlier picture stays and no text
        // appears.
        QCOMPARE(decoration(cell).size(), QSize(8, 8));
        QCOMPARE(page.columnItemWithIp("127.0.0.1", ColVersion)->text(), versionBefore);
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // The waits were logged, the accounts were not.
        QVERIFY(!log.lines().isEmpty());
        for (const QString &line : log.lines()) {
            // The last entry is the start of the default password as it is percent-encoded in the
            // encoder's picture URL. Searching for the plain password would miss a logged URL.
            for (const QString &secret : { kCommonPassword, kDefaultPassword, kTruenPassword, QStringLiteral("def%22pw") })
                QVERIFY2(!line.contains(secret), qPrintable(line));
            QVERIFY2(!line.contains(kDefaultUser), qPrintable(line)); // the query holds it: never logged
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
