// The firmware dialog driven through its widgets, against cameras played by
// small HTTP servers on 127.0.0.x: the row states and their painting, the
// file choice, the checks before a run, the QZ and OMV uploads and what
// follows them, the spacing of the rows on a timer, and closing the dialog
// while uploads are still under way.

#include "firmware/FwUpdateState.h"
#include "firmware/FwUpgradeDialog.h"

#include "devicelist/DeviceTableRoles.h"
#include "platform/vendor/TvtSdkLibrary.h"

// The cameras are the shared loopback cameras with their Digest door open:
// no request of the QZ and OMV uploads meets a challenge here.
#include "BulkDialogFixture.h"
#include "FwDialogFixture.h"
#include "LoopbackHttpServer.h"
#include "MessageBoxWatcher.h"
#include "SlowReader.h"

#include <QApplication>
#include <QMenu>
#include <QNetworkReply>
#include <QPointer>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace fwdialog;

namespace {

// Goes through the fixture's device() helper for the identity and then sets the two optional
// fields. A row built without them carries a null port and a null version, which several tests
// rely on for cameras whose port or firmware does not matter.
camInfo camera(const QString &type, const QString &name, const QString &ip, const QString &mac,
               const QString &webPort = QString(), const QString &version = QString())
{
    camInfo info = device(type, name, ip, mac);
    info.webPort = webPort;
    info.version = version;
    return info;
}

// Builds a plain reply that goes out with the library's default timing. Callers that need a late
// or dripping camera change delayMs or dripMs on the returned value before handing it back. The
// reason text is "OK" just for status 200, since the tests tell cases apart by status and body.
loopback::Response answer(int status, const QByteArray &body)
{
    loopback::Response response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Status";
    response.body = body;
    return response;
}

} // namespace

// Most run tests follow one path: start a loopback camera, build the dialog with dialogFor, pick
// an image with choose, press the button through runAndWaitForStart, then look rows up by MAC
// address. The temporary folder, the box watcher and the stored settings are shared by all tests,
// so a test that changes a setting has to put it back. QObject has to stay the first base, as moc
// requires.
class TestFwDialog : public QObject, private fwdialog::Fixture
{
    Q_OBJECT

private slots:
    // QtTest runs this once, ahead of all tests. A failed check here keeps the whole class from
    // running, so the shared conditions below need no second check in the tests.
    void initTestCase()
    {
        // The folder comes first because the path of the missing library below is built from it.
        QVERIFY(m_dir.isValid());
        setUpFixture(QStringLiteral("tst_fw_dialog"));
        // No TVT network SDK on this machine (set before the first dialog
        // opens the shared library).
        TvtSdkLibrary::setLibraryFileForTesting(m_dir.filePath(QStringLiteral("libtvtnetsdk-missing.so")));
        // tvtRowsWithoutTheSdk depends on this result: with a real library loaded, its rows would
        // not end with the text it expects.
        QVERIFY(!TvtSdkLibrary::shared().isAvailable());
    }

    // Runs before each test and before each data row of a test. The watcher is shared, so without
    // the clearing a box raised by one case would turn up in the texts() of the next.
    void init() { m_watcher->clear(); }

    // Checks a freshly built table without starting anything. The second device has neither port
    // nor version, so the row count also shows that such a device is still listed.
    void tableOfTheCheckedDevices()
    {
        auto dialog = dialogFor({ camera("QZ", "Gate", "10.0.0.5", "00:1C:A8:30:00:01", "8080", "4.1.2.200"),
                                  camera("OMV", "Lobby", "10.0.0.6", "00:1C:A8:61:00:01") });
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Firmware Upgrade"));
        QCOMPARE(dialog->tableModel()->rowCount(), 2);
        QStringList headers;
        for (int column = 0; column < dialog->tableModel()->columnCount(); ++column)
            headers << dialog->tableModel()->headerData(column, Qt::Horizontal).toString();
        // The order is part of the check, because the tests address cells by column constants such
        // as ColStatus and ColVersion.
        QCOMPARE(headers, QStringList({ "Name", "MAC Address", "IP Address", "Model", "Version", "Status" }));
        // Sorted by name.
        QCOMPARE(dialog->tableModel()->item(0, ColName)->text(), QStringLiteral("Gate"));
        // The Status cell starts without text but already carries the MAC address, the address and
        // the web port of its row in data roles. The web port is kept on the IP cell as well, and
        // the family key on the Name cell, so a change to where these are stored shows up here.
        const QStandardItem *status = dialog->tableModel()->item(0, ColStatus);
        QCOMPARE(status->text(), QString());
        QCOMPARE(status->data(RoleMac).toString(), QStringLiteral("00:1C:A8:30:00:01"));
        QCOMPARE(status->data(RoleIp).toString(), QStringLiteral("10.0.0.5"));
        QCOMPARE(status->data(RoleWebPort).toString(), QStringLiteral("8080"));
        QCOMPARE(dialog->tableModel()->item(0, ColName)->data(RoleFamilyKey).toString(), QStringLiteral("QZ"));
        QCOMPARE(dialog->tableModel()->item(0, ColIp)->data(RoleWebPort).toString(), QStringLiteral("8080"));
        // isHidden answers for the widget itself. isVisible would also be false merely because the
        // dialog is not on screen, and would prove nothing about the labels.
        QVERIFY(dialog->upushBtnClose->isHidden());
        QVERIFY(dialog->ulabelVersion->isHidden());
        QVERIFY(dialog->ulabelFwVersion->isHidden());
    }

    // A stage or percent of -1 means "not given": the stored value stays, as 33 and 44 do in the
    // timeout case. The last two columns tell what the cell has to hold after the call.
    void changedStatus_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<int>("storedStage");
        QTest::addColumn<int>("storedPercent");
        // Every case starts from stage 33, percent 44 and the text "before".
        QTest::newRow("negative percent") << 2 << -1 << -5 << "Update in progress: 0% complete" << QColor(Qt::white)
                                          << QColor(Qt::black) << 33 << 0;
        // Neither number is given, so just the text and the colours change and the cell keeps 33
        // and 44.
        QTest::newRow("timeout") << 16 << -1 << -1 << "Timeout" << QColor(Qt::red) << QColor(Qt::white) << 33 << 44;
        // The stage is used twice: 177 is stored in the cell and also put into the text as the
        // seconds left.
        QTest::newRow("countdown") << 13 << 177 << -1 << "System will reboot within few seconds.(177 sec.)"
                                   << QColor(Qt::white) << QColor(Qt::black) << 177 << 44;
        // A stage of 0 is a real value and replaces the 33. A test for "greater than zero" in
        // place of "not negative" would leave 33 behind.
        QTest::newRow("completed") << 3 << 0 << -1 << "Completed" << QColor(Qt::green) << QColor(Qt::black) << 0 << 44;
        // For a state code without an entry the text and both colours stay as they were, yet the
        // code itself is still written to the cell, as the role check in the test shows.
        QTest::newRow("code outside the table") << 8 << -1 << -1 << "before" << QColor(Qt::yellow)
                                                << QColor(Qt::blue) << 33 << 44;
    }
    // Calls changedStatus directly on a cell filled with recognisable values. Yellow, blue, 33 and
    // 44 differ from what a fresh cell would show, so a value that was wrongly overwritten can be
    // told from one that was left alone.
    void changedStatus()
    {
        QFETCH(int, state);
        QFETCH(int, stage);
        QFETCH(int, percent);
        QFETCH(QString, text);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        QFETCH(int, storedStage);
        QFETCH(int, storedPercent);
        auto dialog = dialogFor({ camera("QZ", "Gate", "10.0.0.5", "00:1C:A8:30:00:01") });
        QStandardItem *cell = dialog->tableModel()->item(0, ColStatus);
        cell->setText(QStringLiteral("before"));
        cell->setData(QColor(Qt::yellow), Qt::BackgroundRole);
        cell->setData(QColor(Qt::blue), Qt::ForegroundRole);
        cell->setData(33, RoleStageSeconds);
        cell->setData(44, RolePercent);
        dialog->changedStatus(cell, state, stage, percent);
        // The state is stored in all cases, including the code that has no text of its own.
        QCOMPARE(cell->data(RoleUpdateState).toInt(), state);
        QCOMPARE(cell->text(), text);
        QCOMPARE(cell->data(Qt::BackgroundRole).value<QColor>(), background);
        QCOMPARE(cell->data(Qt::ForegroundRole).value<QColor>(), foreground);
        QCOMPARE(cell->data(RoleStageSeconds).toInt(), storedStage);
        QCOMPARE(cell->data(RolePercent).toInt(), storedPercent);
    }

    // The type column holds the dialog's own number for the kind of image, with -1 for none. Each
    // box text keeps a %1, which the test fills with the full path of the file.
    void fileChoice_data()
    {
        QTest::addColumn<QStringList>("names"); // chosen one after the other
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("edit");      // the chosen file's name, or empty
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("versionShown");
        // The version is the part of the name after the V and before the suffix: "KERNEL_V1.2.rom"
        // gives "1.2".
        QTest::newRow("kernel image") << QStringList{ "KERNEL_V1.2.rom" } << QStringList() << "KERNEL_V1.2.rom" << 1
                                      << "1.2" << true;
        // The refused file leaves nothing behind: path, type 2 and version 2.0.5 are all still
        // those of the server image.
        QTest::newRow("an unknown suffix keeps the former choice")
            << QStringList{ "server_v2.0.5.rom", "setup.exe" } << QStringList{ "Invalid firmware file.\n\"%1\"" }
            << "server_v2.0.5.rom" << 2 << "2.0.5" << true;
        // The first file puts 2.6.0901 on the label. An empty label afterwards therefore means
        // that the old version was cleared, not that none was ever set, and the label stays shown
        // although it is empty.
        QTest::newRow("a ROM without version is taken, its version empty")
            << QStringList{ "omv_V2.6.0901.qz", "kernel_1.0.rom" } << QStringList() << "kernel_1.0.rom" << 1 << ""
            << true;
        // Unlike the unknown suffix above, this choice drops the former one: the path is emptied
        // and the type falls back to -1. The labels are hidden but not cleared, which is why the
        // version text still reads 1.2.
        QTest::newRow("a suffix in capitals names no kind")
            << QStringList{ "KERNEL_V1.2.rom", "FW.ROM" } << QStringList{ "Not found camera type for \"%1\"" } << ""
            << -1 << "1.2" << false;
        // Starts from a dialog with no earlier choice, so path and version are empty from the
        // beginning and the labels were never shown.
        QTest::newRow("no suffix names no kind")
            << QStringList{ "firmware" } << QStringList{ "Not found camera type for \"%1\"" } << "" << -1 << ""
            << false;
        // The path and the type (7) follow the second file, while the label goes on showing
        // 1.2.3_45 from the first one, not 2.4.1.
        QTest::newRow("a TRUEN image keeps the version shown")
            << QStringList{ "cam_1.2.3_45.img", "cam_2.4.1.tus" } << QStringList() << "cam_2.4.1.tus" << 7
            << "1.2.3_45" << true;
    }
    // Makes the choices in order on one dialog and looks at the result after the last, so what a
    // choice leaves over from the one before is part of the check.
    void fileChoice()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, boxes);
        QFETCH(QString, edit);
        QFETCH(int, type);
        QFETCH(QString, version);
        QFETCH(bool, versionShown);
        auto dialog = dialogFor({ camera("QZ", "Gate", "10.0.0.5", "00:1C:A8:30:00:01") });
        // Only the path is read here, never the file.
        const QString folder = QStringLiteral("/data/fw/");
        QString lastPath;
        for (const QString &name : names) {
            lastPath = folder + name;
            choose(*dialog, lastPath);
        }
        // All templates are filled with the last path. That works because in the data above a box
        // is raised by the last file of a case, if at all; a case with an earlier refusal would
        // need its own path here.
        QStringList expectedBoxes;
        for (const QString &box : boxes)
            expectedBoxes << box.arg(lastPath);
        QCOMPARE(m_watcher->texts(), expectedBoxes);
        // A refused file is reported as information, whereas the checks before a run use a
        // warning.
        for (const MessageBoxWatcher::Seen &box : m_watcher->seen()) {
            QCOMPARE(box.title, QStringLiteral("Firmware Upgrade"));
            QCOMPARE(box.icon, QMessageBox::Information);
        }
        // The edit field holds the full path, so the folder is put in front of the expected name.
        // An empty expectation has to stay empty and must not turn into the bare folder.
        QCOMPARE(dialog->ueditFwFileEdit->text(), edit.isEmpty() ? QString() : folder + edit);
        QCOMPARE(dialog->fileType(), type);
        QCOMPARE(dialog->ulabelFwVersion->text(), version);
        QCOMPARE(!dialog->ulabelFwVersion->isHidden(), versionShown);
        QCOMPARE(!dialog->ulabelVersion->isHidden(), versionShown);
    }

    // An empty path plays the part of a file dialog that was cancelled. Path and type of the first
    // choice have to survive it, and no box may appear, since a cancelled choice is not a bad
    // file.
    void cancelledChoiceChangesNothing()
    {
        auto dialog = dialogFor({ camera("QZ", "Gate", "10.0.0.5", "00:1C:A8:30:00:01") });
        choose(*dialog, writeFile("KERNEL_V1.2.rom"));
        choose(*dialog, QString());
        QCOMPARE(dialog->ueditFwFileEdit->text(), m_dir.filePath("KERNEL_V1.2.rom"));
        QCOMPARE(dialog->fileType(), 1);
        QVERIFY(m_watcher->seen().isEmpty());
    }

    // Presses the button twice: first without a file, then with a file but without a user name.
    // The two boxes in the list show that a press raises a single box and that the file is asked
    // for before the account.
    void checksBeforeARun()
    {
        auto dialog = dialogFor({ camera("QZ", "Gate", "10.0.0.5", "00:1C:A8:30:00:01") });
        QStandardItem *cell = dialog->tableModel()->item(0, ColStatus);
        // Any status written by a run would replace this text, so finding it unchanged at the end
        // proves that no row was touched.
        cell->setText(QStringLiteral("before"));

        dialog->upushBtnFwUpdate->click();
        choose(*dialog, writeFile("KERNEL_V1.2.rom"));
        dialog->u_username->clear();
        dialog->upushBtnFwUpdate->click();

        QCOMPARE(m_watcher->texts(), QStringList({ "Empty firmware file.\nPlease click browse and select file.",
                                                   "Fill in the camera account." }));
        for (const MessageBoxWatcher::Seen &box : m_watcher->seen()) {
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.title, QStringLiteral("Firmware Upgrade"));
        }
        QCOMPARE(cell->text(), QStringLiteral("before"));
        // This flag decides whether closing asks for a new scan, so a press that was turned down
        // must leave it false.
        QVERIFY(!dialog->upgradeStarted());
    }

    void qzUpload_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("answerBody");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("server image taken")
            << "server_v2.0.5.rom" << QByteArray("<html>UPGRADE COMPLETE</html>") << "Rebooting..."
            << "4.1.2.200\nServer: 2.0.5"
            << QStringList{ "POST /cgi-bin/serverupgrade.cgi", "POST /cgi-bin/system.cgi" };
        QTest::newRow("kernel image taken")
            << "KERNEL_V1.2.rom" << QByteArray("Upgrade complete") << "Rebooting..." << "Kernel: 1.2\n"
            << QStringList{ "POST /cgi-bin/kernelupgrade.cgi", "POST /cgi-bin/system.cgi" };
        // The name gives no version: the image goes all the same, and only
        // the Version cell's label has nothing to show.
        QTest::newRow("kernel image without version")
            << "kernel_1.0.rom" << QByteArray("Upgrade complete") << "Rebooting..." << "Kernel: \n"
            << QStringList{ "POST /cgi-bin/kernelupgrade.cgi", "POST /cgi-bin/system.cgi" };
        // The status is 200 here as well. The row is judged by the body, and the old version stays
        // since nothing was installed.
        QTest::newRow("refused") << "KERNEL_V1.2.rom" << QByteArray("Upgrade failed") << "Failed" << "4.1.2.200"
                                 << QStringList{ "POST /cgi-bin/kernelupgrade.cgi" };
        // A status of 200 with no body does not count as success.
        QTest::newRow("empty answer") << "KERNEL_V1.2.rom" << QByteArray() << "Failed" << "4.1.2.200"
                                      << QStringList{ "POST /cgi-bin/kernelupgrade.cgi" };
    }
    // Runs one upload against one camera. The answer to system.cgi is fixed and all other paths
    // get the body of the case, so the outcome depends on the upload's answer alone.
    void qzUpload()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, answerBody);
        QFETCH(QString, state);
        QFETCH(QString, version);
        QFETCH(QStringList, paths);
        LoopbackCamera cam(QStringLiteral("127.0.0.2"), [answerBody](const loopback::Request &request) {
            return request.path() == "/cgi-bin/system.cgi" ? answer(200, "OK") : answer(200, answerBody);
        });
        cam.challenges = false;
        QVERIFY(cam.listening());
        // Not on port 80: the row is found by the address alone, and the
        // reboot goes to the same port as the upload.
        auto dialog = dialogFor({ camera("QZ", "Gate", cam.ip, "00:1C:A8:30:00:02", cam.server.port(), "4.1.2.200") });
        choose(*dialog, writeFile(file, QByteArray(300000, 'k')));
        runAndWaitForStart(*dialog);
        // The status is awaited before the paths because the reboot request may reach the camera a
        // little after the row has changed.
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:30:00:02"), state, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(cam.paths(), paths, 10000);
        QCOMPARE(dialog->tableModel()->item(0, ColVersion)->text(), version);
        // The image must arrive whole and a single time within the request body. QByteArray::count
        // also counts overlapping matches, so even one extra "k" next to the 300000 would give 2.
        QCOMPARE(cam.server.requests().first().body.count(QByteArray(300000, 'k')), 1);
        // The tick timer is still running after the only row has been judged. Its 10000 ms also
        // underlie the stage time in progressTicks, where 30 ticks make 300 s.
        QVERIFY(dialog->discoverTimer().isActive());
        QCOMPARE(dialog->discoverTimer().interval(), 10000);
    }

    // The expected sequence is page, upload, reboot, and it stops at the first step that fails.
    // With pageSilent set the page status has no effect, because the camera never replies to the
    // page request.
    void omvUpload_data()
    {
        QTest::addColumn<int>("pageStatus");
        QTest::addColumn<bool>("pageSilent");
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<QByteArray>("uploadBody");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("paths");
        // An accepted image is followed by reboot_to_vers.cgi, whereas the changed model further
        // down leads to reboot.cgi.
        QTest::newRow("taken") << 200 << false << 200 << QByteArray("Upload OK") << "Rebooting..."
                               << QStringList{ "GET /priv/cam.html", "POST /cgi-bin/code_update.cgi",
                                               "POST /cgi-bin/reboot_to_vers.cgi" };
        // A 403 gets its own text, "Bad password", so that a refused account can be told from
        // other errors, which end as "Failed".
        QTest::newRow("access denied") << 200 << false << 403 << QByteArray("Forbidden") << "Bad password"
                                       << QStringList{ "GET /priv/cam.html", "POST /cgi-bin/code_update.cgi" };
        QTest::newRow("server error") << 200 << false << 500 << QByteArray("oops") << "Failed"
                                      << QStringList{ "GET /priv/cam.html", "POST /cgi-bin/code_update.cgi" };
        // The camera also says so to its reboot request: one reboot only,
        // and the row is left as it was.
        QTest::newRow("model changed")
            << 200 << false << 200 << QByteArray("Model Changed") << "Update in progress: 0% complete"
            << QStringList{ "GET /priv/cam.html", "POST /cgi-bin/code_update.cgi", "GET /cgi-bin/reboot.cgi" };
        // The upload would be answered with success, so an image sent in spite of the failed page
        // shows up as an extra path and as a different state.
        QTest::newRow("page failed: no upload") << 500 << false << 200 << QByteArray("Upload OK") << "Failed"
                                                << QStringList{ "GET /priv/cam.html" };
        QTest::newRow("page never came: no upload") << 200 << true << 200 << QByteArray("Upload OK") << "Failed"
                                                    << QStringList{ "GET /priv/cam.html" };
    }
    // Plays page, upload and reboot from one handler. The page is checked by its status and the
    // upload by status and body, so the handler takes these from the data row.
    void omvUpload()
    {
        QFETCH(int, pageStatus);
        QFETCH(bool, pageSilent);
        QFETCH(int, uploadStatus);
        QFETCH(QByteArray, uploadBody);
        QFETCH(QString, state);
        QFETCH(QStringList, paths);
        LoopbackCamera cam(QStringLiteral("127.0.0.3"), [=](const loopback::Request &request) {
            if (request.path() == "/priv/cam.html")
                return pageSilent ? loopback::Response::hang() : answer(pageStatus, pageStatus == 200 ? "<html/>" : "");
            if (request.path() == "/cgi-bin/code_update.cgi")
                return answer(uploadStatus, uploadBody);
            // The last branch serves both reboot paths. For a changed model it repeats that
            // message, which would draw out a second reboot if the answer to the reboot were
            // judged like the answer to an upload.
            return answer(200, uploadBody.toLower().contains("model changed") ? "Model changed" : "Rebooting");
        });
        cam.challenges = false;
        QVERIFY(cam.listening());
        auto dialog = dialogFor({ camera("OMV", "Lobby", cam.ip, "00:1C:A8:61:00:03", cam.server.port(), "2.5.0001") });
        choose(*dialog, writeFile("omv_V2.6.0901.qz"));
        runAndWaitForStart(*dialog);
        // The paths are awaited before the state. In the model-changed case the expected 0% is
        // also what a started row shows, so a check of the state alone could pass before the
        // camera has been asked anything.
        QTRY_COMPARE_WITH_TIMEOUT(cam.paths(), paths, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:61:00:03"), state, 10000);
        // Nothing more comes: a second reboot would be asked for at once.
        QTest::qWait(300);
        QCOMPARE(cam.paths(), paths);
        // The body is checked for the accepted case alone, where the reboot is the last request.
        // It has to be exactly "reboot", with nothing around it.
        if (paths.contains("POST /cgi-bin/reboot_to_vers.cgi"))
            QCOMPARE(cam.server.requests().last().body, QByteArray("reboot"));
    }

    // A row that cannot take the file fails at once. (The RN, TVT and
    // TRUEN uploads have tests of their own, tst_fw_cameras.)
    void rowsWithoutAnUpload_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("state");
        // The suffix decides as well as the family: the .qz image goes with the OMV rows of this
        // file, while the QZ rows take .rom images.
        QTest::newRow("QZ with an OMV image") << "QZ" << "omv_V2.6.0901.qz" << "Failed";
        QTest::newRow("TVT with a QZ image") << "TVT" << "KERNEL_V1.2.rom" << "Failed";
        QTest::newRow("RN with a TVT archive") << "RN" << "fw_1.2.3.4.bin" << "Failed";
    }
    // The status is compared without waiting, because the failure has to be there by the time the
    // start of the run is over. The camera address has no loopback server behind it, so the test
    // does not depend on any reply.
    void rowsWithoutAnUpload()
    {
        QFETCH(QString, family);
        QFETCH(QString, file);
        QFETCH(QString, state);
        auto dialog = dialogFor({ camera(family, "Cam", "10.0.0.7", "00:1C:A8:70:00:01") });
        choose(*dialog, writeFile(file));
        runAndWaitForStart(*dialog);
        QCOMPARE(status(*dialog, "00:1C:A8:70:00:01"), state);
        QCOMPARE(dialog->tableModel()->item(0, ColStatus)->data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    }

    // Without the TVT network SDK no device is asked: the rows say that the
    // library is missing, not that the account was refused.
    void tvtRowsWithoutTheSdk()
    {
        // Two rows, to show that the missing library is reported on all of them and not just on
        // the first.
        auto dialog = dialogFor({ camera("TVT", "Gate", "10.0.0.8", "00:18:AE:70:00:01"),
                                  camera("TVT", "Yard", "10.0.0.9", "00:18:AE:70:00:02") });
        choose(*dialog, writeFile("ipc_5.2.0.bin"));
        runAndWaitForStart(*dialog);
        for (int row = 0; row < 2; ++row) {
            const QStandardItem *cell = dialog->tableModel()->item(row, ColStatus);
            // The row has the same white on red as other failures but a text of its own, so
            // comparing the colours alone would not tell the two apart.
            QCOMPARE(cell->text(), QStringLiteral("TVT SDK not available"));
            QCOMPARE(cell->data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
            QCOMPARE(cell->data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        }
    }

    // No row takes the file: every row fails, no progress tick runs, and
    // closing the dialog still asks for a new scan.
    void noSuitableRow()
    {
        auto dialog = dialogFor({ camera("QZ", "Gate", "10.0.0.5", "00:1C:A8:30:00:01"),
                                  camera("QZ", "Yard", "10.0.0.6", "00:1C:A8:30:00:02") });
        choose(*dialog, writeFile("omv_V2.6.0901.qz"));
        runAndWaitForStart(*dialog);
        QCOMPARE(status(*dialog, "00:1C:A8:30:00:01"), QStringLiteral("Failed"));
        QCOMPARE(status(*dialog, "00:1C:A8:30:00:02"), QStringLiteral("Failed"));
        // With all rows judged during the start there is nothing left for a tick to move.
        QVERIFY(!dialog->discoverTimer().isActive());
        // A run counts as started even though no image went out. This is what makes the close
        // below ask for a scan.
        QVERIFY(dialog->upgradeStarted());
        // The spy is a separate object and keeps its count after the dialog is gone. The count is
        // read without turning the event loop, so the signal has to be sent while the dialog is
        // being destroyed.
        QSignalSpy search(dialog.get(), &FwUpgradeDialog::search);
        dialog.reset();
        QCOMPARE(search.count(), 1);
    }

    // The counterpart of noSuitableRow: choosing a file is not yet a run, so the cameras are
    // unchanged and a new scan would be wasted.
    void closingWithoutARunAsksForNoScan()
    {
        auto dialog = dialogFor({ camera("QZ", "Gate", "10.0.0.5", "00:1C:A8:30:00:01") });
        choose(*dialog, writeFile("KERNEL_V1.2.rom"));
        QSignalSpy search(dialog.get(), &FwUpgradeDialog::search);
        dialog.reset();
        QCOMPARE(search.count(), 0);
    }

    // The rows are started one after another on a timer: the window keeps
    // turning between them, and the controls stay off until every row is
    // started. The next OMV row waits for the camera page of the one before.
    void rowsStartOnATimer()
    {
        // Both cameras serve the page but never answer the upload, which keeps the rows open long
        // enough to look at the controls between start and end.
        LoopbackCamera first(QStringLiteral("127.0.0.4"), [](const loopback::Request &request) {
            return request.path() == "/priv/cam.html" ? answer(200, "<html/>") : loopback::Response::hang();
        });
        LoopbackCamera second(QStringLiteral("127.0.0.5"), [](const loopback::Request &request) {
            return request.path() == "/priv/cam.html" ? answer(200, "<html/>") : loopback::Response::hang();
        });
        first.challenges = false;
        QVERIFY(first.listening());
        second.challenges = false;
        QVERIFY(second.listening());
        auto dialog = dialogFor({ camera("OMV", "A", first.ip, "00:1C:A8:61:00:04", first.server.port()),
                                  camera("OMV", "B", second.ip, "00:1C:A8:61:00:05", second.server.port()) });
        // The uploads are never answered: the rows end at their limit.
        dialog->setRowLimitMs(4 * kTimeoutMs);
        choose(*dialog, writeFile("omv_V2.6.0901.qz"));

        bool turnedWhileStarting = false;
        QStringList controlsDuring;
        // Set up before the run so that it fires at the first turn of the event loop. Had the rows
        // been started in one blocking pass, it would fire after that pass and find isStartingRun
        // false.
        QTimer::singleShot(0, dialog.get(), [&] {
            turnedWhileStarting = dialog->isStartingRun();
            if (!dialog->upushBtnFwUpdate->isEnabled())
                controlsDuring << "update";
            if (!dialog->upushBtnFileSelect->isEnabled())
                controlsDuring << "browse";
            if (!dialog->u_username->isEnabled())
                controlsDuring << "user";
            if (!dialog->u_password->isEnabled())
                controlsDuring << "password";
        });
        runAndWaitForStart(*dialog);
        QVERIFY(turnedWhileStarting);
        // The names appear in the order of the checks in the timer above. A control that is still
        // enabled would be missing from the list, so a failure names the culprit.
        QCOMPARE(controlsDuring, QStringList({ "update", "browse", "user", "password" }));
        // Each camera got its page before its upload; B's page came only
        // after A's upload had gone out.
        QTRY_COMPARE_WITH_TIMEOUT(first.paths(), QStringList({ "GET /priv/cam.html", "POST /cgi-bin/code_update.cgi" }),
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(second.paths(),
                                  QStringList({ "GET /priv/cam.html", "POST /cgi-bin/code_update.cgi" }), 10000);
        // Every row has started; the run waits for the cameras' answers with
        // the controls still off, and gives them back as the rows end.
        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled() && !dialog->upushBtnFileSelect->isEnabled()
                && !dialog->u_username->isEnabled() && !dialog->u_password->isEnabled());
        // The wait is longer than the row limit set above, since it is the limit that ends both
        // rows and so gives the controls back.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled() && dialog->upushBtnFileSelect->isEnabled()
                                     && dialog->u_username->isEnabled() && dialog->u_password->isEnabled(),
                                 15000);
        QCOMPARE(status(*dialog, "00:1C:A8:61:00:04"), QStringLiteral("Failed"));
        QCOMPARE(status(*dialog, "00:1C:A8:61:00:05"), QStringLiteral("Failed"));
    }

    // Unjudged rows climb 10 % a tick up to 90 %. Once their stage time
    // passes 299 s (the 30th tick) a row fails, unless its upload is still
    // under way: a camera that has the whole image and has not answered
    // yet is within its own limit, which ends the upload when it passes.
    void progressTicks_data()
    {
        // The two cases differ in what is open when the ticks begin: in the first a request that
        // is never answered, in the second nothing, as the reboot has been answered.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("waitedFor"); // the last request before the ticks
        QTest::addColumn<QString>("last");      // the row after the 30th tick
        QTest::newRow("QZ: the upload's answer is still due")
            << "QZ" << "KERNEL_V1.2.rom" << "POST /cgi-bin/kernelupgrade.cgi" << "Update in progress: 90% complete";
        QTest::newRow("OMV: model changed, nothing under way")
            << "OMV" << "omv_V2.6.0901.qz" << "GET /cgi-bin/reboot.cgi" << "Failed";
    }
    // Drives the ticks by hand instead of waiting five minutes. The kernel upload falls through to
    // the hanging reply at the end of the handler, which keeps it under way throughout.
    void progressTicks()
    {
        QFETCH(QString, family);
        QFETCH(QString, file);
        QFETCH(QString, waitedFor);
        QFETCH(QString, last);
        LoopbackCamera cam(QStringLiteral("127.0.0.6"), [](const loopback::Request &request) {
            if (request.path() == "/priv/cam.html")
                return answer(200, "<html/>");
            if (request.path() == "/cgi-bin/code_update.cgi")
                return answer(200, "Model changed");
            if (request.path() == "/cgi-bin/reboot.cgi")
                return answer(200, "Rebooting");
            return loopback::Response::hang();
        });
        cam.challenges = false;
        QVERIFY(cam.listening());
        auto dialog = dialogFor({ camera(family, "Gate", cam.ip, "00:1C:A8:30:00:06", cam.server.port()) });
        choose(*dialog, writeFile(file));
        runAndWaitForStart(*dialog);
        QTRY_VERIFY_WITH_TIMEOUT(cam.paths().contains(waitedFor), 5000);
        // The camera has seen the request at this point, but its reply may still be on the way.
        // The pause lets the dialog take it in, so that in the OMV case nothing is under way any
        // more.
        QTest::qWait(200);
        // A tick from the real timer would add its own 10 % and 10 s and shift the numbers counted
        // below.
        dialog->discoverTimer().stop();
        QStringList seen;
        // Tick 1 gives 10 % and tick 9 gives 90 %, where the value stops. Tick 29 stands at 290 s
        // and still shows 90 %; tick 30 reaches 300 s, passes the limit of 299 s and separates the
        // two cases.
        for (int tick = 1; tick <= 30; ++tick) {
            dialog->notifyDiscover();
            if (tick == 1 || tick == 9 || tick == 29 || tick == 30)
                seen << status(*dialog, "00:1C:A8:30:00:06");
        }
        QCOMPARE(seen, QStringList({ "Update in progress: 10% complete", "Update in progress: 90% complete",
                                     "Update in progress: 90% complete", last }));
    }

    // A camera that writes its flash before it answers: the answer comes
    // long after the last byte and after the time-out setting, and is still
    // the one the row is judged by.
    void lateAnswerAfterTheUpload_data()
    {
        // The last column names the reboot request, which proves that the late answer was not just
        // shown in the row but also acted on.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("answerBody");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("then"); // the request that follows the answer
        QTest::newRow("QZ") << "QZ" << "KERNEL_V1.2.rom" << QByteArray("Upgrade complete") << "Rebooting..."
                            << "POST /cgi-bin/system.cgi";
        QTest::newRow("OMV") << "OMV" << "omv_V2.6.0901.qz" << QByteArray("Upload OK") << "Rebooting..."
                             << "POST /cgi-bin/reboot_to_vers.cgi";
    }
    // Both upload paths share one late reply, and the data row supplies the phrase that its family
    // counts as success.
    void lateAnswerAfterTheUpload()
    {
        QFETCH(QString, family);
        QFETCH(QString, file);
        QFETCH(QByteArray, answerBody);
        QFETCH(QString, state);
        QFETCH(QString, then);
        LoopbackCamera cam(QStringLiteral("127.0.0.9"), [answerBody](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/kernelupgrade.cgi" || request.path() == "/cgi-bin/code_update.cgi") {
                loopback::Response late = answer(200, answerBody);
                // Three times the time-out setting, so an upload still bound by that setting after
                // its last byte would have failed long before the answer.
                late.delayMs = 3 * kTimeoutMs;
                return late;
            }
            return answer(200, request.path() == "/priv/cam.html" ? "<html/>" : "OK");
        });
        cam.challenges = false;
        QVERIFY(cam.listening());
        auto dialog = dialogFor({ camera(family, "Cam", cam.ip, "00:1C:A8:30:00:09", cam.server.port()) });
        choose(*dialog, writeFile(file, QByteArray(200000, 'f')));
        runAndWaitForStart(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:30:00:09"), state, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(cam.paths().contains(then), 5000);
    }

    // A camera that answers a byte every few hundred milliseconds never
    // stands still, but its row ends at the row's limit all the same.
    void drippingAnswerEndsAtTheRowLimit_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("file");
        QTest::newRow("QZ") << "QZ" << "KERNEL_V1.2.rom";
        QTest::newRow("OMV") << "OMV" << "omv_V2.6.0901.qz";
    }
    // Uses a row limit of three time-outs against an answer that would take far longer, and
    // expects the limit to win in both families.
    void drippingAnswerEndsAtTheRowLimit()
    {
        QFETCH(QString, family);
        QFETCH(QString, file);
        LoopbackCamera cam(QStringLiteral("127.0.0.10"), [](const loopback::Request &request) {
            if (request.path() == "/priv/cam.html")
                return answer(200, "<html/>");
            // The phrase for success comes last on purpose. With a byte each third of a time-out,
            // about 9 bytes arrive within the limit of three time-outs, so the row cannot be saved
            // by the text behind the 4000 blanks.
            loopback::Response drip = answer(200, QByteArray(4000, ' ') + "Upgrade complete");
            // The gap between bytes stays below the time-out setting, so a check for a silent
            // connection never fires and the row limit is what has to end the upload.
            drip.dripMs = kTimeoutMs / 3;
            return drip;
        });
        cam.challenges = false;
        QVERIFY(cam.listening());
        auto dialog = dialogFor({ camera(family, "Cam", cam.ip, "00:1C:A8:30:00:0A", cam.server.port()) });
        dialog->setRowLimitMs(3 * kTimeoutMs);
        choose(*dialog, writeFile(file));
        runAndWaitForStart(*dialog);
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:30:00:0A"), QStringLiteral("Failed"), 15000);
        // As many closed connections as requests means that the dripping one was cut too. A row
        // that was merely marked as failed while its request ran on would leave the count one
        // short.
        QTRY_COMPARE_WITH_TIMEOUT(cam.server.closedConnections(), cam.server.requests().size(), 5000);
    }

    // Closing the dialog while a camera is still taking its image slowly
    // ends the upload at once: no request of the dialog is left running.
    void closingDuringASlowUpload_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("file");
        QTest::newRow("QZ") << "QZ" << "KERNEL_V1.2.rom";
        QTest::newRow("RN EN image") << "RN" << "cam_EN_2.0.1.img";
    }
    // The image is large and the camera reads it slowly, so the close falls in the middle of
    // sending and not while an answer is awaited.
    void closingDuringASlowUpload()
    {
        QFETCH(QString, family);
        QFETCH(QString, file);
        constexpr qint64 imageBytes = 16 * 1024 * 1024;
        loopback::SlowReader cam(64 * 1024, 100, {}, imageBytes);
        // The camera has to listen before the dialog is built, because its port goes into the row.
        QVERIFY(cam.listen(QHostAddress(QStringLiteral("127.0.0.11"))));
        auto dialog = dialogFor({ camera(family, "Cam", "127.0.0.11", "00:1C:A8:30:00:0B", QString::number(cam.port())) });
        choose(*dialog, writeFile(file, QByteArray(int(imageBytes), 'i')));
        runAndWaitForStart(*dialog);
        // More than 256 KiB of the 16 MiB have been read: the upload is truly under way and still
        // far from its end.
        QTRY_VERIFY_WITH_TIMEOUT(cam.bodyRead() > 256 * 1024, 10000);
        QVERIFY(dialog->isRunning());

        // reject closes the dialog but leaves the object alive, so its replies can still be found
        // as children and checked. Destroying it would take them away.
        dialog->reject();
        const QList<QNetworkReply *> replies = dialog->findChildren<QNetworkReply *>();
        // Without this check the loop below would pass on an empty list and prove nothing.
        QVERIFY(!replies.isEmpty());
        for (const QNetworkReply *reply : replies)
            QVERIFY2(reply->isFinished(), qPrintable(reply->url().path()));
        QVERIFY(!dialog->isRunning());
        // Uploads ended by the close must not be reported as errors in a box.
        QVERIFY(m_watcher->seen().isEmpty());
    }

    // Two cameras at one address (both at factory defaults): each answer
    // is judged against the row whose request it answers, and the progress
    // tick moves both rows.
    void twoCamerasAtOneAddress_data()
    {
        // The states are listed in row order. If answers were matched by address alone, both would
        // land on the same row and the pair "Rebooting..." and "Failed" could not come out.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QStringList>("states"); // A's and B's
        QTest::newRow("QZ") << "QZ" << "KERNEL_V1.2.rom" << true << QStringList{ "Rebooting...", "Failed" };
        QTest::newRow("OMV") << "OMV" << "omv_V2.6.0901.qz" << true << QStringList{ "Rebooting...", "Failed" };
        QTest::newRow("no answer, one tick")
            << "QZ" << "KERNEL_V1.2.rom" << false
            << QStringList{ "Update in progress: 10% complete", "Update in progress: 10% complete" };
    }
    // The address and the port are the same for both rows, so the MAC address is the one thing the
    // test can tell them apart by.
    void twoCamerasAtOneAddress()
    {
        QFETCH(QString, family);
        QFETCH(QString, file);
        QFETCH(bool, answers);
        QFETCH(QStringList, states);
        // Counts the uploads in the order they arrive. Rows start in name order, so the first is
        // A's and the second B's. The handler holds a reference to it, which is why it is declared
        // before the camera.
        int uploads = 0;
        // The first upload is taken, the second refused.
        LoopbackCamera cam(QStringLiteral("127.0.0.7"), [&](const loopback::Request &request) {
            if (request.path() == "/priv/cam.html")
                return answer(200, "<html/>");
            if (request.path() == "/cgi-bin/kernelupgrade.cgi" || request.path() == "/cgi-bin/code_update.cgi") {
                if (!answers)
                    return loopback::Response::hang();
                // Both answers come after both rows have started.
                loopback::Response late =
                    ++uploads == 1 ? answer(200, "Upgrade complete, Upload OK") : answer(500, "Upgrade failed");
                // Four row spacings leave time for the second row to start before the first answer
                // is due.
                late.delayMs = 4 * FwUpgradeDialog::rowSpacingMs;
                return late;
            }
            return answer(200, "OK");
        });
        cam.challenges = false;
        QVERIFY(cam.listening());
        auto dialog = dialogFor({ camera(family, "A", cam.ip, "00:1C:A8:30:00:07", cam.server.port()),
                                  camera(family, "B", cam.ip, "00:1C:A8:30:00:08", cam.server.port()) });
        choose(*dialog, writeFile(file));
        runAndWaitForStart(*dialog);
        if (answers) {
            QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:30:00:07"), states.at(0), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:30:00:08"), states.at(1), 10000);
        } else {
            // With the timer stopped, the single call below is the one tick that counts, and both
            // rows have to move from 0 to 10 %.
            dialog->discoverTimer().stop();
            dialog->notifyDiscover();
            QCOMPARE(status(*dialog, "00:1C:A8:30:00:07"), states.at(0));
            QCOMPARE(status(*dialog, "00:1C:A8:30:00:08"), states.at(1));
        }
    }

    // Two QZ cameras that flash their kernel image before they answer. A
    // press of "Update Cameras" once every row has started, with the server
    // image chosen meanwhile, starts nothing: the run goes on until both
    // cameras have answered, each answer leads to one reboot request, and
    // only then can the server image go, to cameras that are not told to
    // reboot in the middle of taking it.
    void aSecondPressWaitsForTheCamerasAnswers()
    {
        // The kernel upload is held back until answerDeferred is called, so the test decides when
        // each camera has finished flashing. The server upload and the reboot are answered at
        // once.
        const auto flashing = [](const loopback::Request &request) {
            if (request.path() == "/cgi-bin/kernelupgrade.cgi")
                return loopback::Response::later(answer(200, "Upgrade complete"));
            return answer(200, request.path() == "/cgi-bin/system.cgi" ? "OK" : "Upgrade complete");
        };
        LoopbackCamera first(QStringLiteral("127.0.0.11"), flashing);
        LoopbackCamera second(QStringLiteral("127.0.0.12"), flashing);
        first.challenges = false;
        QVERIFY(first.listening());
        second.challenges = false;
        QVERIFY(second.listening());
        auto dialog = dialogFor({ camera("QZ", "A", first.ip, "00:1C:A8:30:00:11", first.server.port(), "4.1"),
                                  camera("QZ", "B", second.ip, "00:1C:A8:30:00:12", second.server.port(), "4.1") });
        choose(*dialog, writeFile("KERNEL_V1.2.rom", QByteArray(100000, 'k')));
        runAndWaitForStart(*dialog);
        // Two held requests mean that both images have arrived and that neither row has been
        // judged yet.
        QTRY_COMPARE_WITH_TIMEOUT(first.server.deferredCount() + second.server.deferredCount(), 2, 10000);

        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled());
        QVERIFY(!dialog->upushBtnFileSelect->isEnabled());
        choose(*dialog, writeFile("SERVER_V2.0.rom", QByteArray(100000, 's')));
        dialog->upushBtnFwUpdate->click();
        // Tries the keyboard as well as the click, since both ways of pressing have to stay
        // without effect while the button is off.
        QTest::keyClick(dialog->upushBtnFwUpdate, Qt::Key_Return);
        // Gives a run that was wrongly started the time to send something; the two path lists
        // below would then hold a second request.
        QTest::qWait(3 * FwUpgradeDialog::rowSpacingMs);
        QCOMPARE(first.paths(), QStringList({ "POST /cgi-bin/kernelupgrade.cgi" }));
        QCOMPARE(second.paths(), QStringList({ "POST /cgi-bin/kernelupgrade.cgi" }));

        first.server.answerDeferred();
        QTRY_COMPARE_WITH_TIMEOUT(status(*dialog, "00:1C:A8:30:00:11"), QStringLiteral("Rebooting..."), 10000);
        // The second camera is still flashing. Its row must not be touched by the first one's
        // answer, and the button has to stay off until it has answered too.
        QCOMPARE(status(*dialog, "00:1C:A8:30:00:12"), QStringLiteral("Update in progress: 0% complete"));
        QVERIFY(!dialog->upushBtnFwUpdate->isEnabled());
        second.server.answerDeferred();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled() && dialog->upushBtnFileSelect->isEnabled(),
                                 10000);
        const QStringList kernelRun{ "POST /cgi-bin/kernelupgrade.cgi", "POST /cgi-bin/system.cgi" };
        QTRY_COMPARE_WITH_TIMEOUT(first.paths(), kernelRun, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(second.paths(), kernelRun, 5000);

        choose(*dialog, writeFile("SERVER_V2.0.rom", QByteArray(100000, 's')));
        // The same button now starts a second run on the same rows, so the rows must have been
        // released by the first one.
        runAndWaitForStart(*dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->upushBtnFwUpdate->isEnabled(), 10000);
        // The paths of both runs in one list show that each reboot came after its own upload and
        // before the next image.
        const QStringList bothRuns = kernelRun + QStringList{ "POST /cgi-bin/serverupgrade.cgi", "POST /cgi-bin/system.cgi" };
        QTRY_COMPARE_WITH_TIMEOUT(first.paths(), bothRuns, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(second.paths(), bothRuns, 5000);
        // The kernel run turned "4.1" into "Kernel: 1.2" with a line break, and the server run put
        // its line straight behind it. No second line break may appear between them.
        QCOMPARE(dialog->tableModel()->item(rowOf(*dialog, "00:1C:A8:30:00:11"), ColVersion)->text(),
                 QStringLiteral("Kernel: 1.2\nServer: 2.0"));
    }

    // Closing while uploads are under way: they are aborted, nothing calls
    // back into the dialog, and the rescan is asked for after it is gone.
    void closingDuringUploads()
    {
        LoopbackCamera cam(QStringLiteral("127.0.0.8"), [](const loopback::Request &) { return loopback::Response::hang(); });
        cam.challenges = false;
        QVERIFY(cam.listening());
        // With a minute's time-out no upload can end by itself during the test, so the closed
        // connections counted below are due to the close. The setting is stored outside the dialog
        // and is put back once the first upload is in, for the tests that follow.
        QSettings().setValue(QStringLiteral("http/timeoutMs"), 60000);
        QList<camInfo> rows;
        // Five rows on one camera, with MAC addresses ending in 00 to 04, so that several are
        // still waiting when the first upload arrives.
        for (int i = 0; i < 5; ++i)
            rows << camera("QZ", QStringLiteral("Cam %1").arg(i), cam.ip, QStringLiteral("00:1C:A8:30:01:0%1").arg(i),
                           cam.server.port());
        auto dialog = dialogFor(rows);
        choose(*dialog, writeFile("KERNEL_V1.2.rom", QByteArray(100000, 'k')));
        dialog->upushBtnFwUpdate->click();
        // The first upload is in; the other rows wait for their turns.
        QTRY_VERIFY_WITH_TIMEOUT(!cam.server.requests().isEmpty(), 10000);
        QSettings().setValue(QStringLiteral("http/timeoutMs"), kTimeoutMs);

        // Turns null when the dialog is destroyed, which lets the slot below tell whether it runs
        // before or after that.
        QPointer<FwUpgradeDialog> guard(dialog.get());
        QObject receiver;
        QStringList seenAtScan;
        // The queued connection delays the slot until the event loop turns, and the receiver is an
        // object of its own so that the call outlives the dialog.
        QObject::connect(dialog.get(), &FwUpgradeDialog::search, &receiver, [&] {
            seenAtScan << (guard ? "dialog alive" : "dialog gone");
        }, Qt::QueuedConnection);
        // Taken right before the close: this many connections have to be closed afterwards, and no
        // further request may be added.
        const int sent = cam.server.requests().size();
        dialog.reset();
        // Still empty, because destroying the dialog must not turn the event loop and so deliver
        // the queued call early.
        QCOMPARE(seenAtScan, QStringList());
        // Every upload under way was aborted...
        QTRY_COMPARE_WITH_TIMEOUT(cam.server.closedConnections(), sent, 5000);
        QTRY_COMPARE(seenAtScan, QStringList({ "dialog gone" }));
        // ...and no row was started after the close.
        QTest::qWait(FwUpgradeDialog::rowSpacingMs * 2);
        QCOMPARE(cam.server.requests().size(), sent);
        // Shows that some of the five rows had not been started at the close. Otherwise the
        // unchanged number of requests would say nothing about rows that were waiting.
        QVERIFY(sent < rows.size());
    }

    // An empty url means that no page may be opened.
    void contextMenuOpensTheCameraPage_data()
    {
        QTest::addColumn<QString>("webPort");
        QTest::addColumn<QString>("url");
        QTest::newRow("with a web port") << "8080" << "http://10.0.0.5:8080";
        QTest::newRow("OMV, no web port") << "" << "http://10.0.0.5";
        // Pasted into the address as it stands, this port would make the camera's address the user
        // part of the URL and the text after the @ its host. The entry is still offered in the
        // menu, but choosing it opens nothing.
        QTest::newRow("no usable port") << "80@example.org" << "";
    }
    void contextMenuOpensTheCameraPage()
    {
        QFETCH(QString, webPort);
        QFETCH(QString, url);
        auto dialog = dialogFor({ camera("OMV", "Lobby", "10.0.0.5", "00:1C:A8:61:00:01", webPort) });
        QStringList opened;
        // Takes the place of the real opener, so the test records the page and starts no browser.
        dialog->webPageOpener = [&opened](const QUrl &page) {
            opened << page.toString();
            return true;
        };
        dialog->show();
        dialog->utableFwUpgrade->setCurrentIndex(dialog->tableModel()->index(0, ColName));
        QStringList offered;
        // Has to be set up before tableContextMenu is called, because that call returns only when
        // the menu has closed. The timer fires while the menu is open and works it from inside.
        QTimer::singleShot(50, [&offered] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // Without an open menu the list stays empty, and the comparison at the end fails in
            // place of a crash here.
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                offered << action->text();
            // The entry is made active first, so that the Return key triggers it. This also closes
            // the menu and lets the call below return.
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        dialog->tableContextMenu(QPoint(5, 5));
        QCOMPARE(offered, QStringList{ "Camera webpage" });
        QCOMPARE(opened, url.isEmpty() ? QStringList() : QStringList{ url });
    }
};

// Supplies main() with the application object that the widgets need and runs the private slots.
// The .moc file has to be included after it because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_MAIN(TestFwDialog)
#include "tst_fw_dialog.moc"
