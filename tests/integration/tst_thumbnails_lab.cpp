// The device list's camera pictures and the encoder-protocol devices' details
// against simulated devices of every picture family: what each device
// received (path, query, headers, authentication, as the simulator logged
// it), and what the page then shows. The table comes from a real scan of the
// site; the TVT camera, which the vendor SDK would find, is added by hand.

#include "LabEnvironment.h"
#include "LabWindow.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"

#include "devicelist/CDiscoverFilterModel.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/ThumbnailFetcher.h"
#include "devicelist/UDiscoverForm.h"
#include "discovery/CDiscoverDevices.h"
#include "base/ProcessState.h"

#include <QDir>
#include <QHeaderView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace DeviceRows;

namespace {

// Goes into the settings as http/timeoutMs before the page is built. A device that never answers
// holds a refresh open about this long, so keep it well below kWaitMs, or refreshAndWait gives up
// before the picture run has ended.
constexpr int kTimeoutMs = 1500;
// An upper bound, not a delay: the waits that use it return as soon as their condition holds.
constexpr int kWaitMs = 20000;

// The account typed into the login box. The user name also appears in the expected exchanges of
// pictureOfEachDevice_data.
const QString kCommonUser = QStringLiteral("admin");
const QString kCommonPassword = QStringLiteral("Lab~Pass!(7)");
// What the site's encoder-protocol device checks in its query and JSON body.
const QString kCameraDefaultUser = QStringLiteral("cgi-admin");
// Contains a double quote, which a JSON string has to escape. The log masks the password, so
// encoderDetails relies on passwordOk to tell whether it arrived intact.
const QString kCameraDefaultPassword = QStringLiteral("Enc;0der\"pw");
// The account of the TRUEN camera at 10.81.7.2.
const QString kTruenUser = QStringLiteral("truen");
// Reaches the page through the settings only. No test types it into the login box, so an accepted
// retry with it proves the fallback.
const QString kTruenPassword = QStringLiteral("Tru3n-default");

const QString kEncoderIp = QStringLiteral("10.81.9.10");
const QString kTvtIp = QStringLiteral("10.81.2.71");

// Untouched means neither text nor decoration in the cell; Logo means some decoration without
// text, whose content is not compared.
enum class Outcome { Picture, LoginFailed, Untouched, Logo };

// One HTTP exchange as "status scheme user": "401 - -", "200 Digest admin".
QString exchangeText(const QJsonObject &http)
{
    const QString scheme = http.value("authScheme").toString();
    const QString user = http.value("authUser").toString();
    // The number goes in first and cannot contain a placeholder. The two strings then go in with a
    // single call, so a percent sequence inside one of them is not expanded again.
    return QStringLiteral("%1 %2 %3")
        .arg(http.value("status").toInt())
        .arg(scheme.isEmpty() ? QStringLiteral("-") : scheme, user.isEmpty() ? QStringLiteral("-") : user);
}

// JPEG coding and scaling shift colours a little, so each channel may differ by up to 16: a red of
// 200 matches 216 but not 217.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 16 && qAbs(a.green() - b.green()) <= 16 && qAbs(a.blue() - b.blue()) <= 16;
}

} // namespace

// Lets Outcome travel through the QVariant behind addColumn and QFETCH. The macro has to stand at
// global scope, hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(Outcome)

class TestThumbnailsLab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settingsDir;
    // The current folder for the whole run. cleanupTestCase leaves it before this member's
    // destructor removes it.
    QTemporaryDir m_workDir;
    QString m_previousDir;
    // The site file's devices, read once in initTestCase. Expected MACs, picture sizes and colours
    // come from here.
    QList<QJsonObject> m_site;
    // Keyed by MAC. The page gets a pointer to it through updateTable and writes the encoder
    // details into it later, so it must outlive the page; being declared before m_page, it is
    // destroyed after it.
    QHash<QString, camInfo> m_table;
    // One page serves the test functions up to uncheckingHidesThePictures. They run in declaration
    // order and build on the login, table and log left by the ones before, so they cannot be
    // reordered freely.
    std::unique_ptr<UDiscoverForm> m_page;
    // Set by refreshAndWait alone, so checks against it concern the latest refresh.
    // pictureOfEachDevice and truenRetryNamesTheWholeUrl need it to be the one from initTestCase.
    int m_mark = 0; // simulator log lines before the last refresh

    // An unknown address gives an empty object, from which value() then yields empty strings and
    // zeros; initTestCase therefore checks the two special devices explicitly.
    QJsonObject siteDevice(const QString &ip) const
    {
        for (const QJsonObject &device : m_site) {
            if (device.value("ip").toString() == ip)
                return device;
        }
        return QJsonObject();
    }

    QString macOf(const QString &ip) const { return siteDevice(ip).value("mac").toString(); }

    // The picture requests go through the page's manager, except TRUEN's.
    int pictureRequestsViaManager() const
    {
        // Leaves out the recorder model that keeps its logo and is not asked at all. With just the
        // 16 devices of pictureOfEachDevice_data, four TRUEN cameras and that recorder drop out
        // and 11 requests remain.
        int n = 0;
        for (const QJsonObject &device : m_site) {
            const QString family = device.value("family").toString();
            if (family == QLatin1String("TRUEN")
                || (family == QLatin1String("HITRON")
                    && device.value("model").toString().contains(QLatin1String("QZ-TRK16E"))))
                continue;
            // One per device even when it challenges: the manager repeats a request with
            // credentials within the same reply, so "401, then 200" still ends in a single
            // finished signal.
            ++n;
        }
        return n;
    }

    // Devices are matched by MAC, as the log names them, not by address. An empty path matches
    // every path.
    QList<QJsonObject> eventsSince(int mark, const QString &event, const QString &ip, const QString &path = {}) const
    {
        const QString mac = macOf(ip);
        QList<QJsonObject> out;
        const QList<QJsonObject> log = lab::readSimLog();
        // The mark is a line count, and so also the index of the first later line: with 40 lines
        // logged before a refresh, reading starts at index 40. This holds as long as the log only
        // grows.
        for (int i = mark; i < log.size(); ++i) {
            const QJsonObject &e = log.at(i);
            if (e.value("event").toString() == event && e.value("device").toString() == mac
                && (path.isEmpty() || e.value("path").toString() == path))
                out << e;
        }
        return out;
    }

    // A scan of the site's UDP families, plus the TVT camera the SDK would list.
    bool scanInto(QHash<QString, camInfo> *table)
    {
        CDiscoverDevices engine;
        engine.setVendorSearch({});
        table->clear();
        // discover fills the table through this pointer, so it is set first. The size is compared
        // right after the call, which therefore has to return only when the scan is over.
        engine.targetDevices = table;
        engine.discover(ClassAll);
        const QJsonObject tvt = siteDevice(kTvtIp);
        camInfo info;
        info.type = QStringLiteral("TVT");
        info.mac = tvt.value("mac").toString();
        info.ip = kTvtIp;
        info.name = QStringLiteral("TVT camera");
        // The port the simulated camera really listens on; the TVT row of pictureOfEachDevice_data
        // expects it back in the Host header.
        info.httpPort = QString::number(tvt.value("http").toObject().value("port").toInt());
        info.webPort = info.httpPort;
        table->insert(info.mac, info);
        // Equality catches a missing device as well as an unexpected one. Two devices with the
        // same MAC would share one entry and also make the count fall short.
        return table->size() == m_site.size();
    }

    // clickedLogin is a toggle that logOut uses too, so call this only while logged out; otherwise
    // it would log out instead.
    void logIn(const QString &user, const QString &password)
    {
        m_page->editUser->setText(user);
        m_page->editPassword->setText(password);
        m_page->clickedLogin();
    }

    void logOut()
    {
        // The button's caption is the login state: "Login" means nobody is logged in, and clicking
        // then would log in.
        if (m_page->upushBtnLogIn->text() != QLatin1String("Login"))
            m_page->clickedLogin();
    }

    // Runs action, which starts a refresh, and waits until the picture run
    // has ended: every picture request through the page's manager has
    // finished (the silent device's after its time-out), and so has every
    // TRUEN camera's exchange.
    bool refreshAndWait(const std::function<void()> &action)
    {
        // The spy and the mark have to be in place before action runs, or an early answer or log
        // line would be missed.
        QSignalSpy finished(m_page->thumbnailFetcher->imageManager(), &QNetworkAccessManager::finished);
        m_mark = lab::readSimLog().size();
        action();
        const int expected = pictureRequestsViaManager();
        // The TRUEN cameras are asked one after another as the run goes,
        // the last of them possibly after every other answer is in.
        return QTest::qWaitFor(
                   [&] { return finished.count() >= expected && !m_page->thumbnailFetcher->isRunning(); }, kWaitMs)
               && finished.count() == expected;
    }

    // Looked up anew on each call, because a rebuild starts from fresh cells. The result is null
    // when no row has the address.
    QStandardItem *pictureCell(const QString &ip) const { return m_page->columnItemWithIp(ip, ColThumbnail); }

    // The cell shows the device's own picture, scaled to fit 186 x 122.
    void checkPicture(const QString &ip)
    {
        QStandardItem *cell = pictureCell(ip);
        // A failing check returns from this helper only. The test is marked as failed, but its
        // function carries on after the call.
        QVERIFY2(cell, qPrintable(ip));
        const QJsonObject picture = siteDevice(ip).value("picture").toObject();
        const bool omv = siteDevice(ip).value("family").toString() == QLatin1String("OMV");
        // Sizes used when the site file names none: 176 x 144 for OMV, 320 x 240 for the others.
        const QSize sent(picture.value("width").toInt(omv ? 176 : 320), picture.value("height").toInt(omv ? 144 : 240));
        const QPixmap shown = cell->data(Qt::DecorationRole).value<QPixmap>();
        QVERIFY2(!shown.isNull(), qPrintable(ip + " shows no picture"));
        // The height is the limit for both default sizes: 320 x 240 becomes 162 x 122, since 122 *
        // 320 / 240 is cut to 162, and 176 x 144 becomes 149 x 122.
        QCOMPARE(shown.size(), sent.scaled(186, 122, Qt::KeepAspectRatio));
        // The site file gives one colour per picture, so a single pixel from the middle, away from
        // the scaled edges, is enough.
        const QColor centre = shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2);
        QVERIFY2(near(centre, QColor(picture.value("color").toString())),
                 qPrintable(ip + " shows " + centre.name() + ", sent " + picture.value("color").toString()));
        // A "Login Failed" left from an earlier refresh must be gone once a picture arrives, which
        // matters in the tests that change the account.
        QCOMPARE(cell->text(), QString());
    }

    void checkLoginFailed(const QString &ip)
    {
        QStandardItem *cell = pictureCell(ip);
        QVERIFY2(cell, qPrintable(ip));
        QCOMPARE(cell->text(), QStringLiteral("Login Failed"));
        QCOMPARE(cell->textAlignment(), Qt::Alignment(Qt::AlignCenter));
        // A cell that never had a decoration passes too, as an invalid variant converts to a null
        // pixmap.
        QVERIFY(cell->data(Qt::DecorationRole).value<QPixmap>().isNull());
    }

    // The requests one device received for path since the mark, as
    // "status scheme user", once the log holds at least `count` of them.
    QStringList exchanges(const QString &ip, const QString &path, int count)
    {
        // The result of the wait is ignored on purpose: after a time-out the list is merely short,
        // and the caller's comparison then shows what did arrive. A count of 0 does not wait.
        lab::waitForSimLog([&](const QList<QJsonObject> &) { return eventsSince(m_mark, "http", ip, path).size() >= count; },
                           5000);
        QStringList out;
        for (const QJsonObject &http : eventsSince(m_mark, "http", ip, path))
            out << exchangeText(http);
        return out;
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        // Qt does not register resources from a static library by itself; this call does it
        // explicitly, before the page needs any of them.
        Q_INIT_RESOURCE(images);
        // QSignalSpy has to store the argument of the manager's finished signal, which needs a
        // registered type.
        qRegisterMetaType<QNetworkReply *>();
        QVERIFY(m_settingsDir.isValid());
        // Comes before any default-constructed QSettings, so that those below and the page's use
        // the temporary folder.
        testsupport::useTestSettings(QStringLiteral("tst_thumbnails_lab"), m_settingsDir.path());
        {
            // The inner scope destroys this object, and so writes the values out, before the page
            // reads its settings.
            QSettings settings;
            settings.setValue(QStringLiteral("http/timeoutMs"), kTimeoutMs);
            settings.setValue(QStringLiteral("accounts/camera/user"), kCameraDefaultUser);
            settings.setValue(QStringLiteral("accounts/camera/password"), kCameraDefaultPassword);
            settings.setValue(QStringLiteral("accounts/truen/user"), kTruenUser);
            settings.setValue(QStringLiteral("accounts/truen/password"), kTruenPassword);
        }
        // The login box writes its settings file into the working folder.
        QVERIFY(m_workDir.isValid());
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_workDir.path()));

        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        m_site = siteDevices(lab::siteFile());
        // Without these two entries scanInto would file the TVT record under an empty MAC, and the
        // encoder checks would have no device to look for.
        QVERIFY(!siteDevice(kEncoderIp).isEmpty() && !siteDevice(kTvtIp).isEmpty());
        QVERIFY2(scanInto(&m_table), qPrintable(QStringLiteral("listed %1 of %2").arg(m_table.size()).arg(m_site.size())));

        m_page.reset(new UDiscoverForm);
        m_page->show();
        // Selected once more after the page has been built and shown, so that the lab interface is
        // in force whatever that did to the selection.
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        // Login and table come before the click, so the first refresh already has the common
        // account and all devices. That click is the refresh pictureOfEachDevice examines.
        logIn(kCommonUser, kCommonPassword);
        m_page->updateTable(&m_table);
        QVERIFY(refreshAndWait([this] { m_page->uckBoxThumbnail->click(); }));
        QVERIFY(m_page->uckBoxThumbnail->isChecked());
        QVERIFY(!m_page->utableDiscover->isColumnHidden(ColThumbnail));
    }

    void cleanupTestCase()
    {
        // The page goes while the application object and m_table still exist.
        m_page.reset();
        QDir::setCurrent(m_previousDir);
    }

    // The rows cause no traffic. Each describes what one device received, and what its cell shows,
    // after the single refresh of initTestCase.
    void pictureOfEachDevice_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");   // as logged: passwords masked
        QTest::addColumn<QString>("host");    // the Host header, i.e. the URL's authority; empty: not reached
        QTest::addColumn<QString>("referer"); // empty: none sent
        QTest::addColumn<QStringList>("exchanges");
        QTest::addColumn<Outcome>("outcome");

        const QString user = kCommonUser;
        // The first request carries no credentials; they follow only after the device's 401, in
        // the scheme it asked for.
        const QStringList challengedThenBasic{"401 - -", "200 Basic " + user};
        const QStringList challengedThenDigest{"401 - -", "200 Digest " + user};

        QTest::newRow("QZ, no account asked") << "10.81.2.1" << "/image2/jpeg" << "" << "10.81.2.1:8088" << ""
                                             << QStringList{"200 - -"} << Outcome::Picture;
        // A single 401 and no second request: the account from the login box is not offered to
        // this device, and the cell reports the failure.
        QTest::newRow("QZ that asks for an account")
            << "10.81.2.2" << "/image2/jpeg" << "" << "" << "" << QStringList{"401 - -"} << Outcome::LoginFailed;
        // The Referer names the device without its port, although the request itself goes to 8080.
        QTest::newRow("RN, Basic") << "10.81.3.1" << "/cgi-bin/video.cgi" << "" << "10.81.3.1:8080"
                                   << "http://10.81.3.1/cgi-bin/admin/setup_main.cgi" << challengedThenBasic
                                   << Outcome::Picture;
        // The account is offered once; after the second 401 there is no further attempt.
        QTest::newRow("RN refusing the account")
            << "10.81.3.2" << "/cgi-bin/video.cgi" << "" << "" << ""
            << QStringList{"401 - -", "401 Digest " + user} << Outcome::LoginFailed;
        // Status 0 stands for no answer. The host is filled in because the request did reach the
        // picture handler, and the cell stays empty instead of reporting a failed login.
        QTest::newRow("RN that never answers") << "10.81.3.3" << "/cgi-bin/video.cgi" << "" << "10.81.3.3:80"
                                               << "http://10.81.3.3/cgi-bin/admin/setup_main.cgi"
                                               << QStringList{"0 - -"} << Outcome::Untouched;
        // Two accounts in one exchange: the query carries the camera account from the settings,
        // while the Basic answer carries the one from the login box.
        QTest::newRow("RN encoder-protocol device")
            << kEncoderIp << "/cgi-bin/GetImage.cgi" << "USER=" + kCameraDefaultUser + "&PWD=<set>&InputNumber=1"
            << kEncoderIp << "" << challengedThenBasic << Outcome::Picture;
        QTest::newRow("OMV") << "10.81.6.1" << "/cgi-nopriv/bmp.cgi" << "type=rgb&single&size=small" << "10.81.6.1:8000"
                             << "" << challengedThenDigest << Outcome::Picture;
        QTest::newRow("ETRO, on port 80 whatever it reports") << "10.81.9.1" << "/config/jpeg.cgi" << "" << "10.81.9.1"
                                                             << "" << challengedThenDigest << Outcome::Picture;
        QTest::newRow("HITRON") << "10.81.5.64" << "/snapshot/1/snapshot.jpg" << "" << "10.81.5.64:8081" << ""
                                << challengedThenBasic << Outcome::Picture;
        QTest::newRow("HITRON recorder keeps its logo")
            << "10.81.5.65" << "/snapshot/1/snapshot.jpg" << "" << "" << "" << QStringList() << Outcome::Logo;
        // The request passes the account check and the refusal comes from the picture handler, so
        // a host is logged even though the cell says "Login Failed".
        QTest::newRow("HITRON page saying Unauthorized")
            << "10.81.5.66" << "/snapshot/1/snapshot.jpg" << "" << "10.81.5.66:80" << "" << QStringList{"403 - -"}
            << Outcome::LoginFailed;
        QTest::newRow("TVT") << kTvtIp << "/GetSnapshot" << "" << "10.81.2.71:8090" << "" << challengedThenDigest
                             << Outcome::Picture;
        QTest::newRow("TRUEN, Digest retry") << "10.81.7.1" << "/capture/ch0.jpg" << "quality=60" << "10.81.7.1:8080"
                                            << "" << challengedThenDigest << Outcome::Picture;
        // This camera holds the TRUEN account, so the common one fails here.
        // truenRetryFallsBackToTheTruenAccount shows the reverse.
        QTest::newRow("TRUEN refusing the retry")
            << "10.81.7.2" << "/capture/ch0.jpg" << "quality=60" << "" << ""
            << QStringList{"401 - -", "401 Digest " + user} << Outcome::LoginFailed;
        QTest::newRow("TRUEN without a challenge") << "10.81.7.3" << "/capture/ch0.jpg" << "quality=60" << "10.81.7.3:80"
                                                  << "" << QStringList{"200 - -"} << Outcome::Picture;
        // Only the second request reaches the picture handler. As it gets no answer, the earlier
        // 401 must not turn into "Login Failed".
        QTest::newRow("TRUEN silent after its challenge")
            << "10.81.7.4" << "/capture/ch0.jpg" << "quality=60" << "10.81.7.4:80" << ""
            << QStringList{"401 - -", "0 Digest " + user} << Outcome::Untouched;
    }
    void pictureOfEachDevice()
    {
        QFETCH(QString, ip);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, host);
        QFETCH(QString, referer);
        QFETCH(QStringList, exchanges);
        QFETCH(Outcome, outcome);

        // The fetched variable exchanges hides the method of the same name, hence this->.
        QCOMPARE(this->exchanges(ip, path, exchanges.size()), exchanges);
        for (const QJsonObject &http : eventsSince(m_mark, "http", ip, path)) {
            QCOMPARE(http.value("method").toString(), QStringLiteral("GET"));
            QCOMPARE(http.value("query").toString(), query);
        }
        // Requests that passed the device's check reached its picture handler,
        // which logged their headers.
        const QList<QJsonObject> pictures = eventsSince(m_mark, "picture", ip, path);
        // Works both ways: a row without a host must have no picture event, and a row with one
        // must have at least one, so the loop below cannot pass by finding nothing.
        QCOMPARE(pictures.isEmpty(), host.isEmpty());
        for (const QJsonObject &picture : pictures) {
            QCOMPARE(picture.value("host").toString(), host);
            QCOMPARE(picture.value("referer").toString(), referer);
        }

        switch (outcome) {
        case Outcome::Picture:
            checkPicture(ip);
            break;
        case Outcome::LoginFailed:
            checkLoginFailed(ip);
            break;
        case Outcome::Untouched:
            QCOMPARE(pictureCell(ip)->text(), QString());
            // isValid tells a decoration that was never set from one set to an empty pixmap.
            QVERIFY(!pictureCell(ip)->data(Qt::DecorationRole).isValid());
            break;
        case Outcome::Logo:
            QVERIFY(pictureCell(ip)->data(Qt::DecorationRole).isValid());
            QCOMPARE(pictureCell(ip)->text(), QString());
            break;
        }
    }

    // The TRUEN retry's uri is the whole URL, and the realm, nonce and qop
    // are the device's own.
    void truenRetryNamesTheWholeUrl()
    {
        const QList<QJsonObject> pictures = eventsSince(m_mark, "picture", QStringLiteral("10.81.7.1"));
        // The refused first request never reaches the picture handler, so only the retry is
        // counted.
        QCOMPARE(pictures.size(), 1);
        const QJsonObject digest = pictures.at(0).value("digest").toObject();
        QCOMPARE(digest.value("uri").toString(), QStringLiteral("http://10.81.7.1:8080/capture/ch0.jpg?quality=60"));
        QCOMPARE(digest.value("realm").toString(), QStringLiteral("TRUEN Camera"));
        QCOMPARE(digest.value("qop").toString(), QStringLiteral("auth"));
        QCOMPARE(digest.value("username").toString(), kCommonUser);
    }

    void encoderDetails()
    {
        const QString mac = macOf(kEncoderIp);
        // The details arrive independently of the picture run that initTestCase waited for, so
        // each value is polled. The DNS server is polled in the record itself, and the copy is
        // taken once all four are in.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->columnItemWithIp(kEncoderIp, ColVersion)->text(),
                                  QStringLiteral("QZC-EN410 V142"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->columnItemWithIp(kEncoderIp, ColNetmask)->text(),
                                  QStringLiteral("255.255.255.0"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->columnItemWithIp(kEncoderIp, ColGateway)->text(),
                                  QStringLiteral("10.81.9.254"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_table.value(mac).dns, QStringLiteral("10.81.9.53"), kWaitMs);
        const camInfo record = m_table.value(mac);
        QCOMPARE(record.version, QStringLiteral("QZC-EN410 V142"));
        QCOMPARE(record.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(record.gateway, QStringLiteral("10.81.9.254"));
        QCOMPARE(m_page->columnItemWithIp(kEncoderIp, ColVersion)->textAlignment(), Qt::Alignment(Qt::AlignCenter));

        // The four requests of the table rebuild, each once.
        const QList<QJsonObject> requests = eventsSince(0, "json-value", kEncoderIp);
        QStringList asked;
        for (const QJsonObject &request : requests) {
            QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
            QCOMPARE(request.value("path").toString(), QStringLiteral("/cgi-bin/GetJsonValue.cgi"));
            QCOMPARE(request.value("query").toString(), QStringLiteral("TYPE=json"));
            QCOMPARE(request.value("contentType").toString(), QStringLiteral("application/json"));
            QCOMPARE(request.value("accept").toString(), QStringLiteral("application/json"));
            const QString name = request.value("data").toString();
            QCOMPARE(request.value("body").toString(),
                     QStringLiteral("{\"jsonData\": {\"username\":\"%1\", \"password\":\"<set>\", \"file\":\"param\", "
                                    "\"data\":\"%2\"}}")
                         .arg(kCameraDefaultUser, name));
            QCOMPARE(request.value("username").toString(), kCameraDefaultUser);
            QVERIFY(request.value("passwordOk").toBool());
            QCOMPARE(request.value("status").toInt(), 200);
            asked << name;
        }
        // The four requests may arrive in any order, so both lists are compared sorted; keep the
        // expected one in alphabetical order.
        asked.sort();
        QCOMPARE(asked, QStringList({"All.General.FirmwareVersion.VALUE", "All.Network._1.CurrentDefaultDns.VALUE",
                                     "All.Network._1.CurrentDefaultGateway.VALUE",
                                     "All.Network._1.CurrentSubnetMask.VALUE"}));
    }

    // With a user name but no password the TRUEN retry takes the TRUEN
    // family's own account: the camera that has it now shows its picture,
    // the one with the common account refuses.
    void truenRetryFallsBackToTheTruenAccount()
    {
        logOut();
        // Logging in is itself what starts the refresh, so it runs inside refreshAndWait.
        QVERIFY(refreshAndWait([this] { logIn(kCommonUser, QString()); }));
        QCOMPARE(exchanges(QStringLiteral("10.81.7.2"), "/capture/ch0.jpg", 2),
                 QStringList({"401 - -", "200 Digest " + kTruenUser}));
        checkPicture(QStringLiteral("10.81.7.2"));
        QCOMPARE(exchanges(QStringLiteral("10.81.7.1"), "/capture/ch0.jpg", 2),
                 QStringList({"401 - -", "401 Digest " + kTruenUser}));
        checkLoginFailed(QStringLiteral("10.81.7.1"));

        // Puts the common account back, which rescanAsksAgain needs for its pictures.
        logOut();
        QVERIFY(refreshAndWait([this] { logIn(kCommonUser, kCommonPassword); }));
        checkPicture(QStringLiteral("10.81.7.1"));
    }

    // A rebuild after a new scan starts from empty cells and asks every
    // device again, details included.
    void rescanAsksAgain()
    {
        const int detailsBefore = eventsSince(0, "json-value", kEncoderIp).size();
        // Scanned into a separate table, because the page still points at m_table and scanInto
        // begins by clearing its target. The new records move over inside the action, after the
        // mark is set.
        QHash<QString, camInfo> rescanned;
        QVERIFY(scanInto(&rescanned));
        QVERIFY(refreshAndWait([&] {
            m_table = rescanned;
            m_page->updateTable(&m_table);
        }));
        for (const QString &ip : {QStringLiteral("10.81.2.1"), QStringLiteral("10.81.3.1"), kEncoderIp,
                                  QStringLiteral("10.81.6.1"), QStringLiteral("10.81.9.1"), QStringLiteral("10.81.5.64"),
                                  kTvtIp, QStringLiteral("10.81.7.1"), QStringLiteral("10.81.7.3")}) {
            const QJsonObject device = siteDevice(ip);
            // Taken from the first picture request the device ever logged, so the paths need not
            // be listed a second time.
            const QString path = eventsSince(0, "picture", ip).value(0).value("path").toString();
            const QList<QJsonObject> asked = eventsSince(m_mark, "http", ip, path);
            QVERIFY2(!asked.isEmpty(), qPrintable(ip + " was not asked again"));
            // Credentials the manager remembered may now go with the first
            // request; whatever came before the answer was refused unasked.
            QCOMPARE(asked.last().value("status").toInt(), 200);
            // Both "401 - -, 200 Digest admin" and a lone "200 Digest admin" pass; with one entry
            // the loop does not run.
            for (int i = 0; i + 1 < asked.size(); ++i)
                QCOMPARE(exchangeText(asked.at(i)), QStringLiteral("401 - -"));
            checkPicture(ip);
        }
        checkLoginFailed(QStringLiteral("10.81.2.2"));
        checkLoginFailed(QStringLiteral("10.81.5.66"));
        QTRY_COMPARE_WITH_TIMEOUT(eventsSince(0, "json-value", kEncoderIp).size(), detailsBefore + 4, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->columnItemWithIp(kEncoderIp, ColVersion)->text(),
                                  QStringLiteral("QZC-EN410 V142"), kWaitMs);
    }

    void uncheckingHidesThePictures()
    {
        m_page->uckBoxThumbnail->click();
        QVERIFY(!m_page->uckBoxThumbnail->isChecked());
        QVERIFY(!m_page->upushBtnRefreshThumbnail->isEnabled());
        QVERIFY(m_page->utableDiscover->isColumnHidden(ColThumbnail));
        for (int row = 0; row < m_page->proxyModel->rowCount(); ++row)
            QCOMPARE(m_page->utableDiscover->rowHeight(row), 50);

        // A refresh asks nobody now. The detail requests, which go out
        // whatever the box says, mark the end of anything it might have sent.
        const int mark = lab::readSimLog().size();
        m_page->refreshThumbnails();
        m_page->getCellinxInfo();
        QVERIFY(lab::waitForSimLog([&](const QList<QJsonObject> &) {
            return eventsSince(mark, "json-value", kEncoderIp).size() >= 4;
        }, kWaitMs));
        const QList<QJsonObject> log = lab::readSimLog();
        // Looks at the events of all devices, not just the encoder's.
        for (int i = mark; i < log.size(); ++i)
            QVERIFY2(log.at(i).value("event").toString() != QLatin1String("picture"),
                     qPrintable(log.at(i).value("device").toString() + " was asked for a picture"));
    }

    // The main window's scan asks for the pictures once it has ended and
    // waits for none of them: what the user asks for while they come (a
    // launcher, a row's double-click, another scan) runs after the scan's own
    // call has returned, never inside it.
    void nothingRunsInsideTheScan()
    {
        // A complete main window with its own page, independent of m_page, so login and picture
        // box have to be set again.
        LabWindow lab;
        QVERIFY(lab.open(true));
        UDiscoverForm *page = lab.page();
        page->editUser->setText(kCommonUser);
        page->editPassword->setText(kCommonPassword);
        page->upushBtnLogIn->click();
        page->uckBoxThumbnail->click();
        QVERIFY(page->uckBoxThumbnail->isChecked());

        // True only while the first click on the search button is on the call stack. Anything
        // recorded meanwhile ran in an event loop nested inside the scan and gets the suffix that
        // fails the final comparison.
        bool firstScanOpen = false;
        QStringList ran;
        auto record = [&](const QString &what) {
            ran << (firstScanOpen ? what + QStringLiteral(" (inside the first scan)") : what);
        };
        // The launchers are replaced by recorders, so the buttons leave a trace in ran instead of
        // opening anything.
        page->launchers.fwUpgrade = [&](UDiscoverForm *) { record("firmware"); };
        page->launchers.networkSetup = [&](UDiscoverForm *, const QString &mac) { record("setup " + mac); };
        int scans = 0;
        QObject::connect(page, &UDiscoverForm::notifyDiscoverDevices, page, [&](int) {
            // The first notification is the scan under test itself; only later ones count as asked
            // for by the user.
            if (++scans > 1)
                record("scan");
        });

        // The user, once the scan has given the page back and its pictures
        // are on their way (the silent cameras hold theirs for the whole
        // time-out).
        bool acted = false;
        QString doubleClicked;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, page, [&] {
            // Polls until the first scan has ended and the page accepts input again.
            if (lab.scanEnds() < 1 || !page->isEnabled())
                return;
            // Stopped first, so that events processed during the clicks below cannot enter this
            // handler again.
            user.stop();
            page->upushBtnFwUpgrade->click();
            QTableView *view = page->utableDiscover;
            // Row 0 as the view shows it, through the proxy. Its MAC is read before the click, to
            // compare with what the setup launcher receives.
            const QModelIndex name = page->proxyModel->index(0, ColName);
            doubleClicked = name.data(RoleMac).toString();
            const QPoint at = view->visualRect(name).center();
            // An item view accepts a double-click only on the index it last saw pressed, so a
            // plain click goes first. visualRect is in viewport coordinates, hence the viewport as
            // target.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            page->upushBtnSearch->click();
            acted = true;
        });
        user.start();

        page->ucomboBoxDevices->setCurrentIndex(ClassAll);
        firstScanOpen = true;
        page->upushBtnSearch->click();
        firstScanOpen = false;
        QVERIFY(QTest::qWaitFor([&] { return acted; }, kWaitMs));
        QVERIFY(lab.waitForScan(0, 4));
        QVERIFY(!doubleClicked.isEmpty());
        // Checks order and place together: a launcher started too early would read "firmware
        // (inside the first scan)" and fail.
        QCOMPARE(ran, QStringList({ "firmware", "setup " + doubleClicked, "scan" }));
        QVERIFY(page->isEnabled());
        // The scans must not leave a busy cursor behind.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

// Creates the QApplication the widgets need and runs the private slots in declaration order.
QTEST_MAIN(TestThumbnailsLab)
#include "tst_thumbnails_lab.moc"
