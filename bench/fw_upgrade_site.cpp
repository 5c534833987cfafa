// One firmware image uploaded to many simulated QZ cameras at once through
// the firmware dialog: prints the wall time from "Update Cameras" until
// every row has its judgement, and the program's memory while the uploads
// run, next to its memory before. Run through bench/run_fw_upgrade_site,
// which runs it for one camera and for all of them (inside the lab's
// namespaces); prints figures, asserts nothing.
//
//   fw_upgrade_site --write-site FILE --cameras N    the site for the lab
//   fw_upgrade_site --cameras N [--image-mib 64]     the upgrade of the first N cameras

#include "LabEnvironment.h"

#include "firmware/FwUpgradeDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// User and system CPU time of this process so far, in milliseconds.
long cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed separately: 1.6 s of user and 0.7 s of system time give
    // 1000 + 1300 = 2300 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Resident memory now, not the peak, or -1 when it cannot be read. The second field of statm
// counts pages, so 2560 pages of 4096 bytes give 10240 KiB.
long currentRssKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * sysconf(_SC_PAGESIZE) / 1024;
}

// An unreadable or malformed file yields an empty array, the same as a site without devices.
QJsonArray siteDevices(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("devices")).toArray();
}

// The result is the process exit code. The camera number is also the last part of the IP address,
// so the count has to stay within 254.
int writeSite(const QString &path, int cameras)
{
    QJsonArray devices;
    for (int i = 0; i < cameras; ++i) {
        // The number from 1 on fills the last two bytes in hex: camera 300 ends in 01:2C.
        const QString mac = QStringLiteral("02:5A:10:00:%1:%2")
                                .arg((i + 1) / 256, 2, 16, QLatin1Char('0'))
                                .arg((i + 1) % 256, 2, 16, QLatin1Char('0'))
                                .toUpper();
        // The account has to match the user name and password that main() types into the dialog.
        devices.append(QJsonObject{
            { "family", "QZ" },
            { "mac", mac },
            { "ip", QStringLiteral("10.81.30.%1").arg(i + 1) },
            { "netmask", "255.255.0.0" },
            { "model", "QZ-N4200" },
            { "http", QJsonObject{ { "port", 80 }, { "auth", "basic" } } },
            { "account", QJsonObject{ { "user", "admin" }, { "password", "bench-pass" } } },
            { "rebootMs", 500 },
        });
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QJsonDocument(QJsonObject{ { "devices", devices } }).toJson());
    return 0;
}

// The image, written a MiB at a time so that this program never holds it.
bool writeImage(const QString &path, int mib)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The buffer may start uninitialized because fillRange overwrites all of it before each write.
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same image bytes on each run, so runs can be compared.
    QRandomGenerator random(64);
    for (int i = 0; i < mib; ++i) {
        // fillRange counts 32-bit words, hence the division: 1048576 bytes are 262144 words.
        random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        if (file.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Arguments are read from argv because --write-site returns before any QApplication exists and
    // so needs no display.
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    // An option that comes last without a value takes the fallback, just like a missing one.
    const auto option = [&args](const QString &name, const QString &fallback) {
        const int at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const int cameras = option(QStringLiteral("--cameras"), QStringLiteral("20")).toInt();
    if (args.contains(QStringLiteral("--write-site")))
        return writeSite(option(QStringLiteral("--write-site"), QString()), cameras);

    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QString refusal = lab::refusalReason();
    if (!refusal.isEmpty()) {
        out << "not in the lab: " << refusal << "\n";
        return 1;
    }
    // Test mode and the bench's own names keep this run away from the user's settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("VextraBench"));
    QCoreApplication::setApplicationName(QStringLiteral("fw_upgrade_site"));

    const int imageMib = option(QStringLiteral("--image-mib"), QStringLiteral("64")).toInt();
    // The directory and the image in it are removed when main() returns, so dir has to outlive the
    // uploads.
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("kernel_v3.10.0.9.rom"));
    if (!writeImage(image, imageMib)) {
        out << "cannot write the image in " << dir.path() << "\n";
        return 1;
    }

    QHash<QString, camInfo> table;
    QStringList macs;
    for (const QJsonValue &entry : siteDevices(lab::siteFile())) {
        // A site with fewer cameras than asked for simply gives a shorter list; the code below
        // counts by macs, not by cameras.
        if (macs.size() == cameras)
            break;
        const QJsonObject device = entry.toObject();
        camInfo info;
        info.type = QStringLiteral("QZ");
        info.mac = device.value("mac").toString();
        info.ip = device.value("ip").toString();
        info.name = info.mac;
        info.webPort = QStringLiteral("80");
        table.insert(info.mac, info);
        macs << info.mac;
    }

    FwUpgradeDialog dialog;
    dialog.updateTable(&table, macs);
    dialog.u_username->setText(QStringLiteral("admin"));
    dialog.u_password->setText(QStringLiteral("bench-pass"));
    // Replaces the file chooser, so the click below gets the image path without a window that
    // waits for a user.
    dialog.fileChooser = [image](QWidget *, const QString &, const QString &, const QString &) { return image; };
    dialog.upushBtnFileSelect->click();
    QCoreApplication::processEvents();

    // The baseline is taken after the image has been chosen, so the difference printed at the end
    // covers the upgrade run only.
    const long idleKiB = currentRssKiB();
    long peakKiB = idleKiB;
    QTimer sampler;
    // Samples are taken only while events are served, and a peak shorter than the 10 ms interval
    // can be missed.
    QObject::connect(&sampler, &QTimer::timeout, [&peakKiB] { peakKiB = qMax(peakKiB, currentRssKiB()); });
    sampler.start(10);

    // Counts the rows whose status in column 5 is final. A failed row counts as well, since
    // otherwise one failure would hold the run until the time limit. The texts must match the
    // dialog's wording exactly.
    const auto judged = [&dialog] {
        int done = 0;
        for (int row = 0; row < dialog.tableModel()->rowCount(); ++row) {
            const QString text = dialog.tableModel()->item(row, 5)->text();
            done += (text == QLatin1String("Rebooting...") || text == QLatin1String("Failed")) ? 1 : 0;
        }
        return done;
    };
    QElapsedTimer clock;
    const long cpuBefore = cpuMs();
    clock.start();
    dialog.upushBtnFwUpdate->click();
    // -1 marks a moment not reached yet, and it is printed as such if the run hits the time limit.
    qint64 startedAll = -1;
    qint64 firstJudgedMs = -1;
    // The loop sleeps between checks, so that the CPU time below is the
    // program's own work, not the watching.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        // The first check that finds the dialog done starting rows sets the time, so it can be up
        // to about one 20 ms interval late.
        if (startedAll < 0 && !dialog.isStartingRun())
            startedAll = clock.elapsed();
        const int done = judged();
        if (firstJudgedMs < 0 && done > 0)
            firstJudgedMs = clock.elapsed();
        // Both conditions are needed, because the rows may be judged before the dialog reports its
        // start phase over. After 600000 ms, ten minutes, the loop ends anyway, and the figures
        // then describe an unfinished run.
        if ((done == macs.size() && startedAll >= 0) || clock.elapsed() > 600000)
            loop.quit();
    });
    check.start(20);
    loop.exec();
    check.stop();
    const qint64 wallMs = clock.elapsed();
    sampler.stop();
    // One last sample catches growth since the sampler's last tick.
    peakKiB = qMax(peakKiB, currentRssKiB());

    // Only rows that reached the reboot are counted here, unlike in judged(), which also takes
    // failed ones.
    int rebooting = 0;
    for (int row = 0; row < dialog.tableModel()->rowCount(); ++row)
        rebooting += dialog.tableModel()->item(row, 5)->text() == QLatin1String("Rebooting...") ? 1 : 0;

    out << "cameras: " << macs.size() << ", image: " << imageMib << " MiB\n";
    out << "  every row started after " << startedAll << " ms (" << FwUpgradeDialog::rowSpacingMs
        << " ms apart)\n";
    // The rate is image size times cameras over wall time: 64 MiB to 20 cameras in 16000 ms gives
    // 80 MiB/s. The lower bound of 1 ms prevents a division by zero.
    out << "  first row judged after " << firstJudgedMs << " ms, every row after " << wallMs << " ms; " << rebooting
        << " took the image (" << qint64(imageMib) * macs.size() * 1000 / qMax<qint64>(1, wallMs) << " MiB/s in all)\n";
    out << "  CPU time of the program during the run: " << cpuMs() - cpuBefore << " ms\n";
    out << "  memory: " << idleKiB / 1024 << " MiB before the run, " << peakKiB / 1024 << " MiB at most during it (+"
        << (peakKiB - idleKiB) / 1024 << " MiB)\n";
    return 0;
}
