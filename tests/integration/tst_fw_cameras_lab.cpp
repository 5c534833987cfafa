// Firmware upgrades of RN, TVT and TRUEN devices end to end in the lab: the
// site is scanned from the page, each family's devices are checked and
// upgraded through the "FW Upgrade" button and the dialog, each next to a
// device of its family that refuses. The RN cameras take one image kind
// each (the EN image with the camera's Basic account, the plain image with
// the dialog's own Digest answer) and report their progress to the poll;
// the TVT device is upgraded by the SDK stand-in; the TRUEN camera is told
// the image's name through its parameter interface first. Every device that
// took an image holds exactly the file's bytes. Last, an RN camera that
// writes its flash as the image arrives takes a plain image slowly, with
// Qt's progress reports further apart than the time-out: it is not cut off,
// takes the image once and completes; so does an RN camera that refuses
// the EN image's first pass for want of the account and takes the pass
// sent again with it slowly.

#include "FwUpgradeLab.h"
#include "LabEnvironment.h"
#include "LabWindow.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "devicelist/UDiscoverForm.h"
#include "firmware/FwUpgradeDialog.h"

#include <QJsonArray>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using fwlab::eventsSince;

namespace {

constexpr int kTimeoutMs = 3000;
constexpr int kImageBytes = 3 * 1024 * 1024;

const QString kRnEn = QStringLiteral("00:1C:A8:32:00:01");
const QString kRnPlain = QStringLiteral("00:1C:A8:32:00:02");
const QString kRnRefuses = QStringLiteral("00:1C:A8:32:00:03");
const QString kTvt = QStringLiteral("00:18:AE:32:00:01");
const QString kTvtRefuses = QStringLiteral("00:18:AE:32:00:02");
const QString kTruen = QStringLiteral("00:1C:A8:72:00:01");
const QString kTruenRefuses = QStringLiteral("00:1C:A8:72:00:02");
// Each writes its flash before it answers the upload, 8 s after the last byte.
const QString kRnLate = QStringLiteral("00:1C:A8:32:00:04");
const QString kTruenLate = QStringLiteral("00:1C:A8:72:00:03");
// Reads its socket at 200 KiB/s: see fwlab::kSlowTakerImageBytes.
const QString kRnSlow = QStringLiteral("00:1C:A8:32:00:05");
// Refuses an upload without the account (reading it first) and takes the
// one sent again with it at 1 MiB/s.
const QString kRnSlowAfterRefusal = QStringLiteral("00:1C:A8:32:00:06");

// The stored image's part of a device's upload events: name, filename,
// size, sha256 of the part that carried a file.
QJsonObject imagePart(const QJsonObject &upload)
{
    for (const QJsonValue &part : upload.value("parts").toArray()) {
        if (part.toObject().contains("filename"))
            return part.toObject();
    }
    return {};
}

} // namespace

class TestFwCamerasLab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LabWindow m_lab;
    QString m_standinLog;

    QString writeImage(const QString &name, quint32 seed, QByteArray *sha)
    {
        return fwlab::writeImage(m_dir.filePath(name), kImageBytes, seed, sha);
    }

    // Presses "FW Upgrade" with exactly these rows checked, chooses the
    // image, starts the run and waits until every row shows one of its
    // final texts (by MAC) or one of `alsoOver`; then closes the dialog.
    // MAC -> the row's text.
    QMap<QString, QString> upgrade(const QString &image, const QMap<QString, QString> &ends,
                                   const QStringList &alsoOver = {}, int rowLimitMs = 0, int waitMs = 90000)
    {
        m_lab.checkRows(ends.keys());
        const int scansBefore = m_lab.scanEnds();
        const fwlab::Run run = fwlab::upgradeFromPage(m_lab.page(), image, [&](FwUpgradeDialog *dialog) {
            for (int row = 0; row < dialog->tableModel()->rowCount(); ++row) {
                const QStandardItem *cell = dialog->tableModel()->item(row, fwdialog::ColStatus);
                if (cell->text() != ends.value(cell->data(RoleMac).toString()) && !alsoOver.contains(cell->text()))
                    return false;
            }
            return !dialog->isStartingRun();
        }, waitMs, [rowLimitMs](FwUpgradeDialog *dialog) {
            if (rowLimitMs > 0)
                dialog->setRowLimitMs(rowLimitMs);
        });
        // Closing the dialog after a run scans again; the next run waits
        // for that scan to end.
        if (!m_lab.waitForScan(scansBefore, 2, 30000))
            qWarning("no scan after the dialog");
        return run.status;
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_fw_cameras_lab"), m_dir.filePath(QStringLiteral("settings")));
        QSettings().setValue(QStringLiteral("http/timeoutMs"), kTimeoutMs);
        m_standinLog = m_dir.filePath(QStringLiteral("standin.jsonl"));
        QVERIFY(QFile::exists(lab::tvtSdkScript()));
        QVERIFY(useTvtStandin(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), lab::tvtSdkScript(), m_standinLog));

        QVERIFY(m_lab.open());
        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.window()->statusBar()->currentMessage(), QStringLiteral("Completed scan!"));
        for (const QString &mac :
             { kRnEn, kRnPlain, kRnRefuses, kRnLate, kRnSlow, kRnSlowAfterRefusal, kTvt, kTvtRefuses, kTruen,
               kTruenRefuses, kTruenLate })
            QVERIFY2(m_lab.window()->devices().contains(mac), qPrintable(mac + " not found by the scan"));
    }

    void cleanupTestCase() { m_lab.close(); }

    void rnEnImage()
    {
        QByteArray sha;
        const QString image = writeImage(QStringLiteral("cam_EN_2.1.0.9.img"), 31, &sha);
        const int logBefore = lab::readSimLog().size();
        const QMap<QString, QString> rows = upgrade(image, { { kRnEn, "Completed" }, { kRnRefuses, "Failed" } });
        QCOMPARE(rows.value(kRnEn), QStringLiteral("Completed"));
        QCOMPARE(rows.value(kRnRefuses), QStringLiteral("Failed"));

        const QList<QJsonObject> uploads = eventsSince(logBefore, "fw-upload", kRnEn);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().value("path").toString(), QStringLiteral("/admin/appupdate.cgi"));
        QCOMPARE(uploads.first().value("outcome").toString(), QStringLiteral("stored"));
        const QJsonObject part = imagePart(uploads.first());
        QCOMPARE(part.value("name").toString(), QStringLiteral("upfile"));
        QCOMPARE(part.value("filename").toString(), QStringLiteral("cam_EN_2.1.0.9.img"));
        QCOMPARE(part.value("size").toInt(), kImageBytes);
        QCOMPARE(part.value("sha256").toString(), QString::fromLatin1(sha));
        // The poll followed the camera through both stages to "0/0".
        QStringList bodies;
        for (const QJsonObject &poll : eventsSince(logBefore, "fw-poll", kRnEn))
            bodies << poll.value("body").toString();
        QVERIFY2(bodies.endsWith(QStringLiteral("0/0")) && bodies.contains(QStringLiteral("2/100")),
                 qPrintable(bodies.join(' ')));
        QCOMPARE(eventsSince(logBefore, "fw-upload", kRnRefuses).first().value("outcome").toString(),
                 QStringLiteral("refused"));
    }

    void rnPlainImage()
    {
        QByteArray sha;
        const QString image = writeImage(QStringLiteral("cam_2.1.0.9_45.img"), 32, &sha);
        const int logBefore = lab::readSimLog().size();
        const QMap<QString, QString> rows = upgrade(image, { { kRnPlain, "Completed" }, { kRnRefuses, "Failed" } });
        QCOMPARE(rows.value(kRnPlain), QStringLiteral("Completed"));
        QCOMPARE(rows.value(kRnRefuses), QStringLiteral("Failed"));

        const QList<QJsonObject> uploads = eventsSince(logBefore, "fw-upload", kRnPlain);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().value("path").toString(), QStringLiteral("/cgi-bin/admin/code_update"));
        const QJsonObject part = imagePart(uploads.first());
        QCOMPARE(part.value("name").toString(), QStringLiteral("FileInput"));
        QCOMPARE(part.value("size").toInt(), kImageBytes);
        QCOMPARE(part.value("sha256").toString(), QString::fromLatin1(sha));
        // Taken with the dialog's own Digest answer, checked by the camera.
        bool digestTaken = false;
        for (const QJsonObject &http : eventsSince(logBefore, "http", kRnPlain))
            digestTaken = digestTaken
                || (http.value("path").toString() == QLatin1String("/cgi-bin/admin/code_update")
                    && http.value("authScheme").toString() == QLatin1String("Digest")
                    && http.value("authUser").toString() == QLatin1String("admin"));
        QVERIFY(digestTaken);
        QStringList bodies;
        for (const QJsonObject &poll : eventsSince(logBefore, "fw-poll", kRnPlain))
            bodies << poll.value("body").toString();
        QVERIFY2(!bodies.isEmpty() && bodies.last().contains(QStringLiteral("upgrade_stage=100")),
                 qPrintable(bodies.join(' ')));
    }

    void tvtDevice()
    {
        QByteArray sha;
        const QString image = writeImage(QStringLiteral("ipc_5.2.0.9.bin"), 33, &sha);
        const QMap<QString, QString> rows = upgrade(image, { { kTvt, "Completed" }, { kTvtRefuses, "Failed" } });
        QCOMPARE(rows.value(kTvt), QStringLiteral("Completed"));
        QCOMPARE(rows.value(kTvtRefuses), QStringLiteral("Failed"));
        QList<QJsonObject> started;
        for (const QJsonObject &call : standinCalls(m_standinLog, "NET_SDK_UpgradeIPC")) {
            if (call.value("result").toInt() >= 0)
                started << call;
        }
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().value("kind").toInt(), 1);
        QCOMPARE(started.first().value("size").toInt(), kImageBytes);
        QCOMPARE(started.first().value("sha256").toString(), QString::fromLatin1(sha));
        // Every login was logged out, every handle closed.
        int logins = 0;
        for (const QJsonObject &call : standinCalls(m_standinLog, "NET_SDK_Login"))
            logins += call.value("result").toInt() >= 0 ? 1 : 0;
        QCOMPARE(standinCalls(m_standinLog, "NET_SDK_Logout").size(), logins);
        QCOMPARE(standinCalls(m_standinLog, "NET_SDK_CloseUpgradeHandle").size(), 1);
    }

    void truenCamera()
    {
        QByteArray sha;
        const QString image = writeImage(QStringLiteral("truen_2.4.1.tus"), 34, &sha);
        const int logBefore = lab::readSimLog().size();
        const QMap<QString, QString> rows = upgrade(image, { { kTruen, "Completed" }, { kTruenRefuses, "Failed login" } });
        QCOMPARE(rows.value(kTruen), QStringLiteral("Completed"));
        QCOMPARE(rows.value(kTruenRefuses), QStringLiteral("Failed login"));
        const QList<QJsonObject> uploads = eventsSince(logBefore, "fw-upload", kTruen);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().value("path").toString(), QStringLiteral("/progress.html"));
        QCOMPARE(uploads.first().value("outcome").toString(), QStringLiteral("stored"));
        const QJsonObject part = imagePart(uploads.first());
        QCOMPARE(part.value("name").toString(), QStringLiteral("upgrade"));
        QCOMPARE(part.value("filename").toString(), QStringLiteral("truen_2.4.1.tus"));
        QCOMPARE(part.value("size").toInt(), kImageBytes);
        QCOMPARE(part.value("sha256").toString(), QString::fromLatin1(sha));
        QCOMPARE(eventsSince(logBefore, "fw-upload", kTruenRefuses).first().value("outcome").toString(),
                 QStringLiteral("refused"));
    }

    // Cameras that answer their upload 8 s after its last byte, with the
    // time-out setting at its built-in 5 s: the answer is waited for, and
    // each ends "Completed" (the RN camera through its poll).
    void lateAnswers()
    {
        QSettings().remove(QStringLiteral("http/timeoutMs"));
        QByteArray rnSha;
        const QString rnImage = writeImage(QStringLiteral("cam_EN_2.1.0.10.img"), 35, &rnSha);
        QByteArray truenSha;
        const QString truenImage = writeImage(QStringLiteral("truen_2.4.2.tus"), 36, &truenSha);
        const int logBefore = lab::readSimLog().size();
        const QMap<QString, QString> rnRows = upgrade(rnImage, { { kRnLate, "Completed" } });
        const QMap<QString, QString> truenRows = upgrade(truenImage, { { kTruenLate, "Completed" } });
        QSettings().setValue(QStringLiteral("http/timeoutMs"), kTimeoutMs);
        QCOMPARE(rnRows.value(kRnLate), QStringLiteral("Completed"));
        QCOMPARE(truenRows.value(kTruenLate), QStringLiteral("Completed"));
        for (const auto &late : { qMakePair(kRnLate, rnSha), qMakePair(kTruenLate, truenSha) }) {
            const QList<QJsonObject> uploads = eventsSince(logBefore, "fw-upload", late.first);
            QCOMPARE(uploads.size(), 1);
            QCOMPARE(uploads.first().value("outcome").toString(), QStringLiteral("stored"));
            QCOMPARE(imagePart(uploads.first()).value("sha256").toString(), QString::fromLatin1(late.second));
        }
    }

    // The camera takes a plain image at 200 KiB/s, which leaves Qt's
    // progress reports seconds apart, more than the time-out, while the
    // image flows steadily: the upload runs to its end, once, and the poll
    // follows the camera to "Completed".
    void slowTaker()
    {
        QByteArray sha;
        const QString image = fwlab::writeImage(m_dir.filePath(QStringLiteral("cam_2.1.0.11_45.img")),
                                                fwlab::kSlowTakerImageBytes, 37, &sha);
        fwlab::useSlowTakerSettings();
        const int logBefore = lab::readSimLog().size();
        const QMap<QString, QString> rows = upgrade(image, { { kRnSlow, "Completed" } }, { QStringLiteral("Failed") });
        QSettings().setValue(QStringLiteral("http/timeoutMs"), kTimeoutMs);
        QSettings().remove(QStringLiteral("firmware/stallWindowMs"));
        QSettings().remove(QStringLiteral("firmware/stallMinBytes"));
        QCOMPARE(rows.value(kRnSlow), QStringLiteral("Completed"));
        const QList<QJsonObject> uploads = eventsSince(logBefore, "fw-upload", kRnSlow);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().value("path").toString(), QStringLiteral("/cgi-bin/admin/code_update"));
        QCOMPARE(uploads.first().value("outcome").toString(), QStringLiteral("stored"));
        const QJsonObject part = imagePart(uploads.first());
        QCOMPARE(part.value("name").toString(), QStringLiteral("FileInput"));
        QCOMPARE(part.value("filename").toString(), QStringLiteral("cam_2.1.0.11_45.img"));
        QCOMPARE(part.value("size").toInt(), fwlab::kSlowTakerImageBytes);
        QCOMPARE(part.value("sha256").toString(), QString::fromLatin1(sha));
    }

    // The EN image goes without the account; the camera reads that pass,
    // refuses it, and takes the pass Qt sends again with the account at
    // 1 MiB/s, for about 80 s: longer than the row limit of 55 s set here.
    // That pass is the one watched, and the answer and the poll that
    // follows (five answers 6 s apart) are waited for from its last byte
    // (Qt hands that to the kernel while the buffers on the way, up to some
    // 10 MiB, still hold the rest): the row completes, with one upload
    // stored, the authorized one.
    void slowTakerAfterARefusedPass()
    {
        constexpr int imageBytes = 80 * 1024 * 1024;
        QByteArray sha;
        const QString image =
            fwlab::writeImage(m_dir.filePath(QStringLiteral("cam_EN_2.1.0.12.img")), imageBytes, 38, &sha);
        fwlab::useSlowTakerSettings();
        const int logBefore = lab::readSimLog().size();
        const QMap<QString, QString> rows =
            upgrade(image, { { kRnSlowAfterRefusal, "Completed" } }, { QStringLiteral("Failed"), QStringLiteral("Timeout") },
                    55000, 200000);
        QSettings().setValue(QStringLiteral("http/timeoutMs"), kTimeoutMs);
        QSettings().remove(QStringLiteral("firmware/stallWindowMs"));
        QSettings().remove(QStringLiteral("firmware/stallMinBytes"));
        QCOMPARE(rows.value(kRnSlowAfterRefusal), QStringLiteral("Completed"));

        QStringList passes; // status and account of each request of the image
        for (const QJsonObject &http : eventsSince(logBefore, "http", kRnSlowAfterRefusal)) {
            if (http.value("path").toString() == QLatin1String("/admin/appupdate.cgi"))
                passes << QStringLiteral("%1 %2").arg(http.value("status").toInt()).arg(http.value("authUser").toString());
        }
        QCOMPARE(passes, (QStringList{ QStringLiteral("401 "), QStringLiteral("200 admin") }));
        const QList<QJsonObject> uploads = eventsSince(logBefore, "fw-upload", kRnSlowAfterRefusal);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().value("outcome").toString(), QStringLiteral("stored"));
        const QJsonObject part = imagePart(uploads.first());
        QCOMPARE(part.value("size").toInt(), imageBytes);
        QCOMPARE(part.value("sha256").toString(), QString::fromLatin1(sha));
    }
};

QTEST_MAIN(TestFwCamerasLab)
#include "tst_fw_cameras_lab.moc"
