// The firmware dialog's uploads to RN and TRUEN cameras (played by small
// HTTP servers on 127.0.0.x) and its TVT upgrades through the SDK stand-in:
// the exact requests, the Digest answers checked here on their own, the
// progress polls and every row text they lead to, the order of the SDK
// calls, and what is given back when a run ends or the dialog closes.

#include "firmware/FwRnUploadClient.h"
#include "firmware/FwTvtUpgradeClient.h"
#include "firmware/FwUpdateState.h"
#include "firmware/FwUpgradeDialog.h"

#include "devicelist/DeviceTableRoles.h"

#include "FwDialogFixture.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "MessageBoxWatcher.h"
#include "StaleNonceCamera.h"
#include "TvtStandin.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace fwdialog;

namespace {

camInfo camera(const QString &type, const QString &name, const QString &ip, const QString &mac,
               const QString &port = QString())
{
    camInfo info = device(type, name, ip, mac);
    info.webPort = port;
    info.httpPort = port;
    info.dataPort = port;
    info.version = QStringLiteral("old");
    return info;
}

loopback::Response answer(int status, const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    loopback::Response response;
    response.status = status;
    response.reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Status";
    response.body = body;
    response.headers = headers;
    return response;
}

loopback::Response basicChallenge()
{
    return answer(401, "401", { { "WWW-Authenticate", "Basic realm=\"RN\"" } });
}

// A plain image's camera: a request without an Authorization header draws
// its Digest challenge, one with it gets taken.
loopback::Response behindChallenge(const loopback::Request &request, const loopback::Response &taken)
{
    if (!request.hasHeader("Authorization"))
        return answer(401, "", { { "WWW-Authenticate", "Digest realm=\"IP Camera\", nonce=\"n\"" } });
    return taken;
}

QByteArray basic(const QByteArray &user, const QByteArray &password)
{
    return "Basic " + (user + ':' + password).toBase64();
}

// The parts of a multipart body as "headers\r\n\r\nbody" texts, split at
// the boundary the test expects.
QList<QByteArray> partsOf(const QByteArray &body, const QByteArray &boundary)
{
    QList<QByteArray> parts;
    const QByteArray delimiter = "--" + boundary;
    int at = body.indexOf(delimiter);
    while (at >= 0) {
        const int start = at + delimiter.size();
        if (body.mid(start, 2) == "--")
            break;
        const int next = body.indexOf("\r\n" + delimiter, start);
        if (next < 0)
            break;
        parts << body.mid(start + 2, next - start - 2);
        at = next + 2;
    }
    return parts;
}

QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The RN poll is ticked by the test alone: the live timer is stopped, and
// wherever the client starts it again (a row still waits) its first tick
// would come long after the test has ended.
void handTicksOnly(FwUpgradeDialog &dialog)
{
    dialog.rnClient().setPollIntervalMs(60 * 60 * 1000);
    dialog.rnClient().pollTimer().stop();
}

} // namespace

class TestFwCameras : public QObject, private fwdialog::Fixture
{
    Q_OBJECT

private:
    TvtStandinSites m_tvt;

    static QJsonObject tvtDevice(const QString &ip, const QString &mac, const QJsonObject &upgrade)
    {
        return { { "kind", 1 },          { "name", "IPC" },
                 { "ip", ip },           { "mac", mac },
                 { "sdkPort", 6036 },    { "account", QJsonObject{ { "user", "admin" }, { "password", "pw" } } },
                 { "upgrade", upgrade } };
    }

    struct Played
    {
        QString ip;
        QString mac;
        QString port;
    };

    // A plain image to RN cameras "A" and "B" as played, started; the test
    // ticks the poll itself. The time-outs are long for the rest of the
    // test: a poll answer the test holds is never given up, however slow
    // the machine.
    std::unique_ptr<FwUpgradeDialog> plainImageRunOnTwo(const Played &a, const Played &b, int rowLimitMs = 0)
    {
        testsupport::useTimeouts(60000, 60000);
        auto dialog = dialogFor({ camera("RN", "A", a.ip, a.mac, a.port), camera("RN", "B", b.ip, b.mac, b.port) });
        if (rowLimitMs > 0)
            dialog->setRowLimitMs(rowLimitMs);
        choose(*dialog, writeFile("cam_1.2.3_45.img", "IMAGE"));
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        return dialog;
    }

    // The calls the stand-in saw, each as "Name" or "Name(detail)".
    QStringList tvtCalls(const QStringList &shown = {})
    {
        QStringList out;
        for (const QJsonObject &call : standinCalls(m_tvt.logPath())) {
            QString name = call.value("call").toString();
            name.remove(QStringLiteral("NET_SDK_"));
            if (!shown.isEmpty() && !shown.contains(name))
                continue;
            if (name == QLatin1String("UpgradeIPC"))
                name += QStringLiteral("(kind %1)").arg(call.value("kind").toInt());
            out << name;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        setUpFixture(QStringLiteral("tst_fw_cameras"));
        QVERIFY(m_tvt.load(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), m_dir.path()));
    }

    void init()
    {
        m_watcher->clear();
        testsupport::useTimeouts(kTimeoutMs, kCommandTimeoutMs);
    }
    void cleanup() { QVERIFY(m_watcher->seen().isEmpty()); }

    // ---- RN, EN image ----------------------------------------------------

    // The upload goes as one form, the account only when the camera asks;
    // the poll carries the account in its URL, whatever its characters.
    void rnEnImageUploadAndPoll()
    {
        const QByteArray password = "p@ss:w/rd#%?&~";
        QByteArray pollBody = "1/80";
        loopback::Server server([&](const loopback::Request &request) {
            const QByteArray expected = basic("admin", password);
            if (request.header("Authorization") != expected)
                return basicChallenge();
            if (request.path() == "/admin/appupdate.cgi")
                return answer(200, "Upload success");
            return answer(200, pollBody);
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.21"))));
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.21", "00:1C:A8:40:00:01", server.port()) },
                                QString::fromUtf8(password));
        choose(*dialog, writeFile("cam_EN_2.0.1_7.img", QByteArray(300000, 't')));
        QCOMPARE(dialog->fileType(), int(FwFileType::RnImgEn));
        runAndWaitForStart(*dialog);
        QVERIFY(dialog->rnClient().pollTimer().isActive());
        QCOMPARE(dialog->rnClient().pollTimer().interval(), 6000);
        handTicksOnly(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 10000);

        const loopback::Request upload = server.requests().at(1);
        QCOMPARE(upload.method + ' ' + upload.target, QByteArray("POST /admin/appupdate.cgi"));
        QVERIFY(!server.requests().at(0).hasHeader("Authorization"));
        const QByteArray contentType = upload.header("Content-Type");
        QVERIFY2(contentType.startsWith("multipart/form-data; boundary="), contentType);
        QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
        boundary.replace('"', "");
        const QList<QByteArray> parts = partsOf(upload.body, boundary);
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.at(0), QByteArray("Content-Disposition: form-data; name=\"upfile\"; "
                                         "filename=\"cam_EN_2.0.1_7.img\"\r\n"
                                         "Content-Type: multipart/form-data\r\n\r\n")
                                  + QByteArray(300000, 't'));
        QCOMPARE(status(*dialog, "00:1C:A8:40:00:01"), QStringLiteral("Update in progress: 0% complete"));
        QCOMPARE(dialog->tableModel()->item(0, ColVersion)->text(), QStringLiteral("old"));

        const QStringList expected = { "Update in progress: 40% complete", "Update in progress: 90% complete",
                                       "Completed" };
        QStringList seen;
        for (const QByteArray &body : { QByteArray("1/80"), QByteArray("2/80"), QByteArray("0/0") }) {
            pollBody = body;
            const int before = server.requests().size();
            dialog->rnClient().poll();
            // The first poll draws the challenge; the account is then
            // offered at once.
            QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > before, 5000);
            QTest::qWait(300);
            seen << status(*dialog, "00:1C:A8:40:00:01");
        }
        QCOMPARE(seen, expected);
        QCOMPARE(server.requests().last().target, QByteArray("/cgi-bin/getUploadStatus.cgi?cmd=progress"));
        QVERIFY(!server.requests().last().hasHeader("Referer"));
        QCOMPARE(dialog->tableModel()->item(0, ColVersion)->text(), QStringLiteral("2.0.1_7"));
        // The last row has ended: the poll stops.
        QVERIFY(!dialog->rnClient().pollTimer().isActive());
    }

    // An EN camera behind Digest whose nonces go stale while the image is
    // on its way: Qt sends the image again by itself after each stale
    // answer. From one that takes no pass the upload is given up after the
    // fourth, and the row fails with the run's controls back; one that
    // takes the second pass, or the third after a stale answer, goes on to
    // "Completed" through its poll.
    void rnEnImageStaleNonces_data()
    {
        QTest::addColumn<int>("staleAnswers"); // -1: every pass with the account
        QTest::addColumn<int>("passesRead");
        QTest::addColumn<QString>("ending");
        QTest::newRow("every pass stale") << -1 << 4 << "Failed";
        QTest::newRow("refused once, then taken") << 0 << 2 << "Completed";
        QTest::newRow("stale once, then taken") << 1 << 3 << "Completed";
    }
    void rnEnImageStaleNonces()
    {
        QFETCH(int, staleAnswers);
        QFETCH(int, passesRead);
        QFETCH(QString, ending);
        // 16 MiB read 1 MiB every 100 ms: over a second and a half a pass.
        loopback::StaleNonceCamera played(staleAnswers, 1024 * 1024, 100);
        played.setTakenAnswer("Upload success");
        played.setBodylessAnswer("2/100");
        QVERIFY(played.listen(QHostAddress(QStringLiteral("127.0.0.39"))));
        const QString mac = QStringLiteral("00:1C:A8:40:00:12");
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.39", mac, QString::number(played.port())) });
        // Far longer than the passes: the row does not end at its limit.
        dialog->setRowLimitMs(60000);
        choose(*dialog, writeFile("cam_EN_2.0.1_7.img", QByteArray(16 * 1024 * 1024, 'e')));
        handTicksOnly(*dialog);
        LogCapture log;
        runAndWaitForStart(*dialog);

        if (ending == QLatin1String("Completed")) {
            QTRY_COMPARE_WITH_TIMEOUT(played.passesRead(), passesRead, 30000);
            QTest::qWait(300);
            dialog->rnClient().poll();
            QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, mac), QStringLiteral("Update in progress: 100% complete"), 5000);
            played.setBodylessAnswer("0/0");
            dialog->rnClient().poll();
        }
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, mac), ending, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 5000);
        QVERIFY(dialog->upushBtnFileSelect->isEnabled() && dialog->u_username->isEnabled()
                && dialog->u_password->isEnabled());
        QCOMPARE(played.passesRead(), passesRead);
        const QStringList givenUp = log.lines().filter(QStringLiteral("HTTP: upload sent 4 times without an answer"));
        QCOMPARE(givenUp.size(), ending == QLatin1String("Failed") ? 1 : 0);
    }

    // ---- RN, plain image: the Digest answer ---------------------------------

    void rnImageDigestUpload_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<QByteArray>("realm");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("qop");
        QTest::newRow("any order, blanks, quotes")
            << QByteArray("Digest qop=\"auth\", nonce=\"NzQ4ZmE=\", realm=\"RN Camera\", algorithm=MD5, stale=FALSE")
            << QByteArray("RN Camera") << QByteArray("NzQ4ZmE=") << QByteArray("auth");
        QTest::newRow("no qop") << QByteArray("Digest realm=\"RN Camera\", nonce=\"a1b2c3\"") << QByteArray("RN Camera")
                                << QByteArray("a1b2c3") << QByteArray("auth");
        QTest::newRow("no realm") << QByteArray("Digest nonce=\"d4e5f6\",qop=\"auth\"") << QByteArray("IP Camera")
                                  << QByteArray("d4e5f6") << QByteArray("auth");
    }
    void rnImageDigestUpload()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(QByteArray, realm);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, qop);
        loopback::Server server([&](const loopback::Request &request) {
            if (!request.hasHeader("Authorization"))
                return answer(401, "401", { { "WWW-Authenticate", challenge } });
            return answer(200, "Upgrade starting: success");
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.22"))));
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.22", "00:1C:A8:40:00:02", server.port()) },
                                QStringLiteral("s3cret"));
        choose(*dialog, writeFile("cam_1.2.3_45.img", "RN-PLAIN-IMAGE"));
        QCOMPARE(dialog->fileType(), int(FwFileType::RnImg));
        runAndWaitForStart(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 10000);

        const loopback::Request first = server.requests().at(0);
        QCOMPARE(first.method + ' ' + first.target, QByteArray("POST /cgi-bin/admin/code_update"));
        QCOMPARE(first.header("Content-Type"), QByteArray("multipart/form-data"));
        QCOMPARE(first.header("Referer"), QByteArray("http://127.0.0.22/cgi-bin/admin/setup_main.cgi"));
        QCOMPARE(first.body, QByteArray());

        const loopback::Request upload = server.requests().at(1);
        QCOMPARE(upload.method + ' ' + upload.target, QByteArray("POST /cgi-bin/admin/code_update"));
        QCOMPARE(upload.header("Content-Type"),
                 QByteArray("multipart/form-data; boundary=\"---------------------------7e531f11330e92\""));
        QCOMPARE(upload.header("Content-Disposition"),
                 QByteArray("form-data; name=\"FileInput\"; filename=\"cam_1.2.3_45.img\""));
        QCOMPARE(upload.header("MIME-Version"), QByteArray("1.0"));
        QCOMPARE(partsOf(upload.body, "---------------------------7e531f11330e92"),
                 QList<QByteArray>{ "Content-Disposition: form-data; name=\"FileInput\"; "
                                    "filename=\"cam_1.2.3_45.img\"\r\n"
                                    "Content-Type: application/octet-stream\r\n\r\nRN-PLAIN-IMAGE" });

        // The Authorization value, rebuilt here from the challenge alone.
        const QByteArray authorization = upload.header("Authorization");
        const QByteArray cnonce = loopback::digestParams(authorization).value("cnonce");
        QCOMPARE(cnonce.size(), 32);
        const QByteArray ha1 = md5Hex("admin:" + realm + ":s3cret");
        const QByteArray ha2 = md5Hex("POST:/cgi-bin/admin/code_update");
        const QByteArray response = md5Hex(ha1 + ':' + nonce + ":00000001:" + cnonce + ':' + qop + ':' + ha2);
        QCOMPARE(authorization, "Digest username=\"admin\",realm=\"" + realm + "\",nonce=\"" + nonce
                                    + "\",uri=\"/cgi-bin/admin/code_update\",cnonce=\"" + cnonce
                                    + "\",nc=00000001,response=\"" + response + "\",qop=\"" + qop
                                    + "\",charset=utf-8,algorithm=\"MD5\"");
        // "success": the row waits for the poll.
        QTest::qWait(100);
        QCOMPARE(status(*dialog, "00:1C:A8:40:00:02"), QStringLiteral("Update in progress: 0% complete"));
    }

    // The answer is sent once: a camera that refuses it again fails the login.
    void rnImageDigestRefusedTwice()
    {
        loopback::DigestDoor door{ "admin", "other" };
        loopback::Server server([&](const loopback::Request &request) { return door.handle(request, "success"); });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.23"))));
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.23", "00:1C:A8:40:00:03", server.port()) });
        choose(*dialog, writeFile("cam_1.2.3_45.img", "RN-PLAIN-IMAGE"));
        runAndWaitForStart(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:40:00:03"), QStringLiteral("Failed login"), 10000);
        QTest::qWait(200);
        QCOMPARE(server.requests().size(), 2);
    }

    // What the upload's answer says: "failed" in any letter case leaves
    // the row to the poll.
    void rnUploadAnswers_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("state");
        QTest::newRow("success") << 200 << QByteArray("Upload SUCCESS") << "Update in progress: 0% complete";
        QTest::newRow("starting") << 200 << QByteArray("Starting file upload") << "Update in progress: 0% complete";
        QTest::newRow("failed, any case") << 500 << QByteArray("Upload FAILED") << "Update in progress: 0% complete";
        QTest::newRow("other answer") << 200 << QByteArray("busy") << "Failed";
        QTest::newRow("server error") << 500 << QByteArray("oops") << "Failed";
    }
    void rnUploadAnswers()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(QString, state);
        loopback::Server server([&](const loopback::Request &) { return answer(code, body); });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.24"))));
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.24", "00:1C:A8:40:00:04", server.port()) });
        choose(*dialog, writeFile("cam_EN_2.0.1.img", "EN-IMAGE"));
        runAndWaitForStart(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
        QTest::qWait(200);
        QCOMPARE(status(*dialog, "00:1C:A8:40:00:04"), state);
    }

    // A camera that takes the image at once and answers only after writing
    // its flash, well after the time-out setting: the answer is waited for,
    // and the poll then follows the camera to its end.
    void rnLateUploadAnswer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("pollBody");
        QTest::newRow("EN image") << "cam_EN_2.0.1.img" << QByteArray("2/100");
        QTest::newRow("plain image") << "cam_1.2.3_45.img" << QByteArray("x=100&y=100");
    }
    void rnLateUploadAnswer()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, pollBody);
        QByteArray nextPoll = pollBody;
        bool answered = false;
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/admin/code_update" && !request.hasHeader("Authorization"))
                return answer(401, "", { { "WWW-Authenticate", "Digest realm=\"IP Camera\", nonce=\"n\"" } });
            if (request.path() == "/admin/appupdate.cgi" || request.path() == "/cgi-bin/admin/code_update") {
                loopback::Response late = answer(200, "Upgrade starting: success");
                late.delayMs = 3 * kTimeoutMs;
                return late;
            }
            const QByteArray body = nextPoll;
            nextPoll = "0/0";
            answered = true;
            return answer(200, body);
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.28"))));
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.28", "00:1C:A8:40:00:08", server.port()) });
        choose(*dialog, writeFile(file, QByteArray(200000, 'r')));
        runAndWaitForStart(*dialog);
        // The polls are made here, one by one.
        handTicksOnly(*dialog);
        const int uploads = file.contains(QLatin1String("EN")) ? 1 : 2;
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), uploads, 10000);
        // The answer comes, and is judged, well after the time-out.
        QTest::qWait(4 * kTimeoutMs);
        QCOMPARE(status(*dialog, "00:1C:A8:40:00:08"), QStringLiteral("Update in progress: 0% complete"));
        for (int poll = 0; poll < 2 && status(*dialog, "00:1C:A8:40:00:08") != QLatin1String("Completed"); ++poll) {
            answered = false;
            dialog->rnClient().poll();
            QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
            QTest::qWait(300);
        }
        QCOMPARE(status(*dialog, "00:1C:A8:40:00:08"), QStringLiteral("Completed"));
    }

    // ---- RN polls ---------------------------------------------------------

    void rnPolls_data()
    {
        QTest::addColumn<QString>("file");
        // Per poll; 0: the connection is refused, -1: "200" once the poll has
        // timed out (a camera busy taking its image).
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QList<QByteArray>>("bodies"); // per poll
        QTest::addColumn<int>("idleSeconds");        // since the last upload answer
        QTest::addColumn<QStringList>("texts");      // after each poll

        const QString en = QStringLiteral("cam_EN_2.0.1.img");
        const QString plain = QStringLiteral("cam_1.2.3_45.img");
        QTest::newRow("EN: 0/0 before stage 2 changes nothing")
            << en << QList<int>{ 200, 200 } << QList<QByteArray>{ "1/20", "0/0" } << 0
            << QStringList{ "Update in progress: 10% complete", "Update in progress: 10% complete" };
        QTest::newRow("EN: silence after stage 2 is completion")
            << en << QList<int>{ 200, 0 } << QList<QByteArray>{ "2/0", "" } << 0
            << QStringList{ "Update in progress: 50% complete", "Completed" };
        // A camera that answers, however oddly, is not restarting.
        QTest::newRow("EN: an answer past the cap after stage 2 fails")
            << en << QList<int>{ 200, 200 } << QList<QByteArray>{ "2/0", QByteArray(1024 * 1024 + 1, '7') } << 0
            << QStringList{ "Update in progress: 50% complete", "Failed" };
        QTest::newRow("EN: silence before stage 2 fails")
            << en << QList<int>{ 200, 0 } << QList<QByteArray>{ "1/50", "" } << 0
            << QStringList{ "Update in progress: 25% complete", "Failed" };
        QTest::newRow("EN: a late answer before stage 2 is no news")
            << en << QList<int>{ 200, -1, 200 } << QList<QByteArray>{ "1/20", "2/20", "2/40" } << 0
            << QStringList{ "Update in progress: 10% complete", "Update in progress: 10% complete",
                            "Update in progress: 70% complete" };
        QTest::newRow("EN: refused account") << en << QList<int>{ 401 } << QList<QByteArray>{ "" } << 0
                                             << QStringList{ "Failed login" };
        QTest::newRow("EN: no slash") << en << QList<int>{ 200 } << QList<QByteArray>{ "1" } << 0
                                      << QStringList{ "Update in progress: 0% complete" };
        QTest::newRow("plain: stages to completion")
            << plain << QList<int>{ 200, 200, 200 }
            << QList<QByteArray>{ "x=2&y=0", "x=45&y=70", "x=100&y=100" } << 0
            << QStringList{ "Update in progress: Kernel Updating...", "Update in progress: 70% complete",
                            "Completed" };
        QTest::newRow("plain: a minus fails whatever the numbers")
            << plain << QList<int>{ 200 } << QList<QByteArray>{ "x=50&y=-1" } << 0 << QStringList{ "Failed" };
        QTest::newRow("plain: a late answer before the upload is no news")
            << plain << QList<int>{ 200, -1, 200 } << QList<QByteArray>{ "x=0&y=0", "x=45&y=50", "x=45&y=70" } << 10
            << QStringList{ "Waiting...", "Waiting...", "Update in progress: 70% complete" };
        QTest::newRow("plain: nothing yet") << plain << QList<int>{ 200 } << QList<QByteArray>{ "x=0&y=0" } << 10
                                            << QStringList{ "Waiting..." };
        QTest::newRow("plain: nothing for 200 s")
            << plain << QList<int>{ 200 } << QList<QByteArray>{ "x=0&y=0" } << 200 << QStringList{ "Timeout" };
        QTest::newRow("plain: fewer than four words")
            << plain << QList<int>{ 200 } << QList<QByteArray>{ "x=45" } << 0
            << QStringList{ "Update in progress: 0% complete" };
        QTest::newRow("plain: silence after the upload is completion")
            << plain << QList<int>{ 200, 0 } << QList<QByteArray>{ "x=45&y=70", "" } << 0
            << QStringList{ "Update in progress: 70% complete", "Completed" };
    }
    void rnPolls()
    {
        QFETCH(QString, file);
        QFETCH(QList<int>, codes);
        QFETCH(QList<QByteArray>, bodies);
        QFETCH(int, idleSeconds);
        QFETCH(QStringList, texts);
        int poll = -1;
        auto server = std::make_unique<loopback::Server>([&](const loopback::Request &request) {
            if (!request.path().contains("Status") && !request.path().contains("system_up")) {
                if (request.path() == "/cgi-bin/admin/code_update" && !request.hasHeader("Authorization"))
                    return answer(401, "", { { "WWW-Authenticate", "Digest realm=\"IP Camera\", nonce=\"n\"" } });
                return answer(200, "success");
            }
            if (codes.value(poll) < 0) {
                loopback::Response late = answer(200, bodies.value(poll));
                late.delayMs = 2 * kTimeoutMs;
                return late;
            }
            return answer(codes.value(poll), bodies.value(poll));
        });
        QVERIFY(server->listen(QHostAddress(QStringLiteral("127.0.0.25"))));
        const QString port = server->port();
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.25", "00:1C:A8:40:00:05", port) });
        choose(*dialog, writeFile(file, "IMAGE"));
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        QStandardItem *cell = cellOf(*dialog, "00:1C:A8:40:00:05");
        QTRY_VERIFY_WITH_TIMEOUT(dialog->rnClient().lastActivity("00:1C:A8:40:00:05").isValid(), 5000);
        QTest::qWait(200);
        dialog->rnClient().setLastActivity("00:1C:A8:40:00:05", QDateTime::currentDateTime().addSecs(-idleSeconds));
        QStringList seen;
        for (poll = 0; poll < codes.size(); ++poll) {
            if (codes.at(poll) == 0)
                server.reset(); // nothing listens there any more
            const int before = server ? server->requests().size() : 0;
            QSignalSpy changed(dialog->tableModel(), &QStandardItemModel::itemChanged);
            dialog->rnClient().poll();
            if (server)
                QTRY_VERIFY_WITH_TIMEOUT(server->requests().size() > before, 5000);
            // The answer has been judged once the poll's reply is gone.
            QTest::qWait(codes.at(poll) < 0 ? kTimeoutMs + 300 : 300);
            seen << cell->text();
        }
        QCOMPARE(seen, texts);
    }

    // The camera restarts (its poll goes silent after it reported the
    // upload done) before it has answered the upload itself. The run lasts
    // until that answer is in: the controls stay off and a second press
    // starts nothing. The answer, an error when it comes, does not undo
    // the row's "Completed": the camera has the image.
    void rnUploadAnsweredAfterTheRowCompleted()
    {
        int uploads = 0;
        QByteArray pollBody = "2/50";
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/admin/appupdate.cgi")
                return ++uploads == 1 ? loopback::Response::later(answer(500, "oops")) : answer(200, "Upload success");
            return pollBody.isEmpty() ? loopback::Response::hang() : answer(200, pollBody);
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.31"))));
        const QString mac = QStringLiteral("00:1C:A8:40:00:0C");
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.31", mac, server.port()) });
        choose(*dialog, writeFile("cam_EN_2.0.1.img", "EN-IMAGE"));
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(server.deferredCount(), 1, 5000);
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, mac), QStringLiteral("Update in progress: 75% complete"), 5000);
        pollBody.clear();
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, mac), QStringLiteral("Completed"), 3 * kTimeoutMs);

        QTest::qWait(300);
        QVERIFY(dialog->isRunning());
        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled() && !dialog->upushBtnFileSelect->isEnabled());
        dialog->clickedFwUpgrade();
        QTest::qWait(300);
        QCOMPARE(uploads, 1);

        server.answerDeferred();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 5000);
        QCOMPARE(status(*dialog, mac), QStringLiteral("Completed"));

        pollBody = "1/10";
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(uploads, 2, 5000);
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, mac), QStringLiteral("Update in progress: 5% complete"), 5000);
    }

    // A plain image's camera still receiving its image has nothing to
    // write yet and reports 0 and 0: "Waiting...", however long ago it
    // drew the challenge. The 180 s count from the upload's answer. The
    // run lasts meanwhile, and a second press sends no second image.
    void rnZeroZeroWhileTheImageIsOnItsWay()
    {
        int images = 0;
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/admin/code_update") {
                if (!request.hasHeader("Authorization"))
                    return answer(401, "", { { "WWW-Authenticate", "Digest realm=\"IP Camera\", nonce=\"n\"" } });
                ++images;
                return loopback::Response::later(answer(200, "Upload success"));
            }
            return answer(200, "upgrade_stage=0&percent=0");
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.36"))));
        const QString mac = QStringLiteral("00:1C:A8:40:00:10");
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.36", mac, server.port()) });
        choose(*dialog, writeFile("cam_1.2.3_45.img", "IMAGE"));
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(server.deferredCount(), 1, 5000);

        // The challenge came 200 s ago; the image has not been answered.
        dialog->rnClient().setLastActivity(mac, QDateTime::currentDateTime().addSecs(-200));
        dialog->rnClient().poll();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 3, 5000);
        QTest::qWait(300);
        QCOMPARE(status(*dialog, mac), QStringLiteral("Waiting..."));
        QVERIFY(dialog->isRunning());
        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled());
        dialog->clickedFwUpgrade();
        QTest::qWait(300);
        QCOMPARE(images, 1);

        // The upload is answered: from now on the camera has 180 s.
        server.answerDeferred();
        QTest::qWait(300);
        dialog->rnClient().poll();
        QTest::qWait(300);
        QCOMPARE(status(*dialog, mac), QStringLiteral("Waiting..."));
        dialog->rnClient().setLastActivity(mac, QDateTime::currentDateTime().addSecs(-181));
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, mac), QStringLiteral("Timeout"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 5000);
        QCOMPARE(images, 1);
    }

    // A poll answer that comes after its row has ended keeps the run going
    // until it is in, and leaves the row as it ended; once the run has
    // ended nothing changes its rows.
    void rnPollAnswerAfterTheRowEnded()
    {
        int polls = 0;
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/admin/appupdate.cgi")
                return answer(200, "Upload success");
            ++polls;
            if (polls == 1)
                return answer(200, "2/100");
            if (polls == 2)
                return loopback::Response::later(answer(200, "2/80"));
            return answer(200, "0/0");
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.37"))));
        const QString mac = QStringLiteral("00:1C:A8:40:00:11");
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.37", mac, server.port()) });
        choose(*dialog, writeFile("cam_EN_2.0.1.img", "EN-IMAGE"));
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 1, 5000);
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, mac), QStringLiteral("Update in progress: 100% complete"), 5000);
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(server.deferredCount(), 1, 5000);
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, mac), QStringLiteral("Completed"), 5000);

        // The held answer is still to come: the run is not over. When it
        // comes, the row keeps its "Completed".
        QTest::qWait(300);
        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled());
        server.answerDeferred();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 5000);
        QCOMPARE(status(*dialog, mac), QStringLiteral("Completed"));

        // Ended: a tick asks nothing and changes nothing.
        const int pollsAtTheEnd = polls;
        dialog->rnClient().poll();
        QTest::qWait(300);
        QCOMPARE(polls, pollsAtTheEnd);
        QCOMPARE(status(*dialog, mac), QStringLiteral("Completed"));
    }

    // Two cameras whose answers come in an order that once left a run
    // without end: A's image upload fails while A's poll is out, B's answer
    // then completes B and leaves no row waiting, and only then does A's
    // poll answer "0 0". A keeps "Failed", and the run ends with its
    // controls back.
    void rnPollAnswerAfterTheUploadFailed()
    {
        loopback::Server a([&](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/admin/code_update")
                return behindChallenge(request, loopback::Response::later(answer(500, "oops")));
            return loopback::Response::later(answer(200, "upgrade_stage=0&percent=0"));
        });
        loopback::Server b([&](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/admin/code_update")
                return behindChallenge(request, answer(200, "Upload success"));
            return loopback::Response::later(answer(200, "upgrade_stage=100&percent=100"));
        });
        const QString macA = QStringLiteral("00:1C:A8:40:00:20");
        const QString macB = QStringLiteral("00:1C:A8:40:00:21");
        QVERIFY(a.listen(QHostAddress(QStringLiteral("127.0.0.71"))));
        QVERIFY(b.listen(QHostAddress(QStringLiteral("127.0.0.72"))));
        auto dialog = plainImageRunOnTwo({ "127.0.0.71", macA, a.port() }, { "127.0.0.72", macB, b.port() });
        // A has its image and holds its answer; B has answered its upload.
        QTRY_COMPARE_WITH_TIMEOUT(a.deferredCount(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(b.requests().size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(b.unanswered(), 0, 5000);

        // Both polls are out and held.
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(a.deferredCount(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(b.deferredCount(), 1, 5000);
        a.answerDeferred("/cgi-bin/admin/code_update");
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, macA), QStringLiteral("Failed"), 5000);
        b.answerDeferred();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, macB), QStringLiteral("Completed"), 5000);
        // No row waits; A's poll is still out, and the run with it.
        QTest::qWait(300);
        QCOMPARE(a.unanswered(), 1);
        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled());

        // A's "0 0" comes last.
        a.answerDeferred();
        QTRY_COMPARE_WITH_TIMEOUT(a.requests().size(), 3, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(a.unanswered(), 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 5000);
        QCOMPARE(status(*dialog, macA), QStringLiteral("Failed"));
        QVERIFY(dialog->upushBtnFileSelect->isEnabled() && dialog->u_username->isEnabled()
                && dialog->u_password->isEnabled());
    }

    // A row in "Timeout" (a plain image's camera that reported nothing for
    // 180 s) answers with progress in the tick where the other row's limit
    // stopped the poll: the poll runs again, and the row's own limit ends
    // it; the run ends with its controls back.
    void rnProgressAfterTheLimitStoppedThePoll()
    {
        int pollsA = 0;
        loopback::Server a([&](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/admin/code_update")
                return behindChallenge(request, answer(200, "Upload success"));
            if (++pollsA == 1)
                return answer(200, "upgrade_stage=0&percent=0");
            return loopback::Response::later(answer(200, "upgrade_stage=50&percent=50"));
        });
        loopback::Server b([&](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/admin/code_update")
                return behindChallenge(request, answer(200, "Upload success"));
            return answer(200, "x=2&y=0");
        });
        const QString macA = QStringLiteral("00:1C:A8:40:00:22");
        const QString macB = QStringLiteral("00:1C:A8:40:00:23");
        QVERIFY(a.listen(QHostAddress(QStringLiteral("127.0.0.73"))));
        QVERIFY(b.listen(QHostAddress(QStringLiteral("127.0.0.74"))));
        const int rowLimitMs = 2 * kTimeoutMs;
        auto dialog =
            plainImageRunOnTwo({ "127.0.0.73", macA, a.port() }, { "127.0.0.74", macB, b.port() }, rowLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(a.requests().size() == 2 && b.requests().size() == 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(a.unanswered() == 0 && b.unanswered() == 0, 5000);
        QTest::qWait(200);

        // A reported nothing for 181 s: "Timeout"; B is updating its kernel.
        dialog->rnClient().setLastActivity(macA, QDateTime::currentDateTime().addSecs(-181));
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, macA), QStringLiteral("Timeout"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, macB), QStringLiteral("Update in progress: Kernel Updating..."), 5000);

        // Past both limits: this tick asks A, ends B, and finds no row waiting.
        QTest::qWait(rowLimitMs + 300);
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(a.deferredCount(), 1, 5000);
        QCOMPARE(status(*dialog, macB), QStringLiteral("Timeout"));
        QVERIFY(!dialog->rnClient().pollTimer().isActive());
        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled());

        // A answers with progress: the poll runs again, and A's limit ends it
        // at the next tick.
        a.answerDeferred();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, macA), QStringLiteral("Update in progress: 50% complete"), 5000);
        QVERIFY(dialog->rnClient().pollTimer().isActive());
        dialog->rnClient().poll();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 20000);
        QCOMPARE(status(*dialog, macA), QStringLiteral("Timeout"));
        QCOMPARE(status(*dialog, macB), QStringLiteral("Timeout"));
        QVERIFY(dialog->upushBtnFileSelect->isEnabled() && dialog->u_username->isEnabled());
    }

    // A camera that goes on answering something that is neither done nor
    // failed, or does not answer at all, is polled until the row's limit;
    // then the row ends as "Timeout", the poll stops and the run is over.
    void rnRowLimit_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("body"); // empty: the poll is never answered
        QTest::addColumn<QString>("before");  // the row before the limit
        QTest::newRow("EN: neither a stage nor 0/0")
            << "cam_EN_2.0.1.img" << QByteArray("busy") << "Update in progress: 0% complete";
        QTest::newRow("EN: silent") << "cam_EN_2.0.1.img" << QByteArray() << "Update in progress: 0% complete";
        QTest::newRow("plain: kernel updating for ever")
            << "cam_1.2.3_45.img" << QByteArray("x=2&y=0") << "Update in progress: Kernel Updating...";
    }
    void rnRowLimit()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, body);
        QFETCH(QString, before);
        int polls = 0;
        // The limit counts from the image's last byte: the clock starts
        // once the camera has the whole image.
        QElapsedTimer sinceStart;
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/admin/code_update" && !request.hasHeader("Authorization"))
                return answer(401, "", { { "WWW-Authenticate", "Digest realm=\"IP Camera\", nonce=\"n\"" } });
            if (request.path() == "/admin/appupdate.cgi" || request.path() == "/cgi-bin/admin/code_update") {
                sinceStart.start();
                return answer(200, "Upgrade starting: success");
            }
            ++polls;
            return body.isEmpty() ? loopback::Response::hang() : answer(200, body);
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.29"))));
        const QString mac = QStringLiteral("00:1C:A8:40:00:09");
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.29", mac, server.port()) });
        const int rowLimitMs = 4 * kTimeoutMs;
        dialog->setRowLimitMs(rowLimitMs);
        choose(*dialog, writeFile(file, "IMAGE"));
        runAndWaitForStart(*dialog);
        QTRY_VERIFY_WITH_TIMEOUT(sinceStart.isValid(), 5000);
        handTicksOnly(*dialog);
        while (sinceStart.elapsed() < rowLimitMs - kTimeoutMs - 500) {
            const int before = polls;
            dialog->rnClient().poll();
            QTRY_VERIFY_WITH_TIMEOUT(polls > before, 5000);
            QTest::qWait(body.isEmpty() ? kTimeoutMs + 300 : 300);
        }
        QCOMPARE(status(*dialog, mac), before);
        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled());

        while (sinceStart.elapsed() <= rowLimitMs)
            QTest::qWait(100);
        const int pollsBeforeTheEnd = polls;
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, mac), QStringLiteral("Timeout"), 5000);
        QVERIFY(!dialog->rnClient().pollTimer().isActive());
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 5000);
        dialog->rnClient().poll();
        QTest::qWait(300);
        QCOMPARE(polls, pollsBeforeTheEnd);
        QCOMPARE(status(*dialog, mac), QStringLiteral("Timeout"));
    }

    // Another file chosen while the RN cameras are polled: they go on being
    // asked and judged by the image they took.
    void rnPollKeepsItsRunsFile()
    {
        loopback::Server server([](const loopback::Request &request) {
            return answer(200, request.path() == "/admin/appupdate.cgi" ? "Upload success" : "1/60");
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.27"))));
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.27", "00:1C:A8:40:00:07", server.port()) });
        choose(*dialog, writeFile("cam_EN_2.0.1_7.img", "EN-IMAGE"));
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 5000);
        choose(*dialog, writeFile("KERNEL_V1.2.rom", "QZ-IMAGE"));
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:40:00:07"), QStringLiteral("Update in progress: 30% complete"),
                                  5000);
        QCOMPARE(server.requests().last().target, QByteArray("/cgi-bin/getUploadStatus.cgi?cmd=progress"));
    }

    // The poll's account goes through the URL, never into a log line, nor
    // does the Digest answer of the upload.
    void rnAccountNeverLogged()
    {
        const QByteArray password = "Sec#ret%40pw!";
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/admin/code_update") {
                if (!request.hasHeader("Authorization"))
                    return answer(401, "", { { "WWW-Authenticate", "Digest realm=\"IP Camera\", nonce=\"n\"" } });
                return answer(200, "Upload success");
            }
            if (request.header("Authorization") != basic("admin", password))
                return basicChallenge();
            return answer(401, "");
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.26"))));
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.26", "00:1C:A8:40:00:06", server.port()) },
                                QString::fromUtf8(password));
        choose(*dialog, writeFile("cam_1.2.3_45.img", "IMAGE"));
        std::optional<LogCapture> log;
        log.emplace();
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 10000);
        QTest::qWait(200);
        QCOMPARE(status(*dialog, "00:1C:A8:40:00:06"), QStringLiteral("Update in progress: 0% complete"));
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:40:00:06"), QStringLiteral("Failed login"), 10000);
        log.reset();
        const QStringList lines = LogCapture::lines();
        // The poll did carry the account.
        QCOMPARE(server.requests().last().header("Authorization"), basic("admin", password));
        QVERIFY(!lines.isEmpty());
        for (const QString &line : qAsConst(lines)) {
            for (const QString &secret : { QStringLiteral("Sec#ret%40pw!"), QStringLiteral("Sec%23ret%2540pw"),
                                           QStringLiteral("Sec%23ret"), QStringLiteral("response="),
                                           QStringLiteral("Digest username") })
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // The upload's and the poll's answers are the camera's to choose: a
    // diagnostic line shows a short excerpt of each, with the account's
    // password masked, never the whole body.
    void rnAnswersReachTheLogAsExcerpts()
    {
        const QByteArray password = "Zq7-secret";
        const QByteArray tail = QByteArray(200000, 'z') + "\x1b[2J";
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/admin/appupdate.cgi")
                return answer(200, "Upload success, account " + password + ' ' + tail);
            return answer(200, "1/80/" + password + ' ' + tail);
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.29"))));
        auto dialog = dialogFor({ camera("RN", "Cam", "127.0.0.29", "00:1C:A8:40:00:09", server.port()) },
                                QString::fromLatin1(password));
        choose(*dialog, writeFile("cam_EN_2.0.1.img", "EN-IMAGE"));
        std::optional<LogCapture> log;
        log.emplace();
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 5000);
        QTest::qWait(300);
        dialog->rnClient().poll();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:40:00:09"), QStringLiteral("Update in progress: 40% complete"),
                                  5000);
        log.reset();
        const QStringList lines = LogCapture::lines();
        bool uploadShown = false;
        bool pollShown = false;
        for (const QString &line : qAsConst(lines)) {
            uploadShown = uploadShown || line.contains(QLatin1String("Upload success, account ***"));
            pollShown = pollShown || line.contains(QLatin1String("1/80/***"));
            QVERIFY2(!line.contains(QLatin1String("Zq7-secret")), qPrintable(line.left(300)));
            QVERIFY2(line.size() < 1000, qPrintable(line.left(300)));
        }
        QVERIFY(uploadShown);
        QVERIFY(pollShown);
    }

    // Two RN cameras at one address (both at factory defaults): each poll
    // answer is judged against the row that asked.
    void rnTwoCamerasAtOneAddress()
    {
        QList<QByteArray> pollBodies = { "1/80", "2/40" };
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/admin/appupdate.cgi")
                return answer(200, "Upload success");
            return answer(200, pollBodies.isEmpty() ? QByteArray("1/0") : pollBodies.takeFirst());
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.30"))));
        auto dialog = dialogFor({ camera("RN", "A", "127.0.0.30", "00:1C:A8:40:00:0A", server.port()),
                                  camera("RN", "B", "127.0.0.30", "00:1C:A8:40:00:0B", server.port()) });
        choose(*dialog, writeFile("cam_EN_2.0.1.img", "EN-IMAGE"));
        runAndWaitForStart(*dialog);
        handTicksOnly(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 5000);
        QTest::qWait(300);
        dialog->rnClient().poll();
        QTRY_VERIFY_WITH_TIMEOUT(pollBodies.isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:40:00:0B"), QStringLiteral("Update in progress: 70% complete"),
                                  5000);
        QCOMPARE(status(*dialog, "00:1C:A8:40:00:0A"), QStringLiteral("Update in progress: 40% complete"));
    }

    // The image is gone by the time it is to be sent: nothing goes out and
    // the row says so, rather than showing an update that is not happening.
    void rowsEndWhenTheImageIsGone_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("TRUEN") << "TRUEN" << "cam_2.4.1.tus" << QStringList{};
        // The plain image's first request carries no file.
        QTest::newRow("RN plain image") << "RN" << "cam_1.2.3_45.img"
                                        << QStringList{ "POST /cgi-bin/admin/code_update" };
    }
    void rowsEndWhenTheImageIsGone()
    {
        QFETCH(QString, family);
        QFETCH(QString, file);
        QFETCH(QStringList, paths);
        loopback::Server server([](const loopback::Request &) {
            return answer(401, "", { { "WWW-Authenticate", "Digest realm=\"IP Camera\", nonce=\"n\"" } });
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.50"))));
        auto dialog = dialogFor({ camera(family, "Cam", "127.0.0.50", "00:1C:A8:50:00:0A", server.port()) });
        const QString path = writeFile(file, "IMAGE");
        choose(*dialog, path);
        QVERIFY(QFile::remove(path));
        runAndWaitForStart(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:50:00:0A"), QStringLiteral("Failed"), 5000);
        QCOMPARE(server.paths(), paths);
    }

    // ---- TVT ----------------------------------------------------------------

    void tvtCallOrder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::newRow(".bin") << "ipc_5.2.0.bin" << 1;
        QTest::newRow(".tar") << "ipc_5.2.0.tar" << 0;
    }
    void tvtCallOrder()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QVERIFY(m_tvt.use({ tvtDevice("127.0.0.31", "00:18:AE:10:00:31",
                                      { { "progress", QJsonArray{ 100 } }, { "writingPolls", 1 } }) }));
        auto dialog = dialogFor({ camera("TVT", "IPC", "127.0.0.31", "00:18:AE:10:00:31", "6036") });
        const QString path = writeFile(file, "TVT-FIRMWARE-IMAGE");
        choose(*dialog, path);
        runAndWaitForStart(*dialog);
        QVERIFY(dialog->tvtClient().pollTimer().isActive());
        QCOMPARE(dialog->tvtClient().pollTimer().interval(), 3000);
        dialog->tvtClient().poll();
        QCOMPARE(status(*dialog, "00:18:AE:10:00:31"), QStringLiteral("Completed"));
        dialog->tvtClient().poll();
        QVERIFY(!dialog->tvtClient().pollTimer().isActive());
        // 100 % at the first tick, with no progress before: completed at
        // once, and the poll ends there.
        QCOMPARE(tvtCalls({ "Login", "UpgradeIPC", "GetLastError", "GetUpgradeState", "GetUpgradeProgress",
                            "CloseUpgradeHandle", "Logout" }),
                 QStringList({ "Login", QStringLiteral("UpgradeIPC(kind %1)").arg(kind), "GetLastError",
                               "GetUpgradeState", "GetUpgradeProgress", "CloseUpgradeHandle", "Logout" }));
        for (const QJsonObject &call : standinCalls(m_tvt.logPath())) {
            if (call.value("call").toString() != QLatin1String("NET_SDK_UpgradeIPC"))
                continue;
            QCOMPARE(call.value("file").toString(), path);
            QCOMPARE(call.value("size").toInt(), 18);
            QCOMPARE(call.value("sha256").toString(),
                     QStringLiteral("9c7e65bda9649115a1917f57f703ef7197d9c3bffcd4c79d865805103fc86713"));
        }
        // Closing afterwards gives back nothing twice.
        dialog.reset();
        QCOMPARE(tvtCalls({ "CloseUpgradeHandle", "Logout", "Cleanup" }),
                 QStringList({ "CloseUpgradeHandle", "Logout", "Cleanup" }));
    }

    void tvtTicks_data()
    {
        QTest::addColumn<QJsonObject>("upgrade");
        QTest::addColumn<QStringList>("texts"); // after each tick
        const QString countdown = QStringLiteral("System will reboot within few seconds.(%1 sec.)");
        QTest::newRow("progress standing still")
            << QJsonObject{ { "progress", QJsonArray{ 40, 40, 40, 40 } } }
            << QStringList{ "Update in progress: 40% complete", countdown.arg(180), "Update in progress: 40% complete",
                            countdown.arg(180) };
        QTest::newRow("countdown") << QJsonObject{ { "progress", QJsonArray{ 50, 100 } }, { "writingPolls", 9 } }
                                   << QStringList{ "Update in progress: 50% complete", countdown.arg(180),
                                                   countdown.arg(177), countdown.arg(174) };
        QTest::newRow("100 at once: no countdown")
            << QJsonObject{ { "progress", QJsonArray{ 100 } }, { "writingPolls", 9 } } << QStringList{ "Completed" };
        QTest::newRow("file mismatch") << QJsonObject{ { "error", 104 } } << QStringList{ "File mismatch detected" };
        QTest::newRow("file exception") << QJsonObject{ { "progress", QJsonArray{ 30 } }, { "error", 88 },
                                                        { "errorAfterPolls", 1 } }
                                        << QStringList{ "Update in progress: 30% complete",
                                                        "File exception occurred" };
        QTest::newRow("other SDK error") << QJsonObject{ { "error", 7 } } << QStringList{ "Failed" };
        // The SDK says "done" (0 %): nothing runs any more, and the row says
        // what is known of the transfer.
        QTest::newRow("done before any progress") << QJsonObject{ { "progress", QJsonArray{ 0 } } }
                                                  << QStringList{ "Failed" };
        QTest::newRow("done after 100 %")
            << QJsonObject{ { "progress", QJsonArray{ 60, 100, 0 } }, { "writingPolls", 9 } }
            << QStringList{ "Update in progress: 60% complete", "System will reboot within few seconds.(180 sec.)",
                            "Completed" };
        // The device restarts early: the transfer was complete.
        QTest::newRow("device gone after 100 %")
            << QJsonObject{ { "progress", QJsonArray{ 60, 100 } }, { "writingPolls", 0 } }
            << QStringList{ "Update in progress: 60% complete", "System will reboot within few seconds.(180 sec.)",
                            "Completed" };
    }
    void tvtTicks()
    {
        QFETCH(QJsonObject, upgrade);
        QFETCH(QStringList, texts);
        QVERIFY(m_tvt.use({ tvtDevice("127.0.0.32", "00:18:AE:10:00:32", upgrade) }));
        auto dialog = dialogFor({ camera("TVT", "IPC", "127.0.0.32", "00:18:AE:10:00:32", "6036") });
        choose(*dialog, writeFile("ipc_5.2.0.bin", "TVT-FIRMWARE-IMAGE"));
        runAndWaitForStart(*dialog);
        dialog->tvtClient().pollTimer().stop();
        QStringList seen;
        for (int tick = 0; tick < texts.size(); ++tick) {
            dialog->tvtClient().poll();
            seen << status(*dialog, "00:18:AE:10:00:32");
        }
        QCOMPARE(seen, texts);
    }

    // One device fails with 88, the other completes: the poll ends with the
    // tick in which the second is counted, and both are given back.
    void tvtTwoDevicesEndTogether()
    {
        QVERIFY(m_tvt.use({ tvtDevice("127.0.0.33", "00:18:AE:10:00:33", { { "error", 88 } }),
                            tvtDevice("127.0.0.34", "00:18:AE:10:00:34",
                                      { { "progress", QJsonArray{ 50, 100 } }, { "writingPolls", 100 } }) }));
        auto dialog = dialogFor({ camera("TVT", "A", "127.0.0.33", "00:18:AE:10:00:33", "6036"),
                                  camera("TVT", "B", "127.0.0.34", "00:18:AE:10:00:34", "6036") });
        choose(*dialog, writeFile("ipc_5.2.0.tar", "TVT-FIRMWARE-IMAGE"));
        runAndWaitForStart(*dialog);
        int ticks = 0;
        while (dialog->tvtClient().pollTimer().isActive() && ticks < 100) {
            dialog->tvtClient().poll();
            ++ticks;
        }
        // 50 %, then the countdown from 180 to 3 in 60 ticks, then completed.
        QCOMPARE(ticks, 62);
        QCOMPARE(status(*dialog, "00:18:AE:10:00:33"), QStringLiteral("File exception occurred"));
        QCOMPARE(status(*dialog, "00:18:AE:10:00:34"), QStringLiteral("Completed"));
        QCOMPARE(tvtCalls({ "CloseUpgradeHandle", "Logout" }),
                 QStringList({ "CloseUpgradeHandle", "Logout", "CloseUpgradeHandle", "Logout" }));
    }

    void tvtStartFailures_data()
    {
        QTest::addColumn<QJsonObject>("device");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("calls");
        QJsonObject refused = tvtDevice("127.0.0.35", "00:18:AE:10:00:35", {});
        refused.insert("loginFails", true);
        QTest::newRow("login refused") << refused << "Failed login" << QStringList{ "Login" };
        // The login goes at once: nothing will poll this device.
        QTest::newRow("upgrade not started")
            << tvtDevice("127.0.0.35", "00:18:AE:10:00:35", { { "startError", 7 } }) << "Failed"
            << QStringList{ "Login", "UpgradeIPC(kind 1)", "Logout" };
    }
    void tvtStartFailures()
    {
        QFETCH(QJsonObject, device);
        QFETCH(QString, state);
        QFETCH(QStringList, calls);
        QVERIFY(m_tvt.use({ device }));
        auto dialog = dialogFor({ camera("TVT", "IPC", "127.0.0.35", "00:18:AE:10:00:35", "6036") });
        choose(*dialog, writeFile("ipc_5.2.0.bin", "TVT-FIRMWARE-IMAGE"));
        runAndWaitForStart(*dialog);
        QCOMPARE(status(*dialog, "00:18:AE:10:00:35"), state);
        QCOMPARE(tvtCalls({ "Login", "UpgradeIPC", "Logout", "CloseUpgradeHandle" }), calls);
        QCOMPARE(dialog->tvtClient().upgradeCount(), 0);
    }

    // Closing mid-upgrade: every handle is closed before its login goes,
    // and both before the SDK is cleaned up.
    void tvtClosingMidUpgrade()
    {
        QVERIFY(m_tvt.use({ tvtDevice("127.0.0.36", "00:18:AE:10:00:36", { { "progress", QJsonArray{ 20 } } }),
                            tvtDevice("127.0.0.37", "00:18:AE:10:00:37", { { "progress", QJsonArray{ 20 } } }) }));
        auto dialog = dialogFor({ camera("TVT", "A", "127.0.0.36", "00:18:AE:10:00:36", "6036"),
                                  camera("TVT", "B", "127.0.0.37", "00:18:AE:10:00:37", "6036") });
        choose(*dialog, writeFile("ipc_5.2.0.bin", "TVT-FIRMWARE-IMAGE"));
        runAndWaitForStart(*dialog);
        dialog->tvtClient().poll();
        QCOMPARE(status(*dialog, "00:18:AE:10:00:36"), QStringLiteral("Update in progress: 20% complete"));
        dialog.reset();
        QCOMPARE(tvtCalls({ "CloseUpgradeHandle", "Logout", "Cleanup" }),
                 QStringList({ "CloseUpgradeHandle", "Logout", "CloseUpgradeHandle", "Logout", "Cleanup" }));
        // The handles and logins closed were the ones handed out.
        int closedOk = 0;
        for (const QJsonObject &call : standinCalls(m_tvt.logPath())) {
            const QString name = call.value("call").toString();
            if ((name == QLatin1String("NET_SDK_CloseUpgradeHandle") || name == QLatin1String("NET_SDK_Logout"))
                && call.value("result").toBool())
                ++closedOk;
        }
        QCOMPARE(closedOk, 4);
    }

    // A press while an upgrade is under way starts nothing: the run lasts
    // until the device has ended and its upgrade has been given back, each
    // handle before its login; only then does a press start a new one.
    void tvtNewRunWaitsForTheOldUpgrade()
    {
        QVERIFY(m_tvt.use({ tvtDevice("127.0.0.38", "00:18:AE:10:00:38",
                                      { { "progress", QJsonArray{ 100 } }, { "writingPolls", 1 } }) }));
        auto dialog = dialogFor({ camera("TVT", "A", "127.0.0.38", "00:18:AE:10:00:38", "6036") });
        choose(*dialog, writeFile("ipc_5.2.0.bin", "TVT-FIRMWARE-IMAGE"));
        runAndWaitForStart(*dialog);
        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled());
        dialog->upushBtnFwUpdate->click();
        QTest::qWait(2 * FwUpgradeDialog::rowSpacingMs);
        QCOMPARE(tvtCalls({ "Login", "UpgradeIPC", "CloseUpgradeHandle", "Logout" }),
                 QStringList({ "Login", "UpgradeIPC(kind 1)" }));

        dialog->tvtClient().poll();
        QCOMPARE(status(*dialog, "00:18:AE:10:00:38"), QStringLiteral("Completed"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 5000);
        runAndWaitForStart(*dialog);
        QCOMPARE(tvtCalls({ "Login", "UpgradeIPC", "CloseUpgradeHandle", "Logout" }),
                 QStringList({ "Login", "UpgradeIPC(kind 1)", "CloseUpgradeHandle", "Logout", "Login",
                               "UpgradeIPC(kind 1)" }));
        QCOMPARE(dialog->tvtClient().upgradeCount(), 1);
        QVERIFY(dialog->tvtClient().pollTimer().isActive());
    }

    // Every login the stand-in handed out, and how often each was logged
    // out.
    QMap<int, int> tvtLogoutsPerLogin()
    {
        QMap<int, int> logouts;
        for (const QJsonObject &call : standinCalls(m_tvt.logPath())) {
            const QString name = call.value("call").toString();
            if (name == QLatin1String("NET_SDK_Login") && call.value("result").toInt() >= 0)
                logouts.insert(call.value("result").toInt(), 0);
        }
        for (const QJsonObject &call : standinCalls(m_tvt.logPath())) {
            if (call.value("call").toString() == QLatin1String("NET_SDK_Logout")
                && logouts.contains(call.value("handle").toInt()))
                ++logouts[call.value("handle").toInt()];
        }
        return logouts;
    }

    // Once every device has ended, the poll gives the upgrades back with
    // pauses between the devices. A second click, or a close, in such a
    // pause finds the controls off: no device gets a second upgrade, and
    // every login is logged out exactly once, with its own handle.
    void tvtSecondClickOrCloseDuringTheGiveBack_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("second click") << false;
        QTest::newRow("close") << true;
    }
    void tvtSecondClickOrCloseDuringTheGiveBack()
    {
        QFETCH(bool, close);
        const QJsonObject done{ { "progress", QJsonArray{ 100 } }, { "writingPolls", 1 } };
        QVERIFY(m_tvt.use({ tvtDevice("127.0.0.61", "00:18:AE:10:00:61", done),
                            tvtDevice("127.0.0.62", "00:18:AE:10:00:62", done),
                            tvtDevice("127.0.0.63", "00:18:AE:10:00:63", done) }));
        auto dialog = dialogFor({ camera("TVT", "A", "127.0.0.61", "00:18:AE:10:00:61", "6036"),
                                  camera("TVT", "B", "127.0.0.62", "00:18:AE:10:00:62", "6036"),
                                  camera("TVT", "C", "127.0.0.63", "00:18:AE:10:00:63", "6036") });
        choose(*dialog, writeFile("ipc_5.2.0.bin", "TVT-FIRMWARE-IMAGE"));
        runAndWaitForStart(*dialog);
        const int callsBefore = standinCalls(m_tvt.logPath()).size();

        bool acted = false;
        bool controlsOff = false;
        QTimer::singleShot(0, dialog.get(), [&] {
            acted = true;
            controlsOff = !dialog->upushBtnFwUpdate->isEnabled() && !dialog->upushBtnFileSelect->isEnabled();
            if (close)
                dialog->reject();
            else
                dialog->upushBtnFwUpdate->click();
        });
        // Every device is done at this tick; the give-back follows.
        dialog->tvtClient().poll();
        QVERIFY(acted);
        QTest::qWait(3 * FwUpgradeDialog::rowSpacingMs);

        int upgrades = 0;
        const QList<QJsonObject> calls = standinCalls(m_tvt.logPath());
        for (int i = callsBefore; i < calls.size(); ++i) {
            if (calls.at(i).value("call").toString() == QLatin1String("NET_SDK_UpgradeIPC"))
                ++upgrades;
        }
        QCOMPARE(upgrades, 0);
        for (int logouts : tvtLogoutsPerLogin())
            QCOMPARE(logouts, 1);
        if (!close)
            QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 5000);
        dialog.reset();
        const QMap<int, int> logouts = tvtLogoutsPerLogin();
        QCOMPARE(logouts.size(), 3);
        for (auto it = logouts.constBegin(); it != logouts.constEnd(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("login %1 logged out %2 times").arg(it.key()).arg(it.value())));
        QVERIFY(controlsOff);
    }

    // ---- TRUEN --------------------------------------------------------------

    void truenUpload_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("parameter"); // "digest", "open", "refuse", "hang"
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<QStringList>("states"); // row texts in order, from "Update in progress"
        QTest::addColumn<QStringList>("paths");

        const QString start = QStringLiteral("Update in progress: 0% complete");
        QTest::newRow("taken") << "cam_2.4.1.tus" << "digest" << 200
                               << QStringList{ start, "Upload file...", "Rebooting...", "Completed" }
                               << QStringList{ "GET /httpapi/WriteParam", "GET /httpapi/WriteParam",
                                               "POST /progress.html" };
        QTest::newRow("no challenge") << "cam_2.4.1.tus" << "open" << 200 << QStringList{ start, "Failed" }
                                      << QStringList{ "GET /httpapi/WriteParam" };
        QTest::newRow("account refused") << "cam_2.4.1.tus" << "refuse" << 200 << QStringList{ start, "Failed" }
                                         << QStringList{ "GET /httpapi/WriteParam", "GET /httpapi/WriteParam" };
        QTest::newRow("upload refuses the account")
            << "cam_2.4.1.tus" << "digest" << 401 << QStringList{ start, "Upload file...", "Failed login" }
            << QStringList{ "GET /httpapi/WriteParam", "GET /httpapi/WriteParam", "POST /progress.html" };
        QTest::newRow("upload fails") << "cam_2.4.1.tus" << "digest" << 500
                                      << QStringList{ start, "Upload file...", "Failed" }
                                      << QStringList{ "GET /httpapi/WriteParam", "GET /httpapi/WriteParam",
                                                      "POST /progress.html" };
        // Bounded by the time-out setting.
        QTest::newRow("silent camera") << "cam_2.4.1.tus" << "hang" << 200 << QStringList{ start, "Failed" }
                                       << QStringList{ "GET /httpapi/WriteParam" };
        QTest::newRow("suffix in capitals") << "cam_2.4.1.TUS" << "digest" << 200
                                            << QStringList{ start, "File mismatch detected" } << QStringList{};
        QTest::newRow("a ROM image") << "KERNEL_V1.2.rom" << "digest" << 200
                                     << QStringList{ start, "File mismatch detected" } << QStringList{};
    }
    void truenUpload()
    {
        QFETCH(QString, file);
        QFETCH(QString, parameter);
        QFETCH(int, uploadStatus);
        QFETCH(QStringList, states);
        QFETCH(QStringList, paths);
        loopback::DigestDoor door{ "admin", parameter == QLatin1String("refuse") ? "other" : "pw" };
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/httpapi/WriteParam") {
                if (parameter == QLatin1String("hang"))
                    return loopback::Response::hang();
                if (parameter == QLatin1String("open"))
                    return answer(200, "OK\r\n");
                return door.handle(request, "OK\r\n");
            }
            return answer(uploadStatus, "<html/>");
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.41"))));
        auto dialog = dialogFor({ camera("TRUEN", "Cam", "127.0.0.41", "00:1C:A8:50:00:01", server.port()) });
        dialog->setTruenRebootPauseMs(300);
        const QString path = writeFile(file, "TRUEN-IMAGE");
        // The file choice takes no suffix in capitals; the row is tried
        // with it all the same.
        if (file.endsWith(QLatin1String("TUS")))
            dialog->ueditFwFileEdit->setText(path);
        else
            choose(*dialog, path);
        QStringList seen;
        QStandardItem *cell = cellOf(*dialog, "00:1C:A8:50:00:01");
        connect(dialog->tableModel(), &QStandardItemModel::itemChanged, this, [&](QStandardItem *item) {
            if (item == cell && !item->text().isEmpty() && (seen.isEmpty() || seen.last() != item->text()))
                seen << item->text();
        });
        runAndWaitForStart(*dialog);
        QCOMPARE(seen, states);
        QCOMPARE(server.paths(), paths);
        if (!server.requests().isEmpty())
            QCOMPARE(server.requests().first().target,
                     QByteArray("/httpapi/WriteParam?action=writeparam&SYS_REMOTEUPGRADEUSERINFO=cam_2.4.1.tus"));
    }

    // A camera switched off after the scan takes the connection and never
    // answers. The parameter write's first request only draws the
    // challenge, a read: the row fails at the HTTP time-out, not the
    // command time-out, and the next TRUEN row is not kept waiting.
    void truenSwitchedOffCostsTheHttpTimeOut()
    {
        testsupport::useTimeouts(kTimeoutMs, 60000);
        loopback::Server server([](const loopback::Request &) { return loopback::Response::hang(); });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.75"))));
        const QString mac = QStringLiteral("00:1C:A8:50:00:20");
        auto dialog = dialogFor({ camera("TRUEN", "Cam", "127.0.0.75", mac, server.port()) });
        choose(*dialog, writeFile("cam_2.4.1.tus", "TRUEN-IMAGE"));
        LogCapture log;
        runAndWaitForStart(*dialog);
        testsupport::useTimeouts(kTimeoutMs, kCommandTimeoutMs);
        QCOMPARE(status(*dialog, mac), QStringLiteral("Failed"));
        QVERIFY(!log.lines().filter(QStringLiteral("HTTP: no reply within 1500 ms")).isEmpty());
        QVERIFY(log.lines().filter(QStringLiteral("no reply within 60000 ms")).isEmpty());
    }

    // The camera answers its upload long after the time-out setting (it
    // writes its flash first): the row still ends "Completed".
    void truenLateUploadAnswer()
    {
        loopback::DigestDoor door{ "admin", "pw" };
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/httpapi/WriteParam")
                return door.handle(request, "OK\r\n");
            loopback::Response late = answer(200, "<html/>");
            late.delayMs = 3 * kTimeoutMs;
            return late;
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.47"))));
        auto dialog = dialogFor({ camera("TRUEN", "Cam", "127.0.0.47", "00:1C:A8:50:00:07", server.port()) });
        dialog->setTruenRebootPauseMs(100);
        choose(*dialog, writeFile("cam_2.4.1.tus", QByteArray(200000, 'u')));
        runAndWaitForStart(*dialog);
        QCOMPARE(status(*dialog, "00:1C:A8:50:00:07"), QStringLiteral("Completed"));
    }

    // A camera that drips its answer a byte at a time would hold its row,
    // and every TRUEN row after it, for ever: it ends at the row's limit and
    // the next camera is upgraded.
    void truenDrippingAnswerEndsAtTheRowLimit()
    {
        loopback::DigestDoor door{ "admin", "pw" };
        const auto pages = [&door](bool drips) {
            return [&door, drips](const loopback::Request &request) {
                if (request.path() == "/httpapi/WriteParam")
                    return door.handle(request, "OK\r\n");
                loopback::Response response = answer(200, QByteArray(4000, ' ') + "<html/>");
                if (drips)
                    response.dripMs = kTimeoutMs / 3;
                else
                    response.body = "<html/>";
                return response;
            };
        };
        loopback::Server dripping(pages(true));
        loopback::Server next(pages(false));
        QVERIFY(dripping.listen(QHostAddress(QStringLiteral("127.0.0.48"))));
        QVERIFY(next.listen(QHostAddress(QStringLiteral("127.0.0.49"))));
        auto dialog = dialogFor({ camera("TRUEN", "A", "127.0.0.48", "00:1C:A8:50:00:08", dripping.port()),
                                  camera("TRUEN", "B", "127.0.0.49", "00:1C:A8:50:00:09", next.port()) });
        dialog->setTruenRebootPauseMs(100);
        dialog->setRowLimitMs(3 * kTimeoutMs);
        choose(*dialog, writeFile("cam_2.4.1.tus", "TRUEN-IMAGE"));
        QSignalSpy started(dialog.get(), &FwUpgradeDialog::runStartedAllRows);
        dialog->upushBtnFwUpdate->click();
        QVERIFY(started.wait(20000));
        QCOMPARE(status(*dialog, "00:1C:A8:50:00:08"), QStringLiteral("Failed"));
        QCOMPARE(status(*dialog, "00:1C:A8:50:00:09"), QStringLiteral("Completed"));
    }

    // The upload carries the accepted parameter request's Authorization
    // header and the form the camera's page sends.
    void truenUploadRequest()
    {
        loopback::DigestDoor door{ "admin", "pw" };
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/httpapi/WriteParam")
                return door.handle(request, "OK\r\n");
            return answer(200, "<html/>");
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.42"))));
        auto dialog = dialogFor({ camera("TRUEN", "Cam", "127.0.0.42", "00:1C:A8:50:00:02", server.port()) });
        dialog->setTruenRebootPauseMs(0);
        choose(*dialog, writeFile("cam_2.4.1.tus", "TRUEN-IMAGE"));
        runAndWaitForStart(*dialog);
        QCOMPARE(server.requests().size(), 3);
        const loopback::Request retry = server.requests().at(1);
        const loopback::Request upload = server.requests().at(2);
        QVERIFY(door.accepts(retry));
        QCOMPARE(upload.header("Authorization"), retry.header("Authorization"));
        QCOMPARE(upload.header("Content-Type"), QByteArray("multipart/form-data; boundary=fwupgrade"));
        QCOMPARE(upload.header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(upload.header("Connection"), QByteArray("keep-alive"));
        QCOMPARE(partsOf(upload.body, "fwupgrade"),
                 QList<QByteArray>({ "Content-Disposition: form-data; name=\"MAX_FILE_SIZE\"\r\n\r\n30000000",
                                     "Content-Disposition: form-data; name=\"upgrade\"; filename=\"cam_2.4.1.tus\""
                                     "\r\nContent-Type: application/octet-stream\r\n\r\nTRUEN-IMAGE" }));
        QCOMPARE(status(*dialog, "00:1C:A8:50:00:02"), QStringLiteral("Completed"));
    }

    // A file name that holds a parameter of its own stays one value: the
    // camera must not read a factory reset out of it.
    void truenFileNameStaysOneValue()
    {
        loopback::DigestDoor door{ "admin", "pw" };
        loopback::Server server([&](const loopback::Request &request) { return door.handle(request, "OK\r\n"); });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.43"))));
        auto dialog = dialogFor({ camera("TRUEN", "Cam", "127.0.0.43", "00:1C:A8:50:00:03", server.port()) });
        dialog->setTruenRebootPauseMs(0);
        choose(*dialog, writeFile("x&SYS_RESET_V2=7.tus", "TRUEN-IMAGE"));
        runAndWaitForStart(*dialog);
        QVERIFY(server.requests().size() >= 2);
        for (int i = 0; i < 2; ++i) {
            const QList<QPair<QString, QString>> expected = {
                { "action", "writeparam" }, { "SYS_REMOTEUPGRADEUSERINFO", "x&SYS_RESET_V2=7.tus" } };
            QCOMPARE(server.requests().at(i).queryPairs(), expected);
        }
    }

    // The next TRUEN camera is asked only once the one before has ended.
    void truenRowsOneAfterAnother()
    {
        loopback::DigestDoor door{ "admin", "pw" };
        std::unique_ptr<FwUpgradeDialog> dialog;
        QString firstRowWhenSecondAsked;
        const auto truenPages = [&door](const loopback::Request &request) {
            return request.path() == "/progress.html" ? answer(200, "<html/>") : door.handle(request, "OK\r\n");
        };
        loopback::Server first(truenPages);
        loopback::Server second([&](const loopback::Request &request) {
            if (firstRowWhenSecondAsked.isEmpty())
                firstRowWhenSecondAsked = status(*dialog, "00:1C:A8:50:00:04");
            return truenPages(request);
        });
        QVERIFY(first.listen(QHostAddress(QStringLiteral("127.0.0.44"))));
        QVERIFY(second.listen(QHostAddress(QStringLiteral("127.0.0.45"))));
        dialog = dialogFor({ camera("TRUEN", "A", "127.0.0.44", "00:1C:A8:50:00:04", first.port()),
                             camera("TRUEN", "B", "127.0.0.45", "00:1C:A8:50:00:05", second.port()) });
        dialog->setTruenRebootPauseMs(200);
        choose(*dialog, writeFile("cam_2.4.1.tus", "TRUEN-IMAGE"));
        runAndWaitForStart(*dialog);
        QCOMPARE(firstRowWhenSecondAsked, QStringLiteral("Completed"));
        QCOMPARE(status(*dialog, "00:1C:A8:50:00:05"), QStringLiteral("Completed"));
    }

    // Closing while a TRUEN camera rests after its upload: nothing comes
    // back into the dialog, and the rescan is asked for.
    void truenClosingDuringThePause()
    {
        loopback::DigestDoor door{ "admin", "pw" };
        loopback::Server server([&](const loopback::Request &request) {
            if (request.path() == "/httpapi/WriteParam")
                return door.handle(request, "OK\r\n");
            return answer(200, "<html/>");
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.46"))));
        auto dialog = dialogFor({ camera("TRUEN", "Cam", "127.0.0.46", "00:1C:A8:50:00:06", server.port()) });
        choose(*dialog, writeFile("cam_2.4.1.tus", "TRUEN-IMAGE"));
        dialog->upushBtnFwUpdate->click();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:50:00:06"), QStringLiteral("Rebooting..."), 10000);
        QSignalSpy search(dialog.get(), &FwUpgradeDialog::search);
        dialog.reset();
        QCOMPARE(search.count(), 1);
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 3);
    }
};

QTEST_MAIN(TestFwCameras)
#include "tst_fw_cameras.moc"
