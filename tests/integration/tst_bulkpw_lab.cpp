// Bulk password assignment in the lab: RN and HITRON cameras of the
// simulator behind Digest and Basic, and a TVT device of the site played
// through the SDK stand-in, changed in one run from the page's button. The
// next login with the new password is accepted and the old one refused;
// the devices that refused, answered wrongly or stayed silent keep their
// password. Nothing of either password reaches a log line.

#include "DialogCloser.h"
#include "LabEnvironment.h"
#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "MessageBoxWatcher.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "bulk/MultiPasswordSetting.h"
#include "bulk/MultiPwLauncher.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "net/PercentEncoding.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Contains characters that QUrl percent-encodes, such as the brackets, so a leak through a URL
// would look different from the plain text.
const QString OldPassword = QStringLiteral("Lab~Pass!(7)");
const QString NewPassword = QStringLiteral("Fresh$Pass_8.");

// The HTTP status a GET gets with this account (the account answers the
// device's challenge once); 0 without an answer.
int statusWithAccount(const QString &url, const QString &user, const QString &password)
{
    // A new manager for every call. QNetworkAccessManager remembers credentials and reuses
    // connections, so a shared one could let an earlier login answer for the password being
    // tested.
    QNetworkAccessManager manager;
    int answered = 0;
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired,
                     [&](QNetworkReply *, QAuthenticator *authenticator) {
                         // A second challenge means the account was refused. Leaving the
                         // authenticator untouched then ends the request with the device's 401,
                         // where setting the same account again would only repeat the attempt.
                         if (answered++ > 0)
                             return;
                         authenticator->setUser(user);
                         authenticator->setPassword(password);
                     });
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait at ten seconds. If the timer wins, the reply has no status attribute and
    // toInt() turns the invalid value into 0.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Stops a request that is still running after the time limit. The status has been read before,
    // so aborting cannot change it.
    reply->abort();
    delete reply;
    return status;
}

bool tvtLoginWorks(const QString &ip, const QString &password)
{
    // Declared first so that it is destroyed last, after the logout below.
    TvtSdkRun run(TvtSdkLibrary::shared());
    TvtLoginRecord record;
    const int32_t handle = tvtLogin(TvtSdkLibrary::shared(), ip, QStringLiteral("6036"), QStringLiteral("admin"),
                                    password, record);
    // Negative handles count as a refused login, and there is then no session to log out of.
    // Handle 0 is a valid one.
    if (handle < 0)
        return false;
    TvtSdkLibrary::shared().logout(handle);
    return true;
}

} // namespace

// The slots build on each other in declaration order. initTestCase proves that the old password
// works, the page test changes it, and the later tests examine what the devices, the simulator and
// the log hold afterwards. Run alone, nextLoginNeedsTheNewPassword would find the old passwords
// still in place.
class TestBulkPasswordLab : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DeviceTable m_table;
    QMap<QString, QString> m_notes; // MAC -> Note
    // A pointer because the capture has to start late, after the logins that initTestCase makes by
    // itself.
    std::unique_ptr<LogCapture> m_log;

    static QString rnView(const QString &ip, int port)
    {
        return QStringLiteral("http://%1:%2/cgi-bin/admin/basic.cgi?msubmenu=video&action=view&profile_no=0")
            .arg(ip)
            .arg(port);
    }
    static QString hitronPicture(const QString &ip)
    {
        return QStringLiteral("http://%1/snapshot/1/snapshot.jpg").arg(ip);
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_bulkpw_lab"), m_dir.path());
        // The silent camera is given up after this long.
        QSettings().setValue(QStringLiteral("http/timeoutMs"), 2500);
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 2500);

        QVERIFY(QFile::exists(lab::tvtSdkScript()));
        QVERIFY(useTvtStandin(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), lab::tvtSdkScript(), QString()));

        // The device table is built straight from the site file, with no scan, so the run starts
        // from known types, addresses and ports.
        for (const QJsonObject &entry : siteDevices(lab::siteFile())) {
            camInfo info;
            info.type = entry.value("family").toString();
            info.ip = entry.value("ip").toString();
            info.mac = entry.value("mac").toString();
            info.name = info.type + QLatin1Char(' ') + info.ip;
            info.webPort = QString::number(entry.value("http").toObject().value("port").toInt());
            if (info.type == QLatin1String("TVT")) {
                info.tvtKind = 1;
                info.model = QStringLiteral("TD-9421");
                info.version = QStringLiteral("5.1.2.0(54839)");
                info.dataPort = QStringLiteral("6036");
            }
            m_table.insert(info.mac, info);
        }
        // Three RN cameras, two HITRON cameras and one TVT device; the MACs are those checked
        // after the run.
        QCOMPARE(m_table.size(), 6);

        // Before the run: the old password opens every device.
        QCOMPARE(statusWithAccount(rnView("10.81.9.1", 8080), "admin", OldPassword), 200);
        QCOMPARE(statusWithAccount(hitronPicture("10.81.9.4"), "admin", OldPassword), 200);
        QVERIFY(tvtLoginWorks("10.81.9.6", OldPassword));
        // Started only now, so the captured lines are those of the run and the tests after it and
        // not of the logins above.
        m_log = std::make_unique<LogCapture>();
    }

    // Does nothing if initTestCase ended before the capture was created.
    void cleanupTestCase() { m_log.reset(); }

    void changeEveryDeviceFromThePage()
    {
        // The account the devices hold at this point. The dialog itself is given only the new
        // password.
        commonUsername = QStringLiteral("admin");
        commonPassword = OldPassword;
        UDiscoverForm page;
        page.launchers.multiPwSetting = launchMultiPwSetting;
        page.updateTable(&m_table);
        for (int row = 0; row < page.tableModel->rowCount(); ++row)
            page.tableModel->item(row, 0)->setCheckState(Qt::Checked);

        MessageBoxWatcher watcher;
        DialogCloser closer;
        // A failing QVERIFY inside the handler returns from the handler alone and the test would
        // carry on. The flag is set as the handler's last step, so checking it after the click
        // shows that everything before it was passed.
        bool ran = false;
        closer.onDialog = [this, &ran](QDialog *widget) {
            auto *dialog = qobject_cast<MultiPasswordSetting *>(widget);
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>("uNewPassword")->setText(NewPassword);
            dialog->findChild<QLineEdit *>("uConfirmPassword")->setText(NewPassword);
            dialog->findChild<QPushButton *>("uBtnChange")->click();
            // Keeps the event loop turning while the devices answer. The limit leaves ample room
            // for the silent camera, which is given up after 2.5 seconds.
            QVERIFY(QTest::qWaitFor([dialog] { return !dialog->isBusy(); }, 60000));
            auto *model = dialog->findChild<QTableView *>("uTableView")->model();
            // Column 1 holds the MAC and column 3 the note. They are copied here because the
            // dialog is gone when the test compares them.
            for (int row = 0; row < model->rowCount(); ++row)
                m_notes.insert(model->index(row, 1).data().toString(), model->index(row, 3).data().toString());
            ran = true;
        };
        page.upushBtnPwSetting->click();
        QVERIFY(ran);
        // No message box may have appeared during the run, not even for the devices that failed.
        QCOMPARE(watcher.count(), 0);

        QCOMPARE(m_notes.value("00:1C:A8:31:09:01"), QStringLiteral("Success"));
        // The number is the HTTP status: this camera answers 200, but with a scripted reply that
        // does not count as a success.
        QCOMPARE(m_notes.value("00:1C:A8:31:09:02"), QStringLiteral("Failed(200)"));
        QCOMPARE(m_notes.value("00:1C:A8:31:09:03"), QStringLiteral("Invalid credential"));
        QCOMPARE(m_notes.value("00:1C:A8:51:09:04"), QStringLiteral("Success"));
        QCOMPARE(m_notes.value("00:1C:A8:51:09:05"), QStringLiteral("Timeout"));
        QCOMPARE(m_notes.value("00:18:AE:10:09:06"), QStringLiteral("Success"));
    }

    void nextLoginNeedsTheNewPassword()
    {
        QCOMPARE(statusWithAccount(rnView("10.81.9.1", 8080), "admin", NewPassword), 200);
        // The 401 proves that the camera answered and refused; a camera that was merely
        // unreachable would give 0.
        QCOMPARE(statusWithAccount(rnView("10.81.9.1", 8080), "admin", OldPassword), 401);
        QCOMPARE(statusWithAccount(hitronPicture("10.81.9.4"), "admin", NewPassword), 200);
        QCOMPARE(statusWithAccount(hitronPicture("10.81.9.4"), "admin", OldPassword), 401);
        QVERIFY(tvtLoginWorks("10.81.9.6", NewPassword));
        QVERIFY(!tvtLoginWorks("10.81.9.6", OldPassword));
        // The devices that did not take the change keep the old password.
        QCOMPARE(statusWithAccount(rnView("10.81.9.2", 80), "admin", OldPassword), 200);
        // This camera was silent only to the change request. It still serves its picture, which is
        // how the old password can be checked.
        QCOMPARE(statusWithAccount(hitronPicture("10.81.9.5"), "admin", OldPassword), 200);
    }

    // The simulator saw the change requests as the cameras expect them.
    void simulatorStoredWhatItWasSent()
    {
        QStringList answers;
        for (const QJsonObject &event : lab::readSimLog()) {
            if (event.value("event").toString() == QLatin1String("password-cgi"))
                answers << event.value("device").toString() + " " + event.value("answer").toString() + " by "
                        + event.value("authUser").toString();
        }
        // Sorted so that the order in which the cameras were reached does not matter.
        answers.sort();
        QCOMPARE(answers, (QStringList{ "00:1C:A8:31:09:01 stored by admin", "00:1C:A8:31:09:02 scripted by admin",
                                        "00:1C:A8:51:09:04 stored by admin", "00:1C:A8:51:09:05 silent by admin" }));
    }

    void noPasswordInAnyLogLine()
    {
        // Makes sure that the run really was captured before the absence of the passwords is taken
        // to mean anything.
        QVERIFY(LogCapture::lines().size() > 5);
        for (const QString &secret : { OldPassword, NewPassword }) {
            // Three spellings of each password: plain, as the program's own encoder writes it, and
            // as QUrl does. The two encoders need not escape the same characters.
            for (const QString &form : { secret, percentEncodeSpecials(secret),
                                         QString::fromLatin1(QUrl::toPercentEncoding(secret)) }) {
                for (const QString &line : LogCapture::lines())
                    QVERIFY2(!line.contains(form), qPrintable(line));
            }
        }
    }
};

QTEST_MAIN(TestBulkPasswordLab)
#include "tst_bulkpw_lab.moc"
