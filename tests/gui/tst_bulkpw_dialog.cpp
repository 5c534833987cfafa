#include "LoopbackHttpServer.h"
#include "DeviceTables.h"
#include "DialogCloser.h"
#include "LogCapture.h"
#include "MessageBoxWatcher.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "app/MainWindow.h"
#include "base/ProcessState.h"
#include "bulk/MultiPasswordSetting.h"
#include "bulk/MultiPwLauncher.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "net/PercentEncoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <optional>

// The bulk password dialog and its launcher: which devices it admits, the
// order of its input checks, and a run over RN and HITRON cameras played on
// 127.0.0.x and TVT devices played by the SDK stand-in, each answer turned
// into its row's Note; no password in any log line.
namespace {

// Positions of the dialog's four columns. The enum is unscoped so its values can go straight into
// model->item(row, column); admission() checks the count of four and the first and last header
// texts, so a reordered table has to be reflected here.
enum Column { ColName, ColMac, ColIp, ColNote };

// Both passwords contain characters that URL encoders treat differently, which gives the log
// checks several spellings to search for. QUrl::toPercentEncoding leaves "~" alone and escapes
// "!", giving Old~pass%219, while escaping both gives Old%7Epass%219. The new one must also pass
// the dialog's password rule and fit its 20-character field; it has 11.
const QString OldPassword = QStringLiteral("Old~pass!9");
const QString NewPassword = QStringLiteral("New$Pass_1.");

// Builds the smallest record the dialog needs. webPort stays empty for devices that are listed but
// not contacted; a test that runs against a Camera must pass that camera's port, because the port
// differs on each run.
camInfo record(const QString &type, const QString &ip, const QString &mac, const QString &webPort = QString())
{
    camInfo info;
    info.type = type;
    info.name = type + QStringLiteral(" camera");
    info.ip = ip;
    info.mac = mac;
    info.webPort = webPort;
    return info;
}

camInfo tvtRecord(const QString &ip, const QString &mac, int kind, const QString &version)
{
    camInfo info = record(QStringLiteral("TVT"), ip, mac);
    info.model = QStringLiteral("TD-9421");
    info.tvtKind = kind;
    info.version = version;
    info.dataPort = QStringLiteral("6036");
    return info;
}

// An RN or HITRON camera behind Digest or Basic with the account
// admin / OldPassword. An accepted change stores the new password, so the
// next request must carry it.
struct Camera
{
    // Selects the scheme for both the challenge and the check: true for Basic, false for Digest
    // through door.
    bool basic = false;
    QByteArray user = "admin";
    QByteArray password = OldPassword.toUtf8();
    // Status for requests that passed the login. A refused login gets 401 whatever is set here,
    // and a value other than 200 also keeps the old password in force.
    int status = 200;
    QByteArray body;        // answered to an accepted change; empty: the family's success
    // When false, the camera answers an authorised change but keeps its password, for tests where
    // the body reports an error.
    bool store = true;
    // Hangs the request before the login check, so no challenge goes out and the client has no
    // occasion to send credentials. That is why the silent rows expect 0 attempts.
    bool silent = false;
    int answerDelayMs = 0; // an accepted change is taken at once and answered this much later
    QString family;
    loopback::DigestDoor door;
    // The handler captures this, so a Camera must stay where it was built: a copy or move would
    // leave the lambda pointing at the old object. Being the last member, the server is
    // constructed after the fields the handler reads and destroyed before them.
    loopback::Server server{ [this](const loopback::Request &request) { return answer(request); } };

    // Port 0 lets the system pick a free port, so several cameras can listen on one address at the
    // same time. Tests read the chosen port back from server.port() and put it in the device
    // record.
    Camera(const QString &familyKey, const QString &ip)
        : family(familyKey)
    {
        server.listen(QHostAddress(ip), 0);
    }

    // Compares against the password in force now, not the one at construction, so a login with the
    // old password fails once a change was stored. Basic is matched as the exact header value, the
    // Base64 of user:password. For Digest the door is copied, because this method is const and the
    // account has to be filled in before accepts() runs.
    bool authorised(const loopback::Request &request) const
    {
        if (basic)
            return request.header("Authorization") == "Basic " + (user + ':' + password).toBase64();
        loopback::DigestDoor check = door;
        check.user = user;
        check.password = password;
        return request.hasHeader("Authorization") && check.accepts(request);
    }

    // Plays one request in fixed order: silence first, then the login check, then the change
    // itself. The URL is not inspected here; httpNotes() checks path and query afterwards from the
    // recorded requests.
    loopback::Response answer(const loopback::Request &request)
    {
        if (silent)
            return loopback::Response::hang();
        if (!authorised(request)) {
            if (!basic)
                return door.challenge();
            loopback::Response r;
            r.status = 401;
            r.reason = "Unauthorized";
            r.headers = { { "WWW-Authenticate", "Basic realm=\"Loopback Camera\"" } };
            return r;
        }
        // The family decides which text means success: "OK" for RN, "res=200" for anything else.
        // It is used when the test left body empty.
        const QByteArray success = family == QLatin1String("RN") ? QByteArray("OK\r\n") : QByteArray("res=200\r\n");
        // The password switches before the reply is built, so with answerDelayMs set a test can
        // see the new password while the answer is still due. query() returns the decoded value,
        // so New%24Pass_1. in a URL would be stored as New$Pass_1. and compare equal to
        // NewPassword.
        if (store && status == 200)
            password = request.query().value(QStringLiteral("pass")).toUtf8();
        loopback::Response r;
        r.status = status;
        r.body = body.isEmpty() ? success : body;
        r.delayMs = answerDelayMs;
        return r;
    }

    // Counts requests that carried credentials, accepted or not. The opening request that merely
    // draws the challenge has no Authorization header and is left out: a wrong password gives two
    // requests but one attempt.
    int authorisedAttempts() const
    {
        int count = 0;
        for (const auto &request : server.requests())
            count += request.hasHeader("Authorization") ? 1 : 0;
        return count;
    }
};

// Handles to the dialog's widgets, found by object name. The dialog owns them, so a Form must not
// be used after its dialog is gone. Renaming a widget in the dialog makes the matching pointer
// null here, without a compile error.
struct Form
{
    QLineEdit *login;
    QLineEdit *password;
    QLineEdit *newPassword;
    QLineEdit *confirm;
    QTextEdit *hint;
    QPushButton *change;
    QProgressBar *busy;
    QStandardItemModel *model;

    // The table view is dereferenced straight away to reach its model, so uTableView must exist
    // and already have a QStandardItemModel. That holds even before updateTable(), as
    // accountComesFromTheCommonAccount() builds a Form on a fresh dialog.
    explicit Form(MultiPasswordSetting &dialog)
        : login(dialog.findChild<QLineEdit *>("uLogin"))
        , password(dialog.findChild<QLineEdit *>("uPassword"))
        , newPassword(dialog.findChild<QLineEdit *>("uNewPassword"))
        , confirm(dialog.findChild<QLineEdit *>("uConfirmPassword"))
        , hint(dialog.findChild<QTextEdit *>("uHintEdit"))
        , change(dialog.findChild<QPushButton *>("uBtnChange"))
        , busy(dialog.findChild<QProgressBar *>("uProgressBar"))
        , model(qobject_cast<QStandardItemModel *>(dialog.findChild<QTableView *>("uTableView")->model()))
    {
    }

    // Overwrites all five inputs, including the login and current password the dialog prefilled
    // from the common account. Leaving out hintText empties the hint.
    void fill(const QString &user, const QString &current, const QString &fresh, const QString &again,
              const QString &hintText = QString())
    {
        login->setText(user);
        password->setText(current);
        newPassword->setText(fresh);
        confirm->setText(again);
        hint->setPlainText(hintText);
    }

    // Searches by MAC rather than row number or address, since several tests list devices that
    // share one address. Returns null when no row has the MAC; the two readers below turn that
    // into a visible text.
    QStandardItem *noteCell(const QString &mac) const
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row, ColMac)->text() == mac)
                return model->item(row, ColNote);
        }
        return nullptr;
    }

    // "<no row>" keeps a missing row apart from an empty Note, which is a legitimate state:
    // admitted and not yet answered, or skipped by the walk.
    QString note(const QString &mac) const
    {
        const QStandardItem *cell = noteCell(mac);
        return cell ? cell->text() : QStringLiteral("<no row>");
    }

    // The family key the Note cell carries, as every device table's cells
    // carry it.
    QString noteFamily(const QString &mac) const
    {
        const QStandardItem *cell = noteCell(mac);
        return cell ? cell->data(RoleFamilyKey).toString() : QStringLiteral("<no row>");
    }
};

// Keeps order and repeats, so comparing the result with an expected list checks the exact call
// sequence, including calls that should not have happened.
QStringList callNames(const QList<QJsonObject> &calls)
{
    QStringList names;
    for (const QJsonObject &call : calls)
        names << call.value("call").toString();
    return names;
}

} // namespace

class TestBulkPasswordDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    // Declared after the temporary directories, so it is destroyed before them and its files are
    // still in place while it shuts down.
    TvtStandinSites m_tvt;
    QString m_tvtLog;

    // QVERIFY returns from the function it stands in, so a failure here marks the test as failed
    // but the calling test carries on after this call.
    void useTvtSite(const QJsonArray &devices) { QVERIFY(m_tvt.use(devices)); }

    static QJsonObject tvtDevice(const QString &ip, const QJsonObject &extra = {})
    {
        QJsonObject device{ { "kind", 2 }, { "name", "IPC" }, { "ip", ip }, { "mac", "00:18:AE:00:00:01" },
                            { "sdkPort", 6036 },
                            { "account", QJsonObject{ { "user", "admin" }, { "password", OldPassword } } } };
        // insert() replaces an existing key, so extra can both add script switches such as
        // loginFails and override a default from above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            device.insert(it.key(), it.value());
        return device;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_settings.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_bulkpw_dialog"), m_settings.path());
        QVERIFY(m_tvt.load(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), m_dir.path()));
        m_tvtLog = m_tvt.logPath();
    }

    // Undoes what earlier tests leave in process-wide state. accountComesFromTheCommonAccount()
    // sets the common account, which new dialogs copy into their fields, and
    // changesAnsweredAfterTheHttpTimeOut() shortens the time-outs; without this reset either would
    // leak into whatever runs next.
    void init()
    {
        commonUsername.clear();
        commonPassword.clear();
        // Every test starts on the built-in time-outs.
        QSettings().clear();
    }

    // ---- the table -------------------------------------------------------------

    void admission_data()
    {
        QTest::addColumn<camInfo>("device");
        QTest::addColumn<bool>("admitted");

        QTest::newRow("RN") << record("RN", "10.0.0.1", "00:11:22:00:00:01") << true;
        // This row and the next differ in the case of one letter of the prefix, 00:0A:61 against
        // 00:0a:61. The first is refused and the second admitted, which fixes the prefix
        // comparison as case-sensitive.
        QTest::newRow("RN encoder device") << record("RN", "10.0.0.2", "00:0A:61:00:00:02") << false;
        QTest::newRow("RN encoder prefix in lower case") << record("RN", "10.0.0.3", "00:0a:61:00:00:03") << true;
        QTest::newRow("HITRON") << record("HITRON", "10.0.0.4", "00:11:22:00:00:04") << true;
        QTest::newRow("TVT kind 1 at the fallback minimum")
            << tvtRecord("10.0.0.5", "00:11:22:00:00:05", 1, "5.1.2.0(54839)") << true;
        QTest::newRow("TVT kind 1 below the minimum")
            << tvtRecord("10.0.0.6", "00:11:22:00:00:06", 1, "5.1.1.9(99999)") << false;
        // Same four parts as the admitted row but no bracketed build number. That is not read as
        // build 0 of a good version; the device is refused and a warning is logged, which
        // admission() has to expect.
        QTest::newRow("TVT kind 1 without build number")
            << tvtRecord("10.0.0.7", "00:11:22:00:00:07", 1, "5.1.2.0") << false;
        // The version that is enough for kind 1 is not enough here, so the kind is tested as well
        // as the version.
        QTest::newRow("TVT kind 2") << tvtRecord("10.0.0.8", "00:11:22:00:00:08", 2, "5.1.2.0(54839)") << false;
        QTest::newRow("QZ") << record("QZ", "10.0.0.9", "00:11:22:00:00:09") << false;
        QTest::newRow("TRUEN") << record("TRUEN", "10.0.0.10", "00:11:22:00:00:10") << false;
    }

    // Feeds one device through updateTable() and checks its row cell by cell. A refused device is
    // still listed, greyed out and with a reason, so the user can see why it takes no part.
    void admission()
    {
        QFETCH(camInfo, device);
        QFETCH(bool, admitted);
        DeviceTable table;
        table.insert(device.mac, device);
        MultiPasswordSetting dialog;
        // Must be announced before updateTable(), which triggers the warning. Qt Test fails a test
        // whose announced message does not arrive, so the condition limits this to the one row
        // whose version has no build number.
        if (device.version == QLatin1String("5.1.2.0"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Version strings must have exactly four parts\\."));
        // The unknown MAC comes first on purpose: if it left a blank row behind, the device would
        // land in row 1 and the checks on row 0 would fail.
        QVERIFY(dialog.updateTable(&table, { "00:99:99:99:99:99", device.mac }));
        Form form(dialog);
        QCOMPARE(form.model->rowCount(), 1); // the MAC the table lacks gets no row
        QCOMPARE(form.model->columnCount(), 4);
        QCOMPARE(form.model->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
        QCOMPARE(form.model->horizontalHeaderItem(3)->text(), QStringLiteral("Note"));
        QCOMPARE(form.model->item(0, ColMac)->text(), device.mac);
        QCOMPARE(form.model->item(0, ColIp)->text(), device.ip);
        // The MAC is also stored as data on the Name cell, apart from the visible MAC column.
        QCOMPARE(form.model->item(0, ColName)->data(RoleMac).toString(), device.mac);
        QCOMPARE(form.model->item(0, ColNote)->text(), admitted ? QString() : QStringLiteral("Not supported"));
        // The state applies to the whole row, so each of its four cells is checked for both the
        // enabled flag and the colour.
        for (int column = 0; column < 4; ++column) {
            QStandardItem *cell = form.model->item(0, column);
            QCOMPARE(cell->isEnabled(), admitted);
            QCOMPARE(cell->background().color(), admitted ? QColor(Qt::white) : QColor(Qt::lightGray));
        }
    }

    // ---- the input checks --------------------------------------------------------

    void inputChecks_data()
    {
        // The rows pin down the order user name, mismatch, password rule, hint. Each "comes
        // before" row breaks two checks at once and expects the box of the earlier one; abc with
        // abd, for instance, fails both the match and the rule, and the mismatch is reported.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("box");   // empty: the run starts
        QTest::addColumn<QString>("focus");

        QTest::newRow("no user name") << "" << "Abcdef1!" << "Abcdef1!" << "" << "Enter the username." << "uLogin";
        QTest::newRow("no user name comes before a mismatch")
            << "" << "a" << "b" << "" << "Enter the username." << "uLogin";
        QTest::newRow("mismatch") << "admin" << "Abcdef1!" << "Abcdef1?" << ""
                                  << "New password and confirm password does not match." << "uNewPassword";
        QTest::newRow("mismatch comes before the rule") << "admin" << "abc" << "abd" << ""
                                                        << "New password and confirm password does not match."
                                                        << "uNewPassword";
        // Eight characters with upper case, lower case and a digit, but no special character.
        // Abcdef1! has the same length and passes, so the special character is what this row
        // lacks.
        QTest::newRow("rule") << "admin" << "Abcdefg1" << "Abcdefg1" << ""
                              << "Please note that the password must respect the rules." << "uNewPassword";
        QTest::newRow("rule comes before the hint") << "admin" << "abc" << "abc" << "abc"
                                                    << "Please note that the password must respect the rules."
                                                    << "uNewPassword";
        QTest::newRow("hint equal to the password") << "admin" << "Abcdef1!" << "Abcdef1!" << "Abcdef1!"
                                                    << "Password hint cannot be same as password." << "uHintEdit";
        // The hint is compared with regard to case, so abcdef1! is allowed for Abcdef1! and the
        // run starts.
        QTest::newRow("hint differing in case") << "admin" << "Abcdef1!" << "Abcdef1!" << "abcdef1!" << "" << "";
        QTest::newRow("blank user name is not trimmed") << " " << "Abcdef1!" << "Abcdef1!" << "" << "" << "";
    }

    // Covers refused and accepted input with one body; an empty box column marks the accepted
    // rows. The dialog is really shown, because visibility and focus are part of what is checked.
    void inputChecks()
    {
        QFETCH(QString, user);
        QFETCH(QString, fresh);
        QFETCH(QString, again);
        QFETCH(QString, hint);
        QFETCH(QString, box);
        QFETCH(QString, focus);

        DeviceTable table;
        MultiPasswordSetting dialog;
        // No devices at all, so a run that passes the checks has nobody to visit and ends quickly
        // without touching the network.
        dialog.updateTable(&table, {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Form form(dialog);
        form.fill(user, QString(), fresh, again, hint);
        // Has to exist before the click so that no message box is missed.
        MessageBoxWatcher watcher;
        form.change->click();
        // Right after the click the button is off and the bar shows, for refused input as well.
        // The verdict is read only once the dialog is no longer busy.
        QVERIFY(!form.change->isEnabled());
        QVERIFY(form.busy->isVisible());
        QTRY_VERIFY(!dialog.isBusy());
        if (box.isEmpty()) {
            QCOMPARE(watcher.count(), 0);
            QVERIFY(form.busy->isVisible()); // shown on for a while after the run
        } else {
            // Comparing the whole list also proves that a single box appeared, so input with two
            // mistakes does not produce two messages.
            QCOMPARE(watcher.texts(), QStringList{ box });
            QCOMPARE(watcher.last().title, QStringLiteral("Information"));
            QCOMPARE(watcher.last().icon, QMessageBox::Information);
            QVERIFY(watcher.last().windowIconSet);
            // The box has no parent here, unlike the launcher's own box in
            // launcherWithoutCheckedRows(), which has one.
            QVERIFY(!watcher.last().hadParent);
            QCOMPARE(watcher.last().styleSheet, QString());
            QCOMPARE(dialog.focusWidget()->objectName(), focus);
            // A refused input hides the bar at once, whereas after a real run it lingers for a
            // while.
            QVERIFY(!form.busy->isVisible());
            // Nothing typed is lost.
            QCOMPARE(form.newPassword->text(), fresh);
            QCOMPARE(form.hint->toPlainText(), hint);
        }
        QVERIFY(form.change->isEnabled());
    }

    // ---- RN and HITRON -----------------------------------------------------------

    void httpNotes_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("basic");
        QTest::addColumn<QString>("devicePassword");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("note");
        // Requests that carried credentials. A refused account is tried once
        // from the URL; the network layer asks the dialog next, which gives
        // the same account, so no further request goes out.
        QTest::addColumn<int>("attempts");

        QTest::newRow("RN changed") << "RN" << false << OldPassword << 200 << QByteArray() << false << "Success" << 1;
        QTest::newRow("RN changed, Basic") << "RN" << true << OldPassword << 200 << QByteArray() << false << "Success"
                                           << 1;
        // The RN answer is matched with regard to case: "ok" is not "OK". The number in the Note
        // is the HTTP status, hence the odd-looking Failed(200) for a request that succeeded as
        // HTTP but not as a password change.
        QTest::newRow("RN lower-case ok") << "RN" << false << OldPassword << 200 << QByteArray("ok\r\n") << false
                                          << "Failed(200)" << 1;
        // The body holds the current password as typed and the new one as New%24Pass_1., to give
        // the log search at the end of httpNotes() something to find if the answer were logged
        // unmasked.
        QTest::newRow("RN echoes both passwords") << "RN" << false << OldPassword << 200
                                                  << (QByteArray("was ") + OldPassword.toUtf8() + " now "
                                                      + QUrl::toPercentEncoding(NewPassword))
                                                  << false << "Failed(200)" << 1;
        // The body says OK but the status is 500, and the status wins.
        QTest::newRow("RN server error") << "RN" << false << OldPassword << 500 << QByteArray("OK\r\n") << false
                                         << "Failed(500)" << 1;
        QTest::newRow("RN wrong current password") << "RN" << false << "other" << 200 << QByteArray() << false
                                                   << "Invalid credential" << 1;
        // A camera that says nothing reads differently per family: "Unknown HTTP Error" for RN and
        // "Timeout" for HITRON in the last row.
        QTest::newRow("RN silent") << "RN" << false << OldPassword << 200 << QByteArray() << true
                                   << "Unknown HTTP Error" << 0;
        QTest::newRow("HITRON changed") << "HITRON" << true << OldPassword << 200 << QByteArray() << false << "Success"
                                        << 1;
        QTest::newRow("HITRON changed, Digest") << "HITRON" << false << OldPassword << 200 << QByteArray() << false
                                                << "Success" << 1;
        // The success text may stand anywhere in a HITRON answer, here between two other lines.
        QTest::newRow("HITRON res=200 inside") << "HITRON" << true << OldPassword << 200
                                               << QByteArray("code\nres=200\nend") << false << "Success" << 1;
        // The 500 inside the body is not what the Note shows; Failed(200) again carries the HTTP
        // status.
        QTest::newRow("HITRON without res=200") << "HITRON" << true << OldPassword << 200 << QByteArray("res=500")
                                                << false << "Failed(200)" << 1;
        QTest::newRow("HITRON not found") << "HITRON" << true << OldPassword << 404 << QByteArray("no") << false
                                          << "Failed(404)" << 1;
        QTest::newRow("HITRON wrong current password") << "HITRON" << true << "other" << 200 << QByteArray() << false
                                                       << "Invalid credential" << 1;
        QTest::newRow("HITRON silent") << "HITRON" << true << OldPassword << 200 << QByteArray() << true << "Timeout"
                                       << 0;
    }

    // Runs the dialog against one camera and checks four things in turn: the Note, the number of
    // logins, the request as the camera saw it, and the log.
    void httpNotes()
    {
        QFETCH(QString, family);
        QFETCH(bool, basic);
        QFETCH(QString, devicePassword);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(QString, note);
        QFETCH(int, attempts);

        Camera camera(family, "127.0.0.21");
        camera.basic = basic;
        camera.password = devicePassword.toUtf8();
        camera.status = status;
        camera.body = body;
        camera.silent = silent;
        DeviceTable table;
        const camInfo device = record(family, "127.0.0.21", "00:11:22:00:00:21", camera.server.port());
        table.insert(device.mac, device);

        // Held in an optional so that capturing can stop at a chosen point. The dialog lives in
        // the inner block and is destroyed while capture is still on, so lines logged during its
        // destruction are searched too; lines() is static and stays readable after reset().
        std::optional<LogCapture> capture;
        capture.emplace();
        {
            MultiPasswordSetting dialog;
            // Shortens the wait for the silent rows, which end through this time-out. The 10 s
            // limit below is an upper bound for the test, not a wait.
            dialog.setReplyTimeoutMs(800);
            dialog.updateTable(&table, { device.mac });
            Form form(dialog);
            form.fill("admin", OldPassword, NewPassword, NewPassword, "my first dog");
            form.change->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
            QCOMPARE(form.note(device.mac), note);
            // Counting the credentials the dialog gave leaves the family key
            // as it was.
            QCOMPARE(form.noteFamily(device.mac), family);
        }
        capture.reset();

        QCOMPARE(camera.authorisedAttempts(), attempts);
        if (note == QLatin1String("Invalid credential")) {
            // One request drew the challenge and one carried the refused account. A third would
            // mean that the same wrong password had been sent again.
            QCOMPARE(camera.server.requests().size(), 2);
            QVERIFY(LogCapture::lines().filter(QStringLiteral("Response Provide Authentication:")).constFirst().endsWith(
                QStringLiteral("Provided Count: 1")));
        }
        if (note == QLatin1String("Success"))
            QCOMPARE(camera.password, NewPassword.toUtf8()); // the next login needs the new one
        if (!camera.server.requests().isEmpty()) {
            const loopback::Request &first = camera.server.requests().first();
            const QMap<QString, QString> query = first.query();
            // query() decodes, so this shows that the password survives the escaping with its
            // special characters intact.
            QCOMPARE(query.value("pass"), NewPassword);
            if (family == QLatin1String("RN")) {
                QCOMPARE(first.path(), QByteArray("/cgi-bin/admin/system.cgi"));
                QCOMPARE(query.value("id"), QStringLiteral("admin"));
                QCOMPARE(query.value("passhint"), QStringLiteral("my first dog"));
                // Looks at the raw target because decoding would hide the difference: spaces in
                // the hint must go out as %20, not as a plus sign.
                QVERIFY(first.target.contains("passhint=my%20first%20dog"));
                // The Referer names the host without a port, although the request itself went to
                // the camera's own port.
                QCOMPARE(first.header("Referer"), QByteArray("http://127.0.0.21/cgi-bin/admin/setup_main.cgi"));
            } else {
                QCOMPARE(first.path(), QByteArray("/system/user.php"));
                QCOMPARE(query.value("user"), QStringLiteral("admin"));
                // HITRON requests carry no hint, even though one was typed into the dialog.
                QVERIFY(!query.contains("passhint"));
            }
        }
        // Guards the search below, which would pass trivially if nothing had been captured.
        QVERIFY(!LogCapture::lines().isEmpty());
        // Looks for each password in three spellings: as typed, with the specials escaped, and as
        // QUrl encodes it. The spellings differ, so a mask that handles one of them could still
        // let another through.
        for (const QString &secret : { OldPassword, NewPassword }) {
            for (const QString &form : { secret, percentEncodeSpecials(secret),
                                         QString::fromLatin1(QUrl::toPercentEncoding(secret)) }) {
                for (const QString &line : LogCapture::lines())
                    QVERIFY2(!line.contains(form), qPrintable(line));
            }
        }
    }

    // A camera that echoes the request at length, both passwords in the
    // forms its URL carried them, with terminal control sequences: its
    // answer reaches the log only as the short masked excerpt.
    void answerIsLoggedAsAnExcerpt_data()
    {
        // bodyTag is the text in front of the logged answer, which differs by family and is used
        // below to pick out that one line.
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("basic");
        QTest::addColumn<QString>("bodyTag");
        QTest::newRow("RN") << "RN" << false << "ZEPO:";
        QTest::newRow("HITRON") << "HITRON" << true << "HITRON:";
    }
    void answerIsLoggedAsAnExcerpt()
    {
        QFETCH(QString, family);
        QFETCH(bool, basic);
        QFETCH(QString, bodyTag);
        Camera camera(family, "127.0.0.23");
        camera.basic = basic;
        // The body below is an error text, so the camera keeps its old password. The body mixes
        // both passwords, an escape sequence, a bell, line breaks and 5000 filler characters, to
        // test masking, control character removal and shortening together.
        camera.store = false;
        // The new password as its query value carried it, the current one
        // with the password rule's specials escaped.
        camera.body = "ERROR: GET /x.cgi?pass=New$Pass_1. was Old%7Epass%219 \x1b[2J\x07\r\n" + QByteArray(5000, 'A')
            + "\r\n";
        DeviceTable table;
        const camInfo device = record(family, "127.0.0.23", "00:11:22:00:00:23", camera.server.port());
        table.insert(device.mac, device);

        LogCapture log;
        MultiPasswordSetting dialog;
        dialog.updateTable(&table, { device.mac });
        Form form(dialog);
        form.fill("admin", OldPassword, NewPassword, NewPassword);
        form.change->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(form.note(device.mac), QStringLiteral("Failed(200)"));

        // offendingLine() yields the first line that breaks the logging rules, or an empty text
        // when there is none; the second call puts that line into the failure message.
        QVERIFY2(echolog::offendingLine(log.lines()).isEmpty(), qPrintable(echolog::offendingLine(log.lines())));
        for (const QString &line : log.lines()) {
            for (const QString &form : { OldPassword, NewPassword, QStringLiteral("Old%7Epass%219") })
                QVERIFY2(!line.contains(form), qPrintable(line));
        }
        // The answer may appear in one line only, so a second, fuller copy elsewhere under the
        // same tag would fail here.
        const QStringList answers = log.lines().filter(bodyTag);
        QCOMPARE(answers.size(), 1);
        // Both passwords have become ***. The escape and bell characters and the line break are
        // gone, so "[2J" is left as harmless plain text directly followed by the first filler
        // characters.
        QVERIFY2(answers.first().startsWith(bodyTag + " ERROR: GET /x.cgi?pass=*** was *** [2JAAA"),
                 qPrintable(answers.first()));
    }

    // An empty current password: the dialog is asked at once, three times at
    // most, before the device is given up.
    void emptyCurrentPasswordIsAnsweredByTheDialog()
    {
        Camera camera("RN", "127.0.0.22");
        // The camera's account has an empty password, so the empty field is in fact correct. The
        // first answer the dialog gives is accepted, which is why a single attempt is expected
        // although more would be allowed.
        camera.password = "";
        DeviceTable table;
        const camInfo device = record("RN", "127.0.0.22", "00:11:22:00:00:22", camera.server.port());
        table.insert(device.mac, device);
        MultiPasswordSetting dialog;
        dialog.updateTable(&table, { device.mac });
        Form form(dialog);
        form.fill("admin", QString(), NewPassword, NewPassword);
        form.change->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(form.note(device.mac), QStringLiteral("Success"));
        QCOMPARE(camera.authorisedAttempts(), 1);
        QCOMPARE(camera.password, NewPassword.toUtf8());
    }

    // A second run clears the Notes of the admitted rows and starts again;
    // "Not supported" stays.
    void secondRunStartsAfresh()
    {
        Camera camera("HITRON", "127.0.0.23");
        camera.basic = true;
        const camInfo device = record("HITRON", "127.0.0.23", "00:11:22:00:00:23", camera.server.port());
        const camInfo other = record("QZ", "127.0.0.24", "00:11:22:00:00:24");
        DeviceTable table = tableOf({ device, other });
        MultiPasswordSetting dialog;
        // Long enough for the test to see the emptied Note in the second run before "Timeout" is
        // written into it.
        dialog.setReplyTimeoutMs(1500);
        dialog.updateTable(&table, { device.mac, other.mac });
        Form form(dialog);
        form.fill("admin", OldPassword, NewPassword, NewPassword);
        form.change->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(form.note(device.mac), QStringLiteral("Success"));

        // The camera stored the new password in the first run while the form still holds the old
        // one. Going silent keeps the second result independent of that: it ends in a time-out
        // rather than a refused login.
        camera.silent = true;
        form.change->click();
        QTRY_COMPARE(form.note(device.mac), QString());
        QCOMPARE(form.note(other.mac), QStringLiteral("Not supported"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(form.note(device.mac), QStringLiteral("Timeout"));
        QCOMPARE(form.note(other.mac), QStringLiteral("Not supported"));
        // Starting a run again resets the attempt counts, not the family keys.
        QCOMPARE(form.noteFamily(device.mac), QStringLiteral("HITRON"));
        QCOMPARE(form.noteFamily(other.mac), QStringLiteral("QZ"));
    }

    // Devices are visited in the order of the rows; one that left the device
    // table after the table was built is skipped.
    void walkVisitsTheAdmittedRowsInOrder()
    {
        Camera first("RN", "127.0.0.25");
        Camera second("HITRON", "127.0.0.26");
        second.basic = true;
        const camInfo a = record("RN", "127.0.0.25", "00:11:22:00:00:25", first.server.port());
        const camInfo b = record("HITRON", "127.0.0.26", "00:11:22:00:00:26", second.server.port());
        // No camera listens for this device. It is listed between the other two, so a walk that
        // stopped at the missing entry instead of stepping over it would leave the last device
        // without its Success.
        const camInfo gone = record("RN", "127.0.0.27", "00:11:22:00:00:27", "1");
        DeviceTable table = tableOf({ a, b, gone });
        MultiPasswordSetting dialog;
        dialog.updateTable(&table, { a.mac, gone.mac, b.mac });
        // Removed after the rows were built and before the click. The dialog works on the caller's
        // table, so the walk finds the entry gone; its Note stays empty rather than showing an
        // error.
        table.remove(gone.mac);
        Form form(dialog);
        form.fill("admin", OldPassword, NewPassword, NewPassword);
        form.change->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(form.note(a.mac), QStringLiteral("Success"));
        QCOMPARE(form.note(gone.mac), QString());
        QCOMPARE(form.note(b.mac), QStringLiteral("Success"));
    }

    // Cameras at factory defaults share one address: each answer fills the
    // Note of the device its request was sent to, told apart by MAC, not
    // that of the first record with the address (which may even be of
    // another family, whose handler would drop the answer).
    void answersOfDevicesAtOneAddressFillTheirOwnNotes()
    {
        // Three servers on one address, told apart by the ports the system gave them. One of them
        // fails with 500, so a Note put in the wrong row shows up as a wrong text.
        Camera taken("RN", "127.0.0.28");
        Camera failing("RN", "127.0.0.28");
        failing.status = 500;
        Camera hitron("HITRON", "127.0.0.28");
        hitron.basic = true;
        DeviceTable table;
        const camInfo a = record("RN", "127.0.0.28", "00:11:22:00:00:28", taken.server.port());
        const camInfo b = record("RN", "127.0.0.28", "00:11:22:00:00:29", failing.server.port());
        const camInfo c = record("HITRON", "127.0.0.28", "00:11:22:00:00:2A", hitron.server.port());
        for (const camInfo &info : { a, b, c })
            table.insert(info.mac, info);
        MultiPasswordSetting dialog;
        dialog.updateTable(&table, { a.mac, b.mac, c.mac });
        Form form(dialog);
        form.fill("admin", OldPassword, NewPassword, NewPassword);
        form.change->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // Matching by address alone would put all three answers on the first record; the distinct
        // results per MAC rule that out.
        QCOMPARE(form.note(a.mac), QStringLiteral("Success"));
        QCOMPARE(form.note(b.mac), QStringLiteral("Failed(500)"));
        QCOMPARE(form.note(c.mac), QStringLiteral("Success"));
        QCOMPARE(taken.password, NewPassword.toUtf8());
        QCOMPARE(hitron.password, NewPassword.toUtf8());
    }

    // Cameras that take the new password at once and answer seconds later:
    // "Change" stays off until the answers are in, so neither a second press
    // nor Enter starts a run that would drop them and ask again with the old
    // password (which the cameras now refuse).
    void pressedAgainWhileAnswersAreDue()
    {
        Camera rn("RN", "127.0.0.29");
        Camera hitron("HITRON", "127.0.0.29");
        hitron.basic = true;
        rn.answerDelayMs = 3000;
        hitron.answerDelayMs = 3000;
        const camInfo a = record("RN", "127.0.0.29", "00:11:22:00:00:2B", rn.server.port());
        const camInfo b = record("HITRON", "127.0.0.29", "00:11:22:00:00:2C", hitron.server.port());
        DeviceTable table = tableOf({ a, b });
        MultiPasswordSetting dialog;
        // Well above the 3 s delay, so the answers arrive in time and the test does not slip into
        // the time-out path.
        dialog.setReplyTimeoutMs(10000);
        dialog.updateTable(&table, { a.mac, b.mac });
        Form form(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        form.fill("admin", OldPassword, NewPassword, NewPassword);
        QTest::mouseClick(form.change, Qt::LeftButton);
        // A camera switches its password when it accepts the request, ahead of its delayed answer,
        // so this waits until both changes are taken but not yet confirmed.
        QTRY_COMPARE_WITH_TIMEOUT(rn.password, NewPassword.toUtf8(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(hitron.password, NewPassword.toUtf8(), 5000);
        // The walk has long sent both requests; the answers are still due.
        QTest::qWait(1500);
        // Sampled before the second press and checked at the end. With 1.5 s of the 3 s delay used
        // up, both answers are still due; checking late lets the press, the Enter key and the
        // outcome be exercised first.
        const bool busyWhileDue = dialog.isBusy();
        const bool enabledWhileDue = form.change->isEnabled();
        QTest::mouseClick(form.change, Qt::LeftButton);
        QTest::keyClick(form.confirm, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 15000);
        QCOMPARE(form.note(a.mac), QStringLiteral("Success"));
        QCOMPARE(form.note(b.mac), QStringLiteral("Success"));
        // One login per camera proves that neither the click nor Enter started another run. Such a
        // run would have sent the old password, and the Notes would have read as refused.
        QCOMPARE(rn.authorisedAttempts(), 1);
        QCOMPARE(hitron.authorisedAttempts(), 1);
        QVERIFY(busyWhileDue);
        QVERIFY(!enabledWhileDue);
        QVERIFY(form.change->isEnabled());
    }

    // A camera that takes the new password writes its account store and
    // restarts its web server before it answers, long after a read would
    // have come back. Its answer is waited for up to the command time-out
    // (built in unless the row shrinks it), whatever the HTTP time-out; only
    // a camera silent for all of it reads as failed.
    void changesAnsweredAfterTheHttpTimeOut_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("answerDelayMs");
        QTest::addColumn<int>("httpTimeoutMs");    // 0: the built-in one
        QTest::addColumn<int>("commandTimeoutMs"); // 0: the built-in one
        QTest::addColumn<QString>("rnNote");
        QTest::addColumn<QString>("hitronNote");
        QTest::addColumn<int>("attempts");         // per camera, with credentials

        // As such cameras do in the field, on the built-in time-outs.
        QTest::newRow("answered 10 s later") << false << 10000 << 0 << 0 << "Success" << "Success" << 1;
        // The command time-out, 2500 ms, decides when the run gives up, not the HTTP one of 500
        // ms. The delay of 3000 has no effect here, since a silent camera hangs before the delay
        // is looked at.
        QTest::newRow("silent") << true << 3000 << 500 << 2500 << "Unknown HTTP Error" << "Timeout" << 0;
    }

    void changesAnsweredAfterTheHttpTimeOut()
    {
        QFETCH(bool, silent);
        QFETCH(int, answerDelayMs);
        QFETCH(int, httpTimeoutMs);
        QFETCH(int, commandTimeoutMs);
        QFETCH(QString, rnNote);
        QFETCH(QString, hitronNote);
        QFETCH(int, attempts);

        // Set before the dialog is created, so the run works with these values; 0 keeps the
        // built-in one. init() clears them again before the next row.
        testsupport::useTimeouts(httpTimeoutMs, commandTimeoutMs);
        Camera rn("RN", "127.0.0.30");
        Camera hitron("HITRON", "127.0.0.30");
        hitron.basic = true;
        for (Camera *camera : { &rn, &hitron }) {
            camera->answerDelayMs = answerDelayMs;
            camera->silent = silent;
        }
        const camInfo a = record("RN", "127.0.0.30", "00:11:22:00:00:30", rn.server.port());
        const camInfo b = record("HITRON", "127.0.0.30", "00:11:22:00:00:31", hitron.server.port());
        DeviceTable table = tableOf({ a, b });
        MultiPasswordSetting dialog;
        dialog.updateTable(&table, { a.mac, b.mac });
        Form form(dialog);
        form.fill("admin", OldPassword, NewPassword, NewPassword);
        form.change->click();
        // Leaves room for the row that answers after 10 s on the built-in time-outs.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 20000);
        QVERIFY(form.change->isEnabled());
        QCOMPARE(form.note(a.mac), rnNote);
        QCOMPARE(form.note(b.mac), hitronNote);
        QCOMPARE(rn.authorisedAttempts(), attempts);
        QCOMPARE(hitron.authorisedAttempts(), attempts);
        if (!silent) {
            QCOMPARE(rn.password, NewPassword.toUtf8());
            QCOMPARE(hitron.password, NewPassword.toUtf8());
        }
    }

    // ---- TVT -------------------------------------------------------------------

    void tvtNotes_data()
    {
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("calls");

        const QStringList both = { "NET_SDK_Init", "NET_SDK_Login", "NET_SDK_ModifyIntegrateUser", "NET_SDK_UserManage",
                                   "NET_SDK_Logout", "NET_SDK_Cleanup" };
        QTest::newRow("both changed") << QJsonObject() << "Success" << both;
        QTest::newRow("ONVIF change refused")
            << QJsonObject{ { "integrateUserFails", true } } << "Password changed,\nbut Onvif Credentials change failed"
            << QStringList{ "NET_SDK_Init", "NET_SDK_Login", "NET_SDK_ModifyIntegrateUser", "NET_SDK_GetLastError",
                            "NET_SDK_UserManage", "NET_SDK_Logout", "NET_SDK_Cleanup" };
        QTest::newRow("user change refused")
            << QJsonObject{ { "userManageFails", true } } << "Onvif password changed,\nbut user password change failed"
            << QStringList{ "NET_SDK_Init", "NET_SDK_Login", "NET_SDK_ModifyIntegrateUser", "NET_SDK_UserManage",
                            "NET_SDK_GetLastError", "NET_SDK_Logout", "NET_SDK_Cleanup" };
        QTest::newRow("neither") << QJsonObject{ { "integrateUserFails", true }, { "userManageFails", true } }
                                 << "Failed"
                                 << QStringList{ "NET_SDK_Init", "NET_SDK_Login", "NET_SDK_ModifyIntegrateUser",
                                                 "NET_SDK_GetLastError", "NET_SDK_UserManage", "NET_SDK_GetLastError",
                                                 "NET_SDK_Logout", "NET_SDK_Cleanup" };
        // Without a login there is no session, so neither change is tried and there is no
        // NET_SDK_Logout, but NET_SDK_Cleanup still balances NET_SDK_Init.
        QTest::newRow("login refused") << QJsonObject{ { "loginFails", true } } << "Invalid Credentials"
                                       << QStringList{ "NET_SDK_Init", "NET_SDK_Login", "NET_SDK_Cleanup" };
    }

    void tvtNotes()
    {
        QFETCH(QJsonObject, script);
        QFETCH(QString, note);
        QFETCH(QStringList, calls);

        // The script switches are merged into the device's entry, so an empty script means a
        // device that accepts everything.
        useTvtSite({ tvtDevice("10.81.3.1", script) });
        DeviceTable table;
        const camInfo device = tvtRecord("10.81.3.1", "00:18:AE:00:00:01", 1, "5.1.2.0(54839)");
        table.insert(device.mac, device);
        std::optional<LogCapture> capture;
        capture.emplace();
        {
            MultiPasswordSetting dialog;
            dialog.updateTable(&table, { device.mac });
            Form form(dialog);
            form.fill("admin", OldPassword, NewPassword, NewPassword);
            form.change->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
            QCOMPARE(form.note(device.mac), note);
        }
        capture.reset();
        // Read after the dialog is gone, so calls made while it was being destroyed would count,
        // and before the extra logins below, which would add calls of their own.
        const QList<QJsonObject> log = standinCalls(m_tvtLog);
        QCOMPARE(callNames(log), calls);
        for (const QJsonObject &call : log) {
            // Checks the arguments of the user change, not just that it took place: it must
            // address the admin account with exactly these values. Rows whose login was refused
            // have no such call and skip this.
            if (call.value("call") == QLatin1String("NET_SDK_UserManage")) {
                QCOMPARE(call.value("operation").toInt(), 2);
                QCOMPARE(call.value("user").toString(), QStringLiteral("admin"));
                QCOMPARE(call.value("level").toInt(), 1);
                QCOMPARE(call.value("options").toArray(), (QJsonArray{ 1, 0, 0 }));
            }
        }
        for (const QString &line : LogCapture::lines()) {
            QVERIFY2(!line.contains(OldPassword) && !line.contains(NewPassword), qPrintable(line));
        }
        // Confirms the change from outside the dialog with two direct logins. A negative handle
        // means refused, zero or more is a session, which is logged out before run goes out of
        // scope.
        if (note == QLatin1String("Success")) {
            // The stand-in now takes the new password and refuses the old one.
            TvtSdkRun run(TvtSdkLibrary::shared());
            TvtLoginRecord loginRecord;
            QVERIFY(tvtLogin(TvtSdkLibrary::shared(), device.ip, device.dataPort, "admin", OldPassword, loginRecord)
                    < 0);
            const int32_t handle =
                tvtLogin(TvtSdkLibrary::shared(), device.ip, device.dataPort, "admin", NewPassword, loginRecord);
            QVERIFY(handle >= 0);
            TvtSdkLibrary::shared().logout(handle);
        }
    }

    // Closing the dialog between the two TVT changes still logs out and ends
    // the SDK run.
    void closingMidChangeLogsOut()
    {
        useTvtSite({ tvtDevice("10.81.3.2") });
        DeviceTable table;
        const camInfo device = tvtRecord("10.81.3.2", "00:18:AE:00:00:02", 1, "5.1.2.0(54839)");
        table.insert(device.mac, device);
        {
            MultiPasswordSetting dialog;
            // Ten minutes, far beyond the test's own limits, so the second change cannot start
            // before the dialog is destroyed at the end of the block.
            dialog.setTvtPauseMs(600000); // the dialog goes while the pause runs
            dialog.updateTable(&table, { device.mac });
            Form form(dialog);
            form.fill("admin", OldPassword, NewPassword, NewPassword);
            form.change->click();
            // Waits until the first change has been made; leaving the block now destroys the
            // dialog in the middle of its pause.
            QTRY_VERIFY(callNames(standinCalls(m_tvtLog)).contains("NET_SDK_ModifyIntegrateUser"));
        }
        // NET_SDK_UserManage is missing, so the interrupted change is not finished on the way out,
        // but the session and the SDK are closed in the usual order.
        QCOMPARE(callNames(standinCalls(m_tvtLog)),
                 (QStringList{ "NET_SDK_Init", "NET_SDK_Login", "NET_SDK_ModifyIntegrateUser", "NET_SDK_Logout",
                               "NET_SDK_Cleanup" }));
    }

    // The walk's pauses wait on timers: an RN answer reaches its row while
    // the walk still waits on the TVT device after it.
    void answersArriveWhileTheWalkPauses()
    {
        useTvtSite({ tvtDevice("10.81.3.3") });
        Camera camera("RN", "127.0.0.28");
        const camInfo rn = record("RN", "127.0.0.28", "00:11:22:00:00:28", camera.server.port());
        const camInfo tvt = tvtRecord("10.81.3.3", "00:18:AE:00:00:03", 1, "5.1.2.0(54839)");
        DeviceTable table = tableOf({ rn, tvt });
        MultiPasswordSetting dialog;
        // Holds the walk at the TVT device for longer than the test lasts. If the pause blocked
        // the event loop, the RN answer could not be delivered and the wait for its Note would run
        // out.
        dialog.setTvtPauseMs(600000);
        dialog.updateTable(&table, { rn.mac, tvt.mac });
        Form form(dialog);
        form.fill("admin", OldPassword, NewPassword, NewPassword);
        form.change->click();
        QTRY_COMPARE_WITH_TIMEOUT(form.note(rn.mac), QStringLiteral("Success"), 10000);
        // The RN row is finished but the run is not: the button stays off and the TVT Note stays
        // empty until that device is done. The test ends here, with the dialog destroyed while
        // still busy.
        QVERIFY(dialog.isBusy());
        QVERIFY(!form.change->isEnabled());
        QCOMPARE(form.note(tvt.mac), QString());
    }

    // ---- the launcher ----------------------------------------------------------

    void launcherWithoutCheckedRows()
    {
        // Uses the whole main window, so the button is tested with the launcher the application
        // connects to it.
        MainWindow window;
        MessageBoxWatcher watcher;
        window.discoverPage()->upushBtnPwSetting->click();
        QCOMPARE(watcher.count(), 1);
        QCOMPARE(watcher.last().title, QStringLiteral("Bulk password assignment"));
        QCOMPARE(watcher.last().text, QStringLiteral("Not found a selected checkbox."));
        QCOMPARE(watcher.last().icon, QMessageBox::Information);
        QVERIFY(watcher.last().hadParent);
    }

    void launcherOpensEveryCheckedRow()
    {
        DeviceTable table;
        const camInfo rn = record("RN", "10.0.0.1", "00:11:22:00:00:01");
        const camInfo qz = record("QZ", "10.0.0.2", "00:11:22:00:00:02");
        const camInfo hitron = record("HITRON", "10.0.0.3", "00:11:22:00:00:03");
        for (const camInfo &info : { rn, qz, hitron })
            table.insert(info.mac, info);
        UDiscoverForm page;
        // The page stands alone here, without MainWindow, so the test has to install the launcher
        // itself.
        page.launchers.multiPwSetting = launchMultiPwSetting;
        page.updateTable(&table);
        // Rows are recognised by the MAC stored on the checkbox cell rather than by position, so
        // the test does not depend on how the page orders them. HITRON is left unchecked.
        for (int row = 0; row < page.tableModel->rowCount(); ++row) {
            QStandardItem *box = page.tableModel->item(row, 0);
            if (box->data(RoleMac).toString() != hitron.mac)
                box->setCheckState(Qt::Checked);
        }
        MessageBoxWatcher watcher;
        DialogCloser closer;
        QStringList notes;
        QString title;
        Qt::WindowFlags flags;
        // Runs while the dialog is open. Everything needed is copied out into locals, because the
        // dialog is no longer available once click() has returned.
        closer.onDialog = [&](QDialog *dialog) {
            title = dialog->windowTitle();
            flags = dialog->windowFlags();
            auto *model = dialog->findChild<QTableView *>("uTableView")->model();
            for (int row = 0; row < model->rowCount(); ++row)
                notes << model->index(row, ColMac).data().toString() + "=" + model->index(row, ColNote).data().toString();
        };
        page.upushBtnPwSetting->click();
        QCOMPARE(watcher.count(), 0);
        QCOMPARE(closer.dialogs, QStringList{ "MultiPasswordSetting" });
        QCOMPARE(title, QStringLiteral("Bulk Password Assignment"));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
        // Sorted because the order of the rows is not what this test is about.
        notes.sort();
        // The unchecked HITRON device is absent although it would be admitted, while the checked
        // QZ device is listed as not supported: the launcher passes on what was checked, and the
        // dialog decides what is admitted.
        QCOMPARE(notes, (QStringList{ "00:11:22:00:00:01=", "00:11:22:00:00:02=Not supported" }));
    }

    void accountComesFromTheCommonAccount()
    {
        // Set before the dialog is constructed, which is when the fields are filled from these
        // globals. init() empties them again for the next test.
        commonUsername = QStringLiteral("operator");
        commonPassword = QStringLiteral("secret");
        MultiPasswordSetting dialog;
        Form form(dialog);
        QCOMPARE(form.login->text(), QStringLiteral("operator"));
        QCOMPARE(form.password->text(), QStringLiteral("secret"));
        QCOMPARE(form.login->maxLength(), 32);
        // QLineEdit cuts longer text off, also when it is set from code, so a test password above
        // 20 characters would be shortened before it was sent.
        QCOMPARE(form.newPassword->maxLength(), 20);
        QCOMPARE(form.newPassword->echoMode(), QLineEdit::Password);
        QVERIFY(!form.busy->isVisible());
    }
};

// QTEST_MAIN supplies the application object that widgets need. The .moc file is included because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestBulkPasswordDialog)
#include "tst_bulkpw_dialog.moc"
