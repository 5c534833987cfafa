// Firmware upgrades end to end in the lab: the site is scanned from the
// page, the QZ cameras are checked and upgraded with a kernel image through
// the "FW Upgrade" button and the dialog, then the OMV cameras with an OMV
// image. Two devices of each family take the image and reboot; one QZ
// camera refuses, one stalls mid-upload and one answers only long after the
// upload (it writes its flash first), one OMV camera answers "model
// changed" and one drops the connection; each row ends in its own state,
// and every device that took the image holds exactly the file's bytes.
// Last, a QZ camera that writes its flash as the image arrives takes a
// kernel image slowly, with Qt's progress reports further apart than the
// time-out: it is not cut off, and it takes the image once and reboots.

#include "FwUpgradeLab.h"
#include "LabEnvironment.h"
#include "LabWindow.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"

#include "devicelist/UDiscoverForm.h"
#include "firmware/FwUpgradeDialog.h"

#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using fwlab::eventsSince;

namespace {

constexpr int kTimeoutMs = 3000;
constexpr int kStallWindowMs = 3000;
// Far more than the sender's buffer holds (4 MiB at most), so the camera
// that stops reading early leaves the upload visibly unfinished.
constexpr int kImageBytes = 6 * 1024 * 1024;

const QString kQzOk1 = QStringLiteral("00:1C:A8:20:00:01");
const QString kQzOk2 = QStringLiteral("00:1C:A8:20:00:02");
const QString kQzRefuses = QStringLiteral("00:1C:A8:20:00:03");
const QString kQzStalls = QStringLiteral("00:1C:A8:20:00:04");
// Writes its flash before it answers: "Upgrade complete" comes 8 s after
// the last byte, well after the time-out setting.
const QString kQzLate = QStringLiteral("00:1C:A8:20:00:05");
// Reads its socket at 200 KiB/s: see fwlab::kSlowTakerImageBytes.
const QString kQzSlow = QStringLiteral("00:1C:A8:20:00:06");
const QString kOmvOk1 = QStringLiteral("00:1C:A8:21:00:01");
const QString kOmvOk2 = QStringLiteral("00:1C:A8:21:00:02");
const QString kOmvModelChanged = QStringLiteral("00:1C:A8:21:00:03");
const QString kOmvDrops = QStringLiteral("00:1C:A8:21:00:04");

// The request's header names in the order sent, and one header's value.
QStringList headerNames(const QJsonObject &event)
{
    QStringList names;
    for (const QJsonValue &header : event.value("headers").toArray())
        names << header.toArray().at(0).toString();
    return names;
}

QString headerValue(const QJsonObject &event, const QString &name)
{
    for (const QJsonValue &header : event.value("headers").toArray()) {
        if (header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return header.toArray().at(1).toString();
    }
    return QStringLiteral("<absent>");
}

QStringList subsequence(const QStringList &names, const QStringList &ours)
{
    QStringList out;
    for (const QString &name : names) {
        if (ours.contains(name))
            out << name;
    }
    return out;
}

} // namespace

class TestFwUpgradeLab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LabWindow m_lab;
    QString m_kernelPath;
    QString m_omvPath;
    QByteArray m_kernelSha;
    QByteArray m_omvSha;

    QString writeImage(const QString &name, quint32 seed, QByteArray *sha)
    {
        return fwlab::writeImage(m_dir.filePath(name), kImageBytes, seed, sha);
    }

    // Presses "FW Upgrade" for the checked rows, chooses the image, starts
    // the run and waits in the dialog until every row has reached one of
    // the states in `ends` (by MAC) and the simulator has seen `rebooted`
    // reboot, then closes it (closing would abort a reboot request still
    // on its way).
    fwlab::Run upgrade(const QString &image, const QMap<QString, QStringList> &ends, const QStringList &rebooted,
                       int logBefore)
    {
        return fwlab::upgradeFromPage(m_lab.page(), image, [&](FwUpgradeDialog *dialog) {
            for (int row = 0; row < dialog->tableModel()->rowCount(); ++row) {
                const QStandardItem *cell = dialog->tableModel()->item(row, fwdialog::ColStatus);
                const QString mac = cell->data(RoleMac).toString();
                bool matched = false;
                for (const QString &end : ends.value(mac))
                    matched = matched || cell->text().startsWith(end);
                if (!matched)
                    return false;
            }
            if (dialog->isStartingRun())
                return false;
            for (const QString &mac : rebooted) {
                if (eventsSince(logBefore, "reboot", mac).isEmpty())
                    return false;
            }
            return true;
        }, 60000);
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_fw_upgrade_lab"), m_dir.filePath(QStringLiteral("settings")));
        QSettings().setValue(QStringLiteral("http/timeoutMs"), kTimeoutMs);
        // kQzStalls stops reading altogether: a few seconds without a byte
        // leaving are enough to call its upload stalled.
        QSettings().setValue(QStringLiteral("firmware/stallWindowMs"), kStallWindowMs);
        m_kernelPath = writeImage(QStringLiteral("kernel_v3.10.0.9.rom"), 18, &m_kernelSha);
        m_omvPath = writeImage(QStringLiteral("omv_V2.6.0901.qz"), 81, &m_omvSha);

        QVERIFY(m_lab.open());
        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.window()->statusBar()->currentMessage(), QStringLiteral("Completed scan!"));
        for (const QString &mac :
             { kQzOk1, kQzOk2, kQzRefuses, kQzStalls, kQzLate, kQzSlow, kOmvOk1, kOmvOk2, kOmvModelChanged, kOmvDrops })
            QVERIFY2(m_lab.window()->devices().contains(mac), qPrintable(mac + " not found by the scan"));
    }

    void cleanupTestCase() { m_lab.close(); }

    void qzCameras()
    {
        const int logBefore = lab::readSimLog().size();
        QSignalSpy scans(m_lab.page(), &UDiscoverForm::notifyDiscoverDevices);
        const int scansBefore = m_lab.scanEnds();
        m_lab.checkRows({ kQzOk1, kQzOk2, kQzRefuses, kQzStalls, kQzLate });
        const fwlab::Run run = upgrade(m_kernelPath, { { kQzOk1, { "Rebooting..." } },
                                                       { kQzOk2, { "Rebooting..." } },
                                                       { kQzRefuses, { "Failed" } },
                                                       { kQzStalls, { "Failed" } },
                                                       { kQzLate, { "Rebooting..." } } },
                                         { kQzOk1, kQzOk2, kQzLate }, logBefore);
        QVERIFY(run.opened);
        QCOMPARE(run.status.value(kQzOk1), QStringLiteral("Rebooting..."));
        QCOMPARE(run.status.value(kQzOk2), QStringLiteral("Rebooting..."));
        QCOMPARE(run.status.value(kQzLate), QStringLiteral("Rebooting..."));
        QCOMPARE(eventsSince(logBefore, "fw-upload", kQzLate).first().value("outcome").toString(),
                 QStringLiteral("stored"));
        QCOMPARE(eventsSince(logBefore, "reboot", kQzLate).size(), 1);
        QCOMPARE(run.status.value(kQzRefuses), QStringLiteral("Failed"));
        QCOMPARE(run.status.value(kQzStalls), QStringLiteral("Failed"));
        QCOMPARE(run.version.value(kQzOk1), QStringLiteral("Kernel: 3.10.0.9\n"));
        QCOMPARE(run.version.value(kQzRefuses), QStringLiteral("4.1.0.5"));

        for (const QString &mac : { kQzOk1, kQzOk2 }) {
            const QList<QJsonObject> uploads = eventsSince(logBefore, "fw-upload", mac);
            QCOMPARE(uploads.size(), 1);
            const QJsonObject upload = uploads.first();
            QCOMPARE(upload.value("outcome").toString(), QStringLiteral("stored"));
            QCOMPARE(upload.value("method").toString(), QStringLiteral("POST"));
            QCOMPARE(upload.value("path").toString(), QStringLiteral("/cgi-bin/kernelupgrade.cgi"));
            QCOMPARE(upload.value("boundary").toString(), QStringLiteral("----WebKitFormBoundary2UgXiY19wHjHLp9u"));
            const QStringList ours = { "Authorization", "Accept", "Cache-Control", "DNT", "Origin", "Referer",
                                       "Accept-Encoding", "Accept-Language", "Content-Type" };
            QCOMPARE(subsequence(headerNames(upload), ours), ours);
            const QString base = mac == kQzOk1 ? QStringLiteral("http://10.81.20.1:80")
                                               : QStringLiteral("http://10.81.20.2:8080");
            QCOMPARE(headerValue(upload, "Origin"), base);
            QCOMPARE(headerValue(upload, "Referer"), base + "/firmware.html?submenuid=4_1");
            QCOMPARE(headerValue(upload, "Content-Type"),
                     QStringLiteral("multipart/form-data; boundary=----WebKitFormBoundary2UgXiY19wHjHLp9u"));
            const QJsonArray parts = upload.value("parts").toArray();
            QCOMPARE(parts.size(), 1);
            const QJsonObject image = parts.first().toObject();
            QCOMPARE(image.value("name").toString(), QStringLiteral("kernel_file"));
            QCOMPARE(image.value("filename").toString(), QStringLiteral("kernel_v3.10.0.9.rom"));
            QCOMPARE(image.value("contentType").toString(), QStringLiteral("application/octet-stream"));
            QCOMPARE(image.value("size").toInt(), kImageBytes);
            QCOMPARE(image.value("sha256").toString(), QString::fromLatin1(m_kernelSha));
            const QList<QJsonObject> http = eventsSince(logBefore, "http", mac);
            QVERIFY(!http.isEmpty());
            QCOMPARE(http.first().value("authScheme").toString(), QStringLiteral("Basic"));
            QCOMPARE(http.first().value("authUser").toString(), QStringLiteral("admin"));

            // Then the reboot, at the same port.
            const QList<QJsonObject> reboots = eventsSince(logBefore, "fw-request", mac);
            QCOMPARE(reboots.size(), 1);
            QCOMPARE(reboots.first().value("path").toString(), QStringLiteral("/cgi-bin/system.cgi"));
            QCOMPARE(reboots.first().value("body").toString(), QStringLiteral("reboot=true"));
            const QStringList rebootHeaders = { "Connection", "Authorization", "Context-Type", "Content-Type", "Accept",
                                                "DNT", "Origin", "Referer", "Accept-Encoding", "Accept-Language" };
            QCOMPARE(subsequence(headerNames(reboots.first()), rebootHeaders), rebootHeaders);
            QCOMPARE(headerValue(reboots.first(), "Context-Type"), QStringLiteral("application/x-www-form-urlencoded"));
            QCOMPARE(headerValue(reboots.first(), "Referer"), base + "/cgi-bin/admin/setup_main.cgi");
            QCOMPARE(eventsSince(logBefore, "reboot", mac).size(), 1);
        }

        const QList<QJsonObject> refused = eventsSince(logBefore, "fw-upload", kQzRefuses);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().value("outcome").toString(), QStringLiteral("refused"));
        QCOMPARE(eventsSince(logBefore, "fw-request", kQzRefuses).size(), 0);
        const QList<QJsonObject> stalled = eventsSince(logBefore, "fw-upload", kQzStalls);
        QCOMPARE(stalled.size(), 1);
        QCOMPARE(stalled.first().value("outcome").toString(), QStringLiteral("stalled"));
        QVERIFY(stalled.first().value("bodyBytes").toDouble() < kImageBytes);
        QCOMPARE(eventsSince(logBefore, "reboot", kQzStalls).size(), 0);

        // A run was started: closing the dialog scanned again.
        QTRY_COMPARE_WITH_TIMEOUT(scans.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_lab.window()->statusBar()->currentMessage(), QStringLiteral("Completed scan!"), 30000);
        // To its end: the next scan is refused while one runs.
        QVERIFY(m_lab.waitForScan(scansBefore));
    }

    void omvCameras()
    {
        // The rescan after the QZ run may have missed cameras still rebooting.
        QTest::qWait(1000);
        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.window()->statusBar()->currentMessage(), QStringLiteral("Completed scan!"));
        const int logBefore = lab::readSimLog().size();
        const int scansBefore = m_lab.scanEnds();
        m_lab.checkRows({ kOmvOk1, kOmvOk2, kOmvModelChanged, kOmvDrops });
        const fwlab::Run run = upgrade(m_omvPath, { { kOmvOk1, { "Rebooting..." } },
                                                    { kOmvOk2, { "Rebooting..." } },
                                                    { kOmvModelChanged, { "Update in progress: " } },
                                                    { kOmvDrops, { "Failed" } } },
                                         { kOmvOk1, kOmvOk2 }, logBefore);
        QVERIFY(run.opened);
        QCOMPARE(run.status.value(kOmvOk1), QStringLiteral("Rebooting..."));
        QCOMPARE(run.status.value(kOmvOk2), QStringLiteral("Rebooting..."));
        QCOMPARE(run.status.value(kOmvDrops), QStringLiteral("Failed"));
        QVERIFY2(run.status.value(kOmvModelChanged).startsWith("Update in progress: "),
                 qPrintable(run.status.value(kOmvModelChanged)));

        for (const QString &mac : { kOmvOk1, kOmvOk2 }) {
            const QList<QJsonObject> uploads = eventsSince(logBefore, "fw-upload", mac);
            QCOMPARE(uploads.size(), 1);
            const QJsonObject upload = uploads.first();
            QCOMPARE(upload.value("outcome").toString(), QStringLiteral("stored"));
            QCOMPARE(upload.value("path").toString(), QStringLiteral("/cgi-bin/code_update.cgi"));
            const QString boundary = upload.value("boundary").toString();
            QVERIFY(!boundary.isEmpty());
            QCOMPARE(headerValue(upload, "Content-Type"),
                     QStringLiteral("multipart/form-data; boundary=\"%1\"").arg(boundary));
            const QStringList ours = { "Authorization", "Cache-Control", "Accept", "Accept-Encoding",
                                       "Accept-Language", "Referer", "DNT", "Origin" };
            QCOMPARE(subsequence(headerNames(upload), ours), ours);
            const QString ip = m_lab.found(mac).ip;
            // OMV cameras announce no web port: the page's own texts end in a bare colon.
            QCOMPARE(headerValue(upload, "Origin"), "http://" + ip + ":");
            QCOMPARE(headerValue(upload, "Referer"), "http://" + ip + ":/priv/code_update.html?submit=Update+Firmware");
            const QJsonArray parts = upload.value("parts").toArray();
            QCOMPARE(parts.size(), 2);
            QCOMPARE(parts.at(0).toObject().value("name").toString(), QStringLiteral("file_1"));
            QCOMPARE(parts.at(0).toObject().value("filename").toString(), QStringLiteral("omv_V2.6.0901.qz"));
            QCOMPARE(parts.at(0).toObject().value("contentType").toString(), QStringLiteral("application/octet-stream"));
            QCOMPARE(parts.at(0).toObject().value("size").toInt(), kImageBytes);
            QCOMPARE(parts.at(0).toObject().value("sha256").toString(), QString::fromLatin1(m_omvSha));
            QCOMPARE(parts.at(1).toObject().value("name").toString(), QStringLiteral("text"));
            QCOMPARE(parts.at(1).toObject().value("text").toString(), QStringLiteral("Upload"));

            QStringList requests;
            for (const QJsonObject &request : eventsSince(logBefore, "fw-request", mac))
                requests << request.value("method").toString() + ' ' + request.value("path").toString() + ' '
                                + request.value("body").toString();
            QCOMPARE(requests, QStringList({ "GET /priv/cam.html ", "POST /cgi-bin/reboot_to_vers.cgi reboot" }));
            QCOMPARE(eventsSince(logBefore, "reboot", mac).size(), 1);
        }

        // "Model changed": one plain reboot request, however often the camera says so.
        QCOMPARE(eventsSince(logBefore, "fw-upload", kOmvModelChanged).first().value("outcome").toString(),
                 QStringLiteral("model-changed"));
        QStringList modelChanged;
        for (const QJsonObject &request : eventsSince(logBefore, "fw-request", kOmvModelChanged))
            modelChanged << request.value("path").toString();
        QCOMPARE(modelChanged, QStringList({ "/priv/cam.html", "/cgi-bin/reboot.cgi" }));
        QCOMPARE(eventsSince(logBefore, "fw-upload", kOmvDrops).first().value("outcome").toString(),
                 QStringLiteral("dropped"));
        // The scan that closing the dialog started, to its end.
        QVERIFY(m_lab.waitForScan(scansBefore));
    }

    // The camera takes the image at 200 KiB/s, which leaves Qt's progress
    // reports seconds apart, more than the time-out, while the image flows
    // steadily: the upload runs to its end, once, and the camera reboots.
    void slowTaker()
    {
        QByteArray sha;
        const QString image = fwlab::writeImage(m_dir.filePath(QStringLiteral("kernel_v3.10.0.11.rom")),
                                                fwlab::kSlowTakerImageBytes, 19, &sha);
        fwlab::useSlowTakerSettings();
        const int logBefore = lab::readSimLog().size();
        const int scansBefore = m_lab.scanEnds();
        m_lab.checkRows({ kQzSlow });
        // Over once the row has failed, or once the camera has rebooted
        // (closing the dialog earlier would abort the reboot request).
        const fwlab::Run run = fwlab::upgradeFromPage(m_lab.page(), image, [&](FwUpgradeDialog *dialog) {
            const QString status = fwlab::rowTexts(dialog, fwdialog::ColStatus).value(kQzSlow);
            if (dialog->isStartingRun())
                return false;
            return status == QLatin1String("Failed")
                || (status == QLatin1String("Rebooting...") && !eventsSince(logBefore, "reboot", kQzSlow).isEmpty());
        }, 120000);
        QSettings().setValue(QStringLiteral("http/timeoutMs"), kTimeoutMs);
        QSettings().setValue(QStringLiteral("firmware/stallWindowMs"), kStallWindowMs);
        QSettings().remove(QStringLiteral("firmware/stallMinBytes"));
        QVERIFY(run.opened);
        QCOMPARE(run.status.value(kQzSlow), QStringLiteral("Rebooting..."));
        const QList<QJsonObject> uploads = eventsSince(logBefore, "fw-upload", kQzSlow);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().value("outcome").toString(), QStringLiteral("stored"));
        QCOMPARE(uploads.first().value("path").toString(), QStringLiteral("/cgi-bin/kernelupgrade.cgi"));
        const QJsonArray parts = uploads.first().value("parts").toArray();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().toObject().value("filename").toString(), QStringLiteral("kernel_v3.10.0.11.rom"));
        QCOMPARE(parts.first().toObject().value("size").toInt(), fwlab::kSlowTakerImageBytes);
        QCOMPARE(parts.first().toObject().value("sha256").toString(), QString::fromLatin1(sha));
        QCOMPARE(eventsSince(logBefore, "reboot", kQzSlow).size(), 1);
        QVERIFY(m_lab.waitForScan(scansBefore));
    }
};

QTEST_MAIN(TestFwUpgradeLab)
#include "tst_fw_upgrade_lab.moc"
