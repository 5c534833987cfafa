// The serial-number pass over a site of RN cameras, some of which take the
// connection and never answer. Prints how long the pass takes as the scan
// runs it, and how long the same queries take one after another. Prints
// figures, asserts nothing.
//
//   serial_pass --write-site FILE [--cameras N] [--silent M]   writes the site (no network)
//   serial_pass [--no-sequential]                               inside the lab (bench/run_serial_pass)

#include "LabEnvironment.h"

#include "discovery/CDiscoverDevices.h"
#include "net/HttpDialogue.h"
#include "base/ProcessState.h"
#include "discovery/SerialNumberQueries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

// The site writer puts this pair into each camera's account entry and the scan logs in with it, so
// both runs of the program must agree on it.
const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("bench-4711");

QString option(const QStringList &args, const QString &name, const QString &fallback = QString())
{
    // A name that is missing, or that is the last argument, gives the fallback. The argument after
    // the name is taken as it stands, even when it is itself an option.
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// Every tenth camera (as far as `silent` goes) hangs on its web port.
int writeSite(const QString &path, int cameras, int silent)
{
    // The fixed seed gives the same answer delays, 0 to 299 ms, whenever the site is written with
    // the same number of cameras, so timings can be compared between runs.
    QRandomGenerator random(7);
    // Spreads the hanging cameras over the site: 200 cameras with 20 silent gives 10, so indexes
    // 9, 19 and so on up to 199 hang. The lower bound of 1 keeps the modulo valid when more silent
    // cameras than cameras are asked for.
    const int every = silent > 0 ? qMax(1, cameras / silent) : cameras + 1;
    QJsonArray devices;
    int hanging = 0;
    for (int i = 0; i < cameras; ++i) {
        // The index alone decides the identity, so no two cameras share an address. Camera 300
        // gets a MAC ending in 01:2C, a third octet of 21 and a last octet of 51. The last octet
        // stays within 1 to 250.
        QJsonObject device{{"family", "RN"},
                           {"mac", QStringLiteral("02:5A:10:00:%1:%2").arg(i / 256, 2, 16, QLatin1Char('0'))
                                       .arg(i % 256, 2, 16, QLatin1Char('0')).toUpper()},
                           {"ip", QStringLiteral("10.81.%1.%2").arg(20 + i / 250).arg(1 + i % 250)},
                           {"delayMs", int(random.bounded(300))},
                           {"reply", i % 2 ? "unicast" : "broadcast"},
                           {"serial", QStringLiteral("RN%1").arg(2300000 + i)},
                           {"account", QJsonObject{{"user", kUser}, {"password", kPassword}}}};
        // The count is capped because rounding down can offer too many places: 25 cameras with 10
        // silent gives a step of 2 and twelve candidates.
        if (hanging < silent && i % every == every - 1) {
            device.insert("httpHang", true);
            ++hanging;
        } else {
            device.insert("http", QJsonObject{{"port", 80}, {"auth", "digest"}});
        }
        devices.append(device);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QTextStream(stderr) << "serial_pass: cannot write " << path << "\n";
        return 1;
    }
    file.write(QJsonDocument(QJsonObject{{"devices", devices}}).toJson());
    return 0;
}

QMap<QString, int> outcomes(const QHash<QString, camInfo> &table)
{
    // Real serials differ from camera to camera, so they share one key, while another text such as
    // "N/A" is counted under itself. The map sorts its keys, which keeps the printed order the
    // same for each run.
    QMap<QString, int> counts;
    for (const camInfo &info : table)
        counts[info.serialNumber.startsWith(QLatin1String("RN")) ? QStringLiteral("serial") : info.serialNumber]++;
    return counts;
}

QString describe(const QMap<QString, int> &counts)
{
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    return parts.join(QStringLiteral(", "));
}

// The pass over a copy of the table with every serial reset, at most
// `concurrent` queries at a time.
qint64 timePass(const QHash<QString, camInfo> &found, int concurrent, QMap<QString, int> *counts)
{
    // The caller's table stays as the scan left it, so the second timing starts from the same
    // cameras as the first.
    QHash<QString, camInfo> table = found;
    // Without the reset, serials found by an earlier pass would be counted as results of this one.
    for (camInfo &info : table)
        info.serialNumber = QStringLiteral("N/A");
    QElapsedTimer clock;
    // Started after the copy and the reset, so only the pass itself is timed.
    clock.start();
    SerialNumbers::runPass(table, concurrent);
    const qint64 ms = clock.elapsed();
    *counts = outcomes(table);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);

    // Handled before the lab check because writing the site needs no network. A count that is not
    // a number becomes 0.
    if (args.contains(QStringLiteral("--write-site")))
        return writeSite(option(args, QStringLiteral("--write-site")),
                         option(args, QStringLiteral("--cameras"), QStringLiteral("200")).toInt(),
                         option(args, QStringLiteral("--silent"), QStringLiteral("20")).toInt());

    // Both lab checks come before the scan, so nothing is sent from a machine outside the lab.
    // They exit with 2, a failed site file with 1.
    const QString refusal = lab::refusalReason();
    if (!refusal.isEmpty()) {
        QTextStream(stderr) << "serial_pass: not in a private lab network, refusing to run: " << refusal << "\n";
        return 2;
    }
    if (!lab::selectLabInterface(lab::interfaceName())) {
        QTextStream(stderr) << "serial_pass: the lab interface is not usable\n";
        return 2;
    }
    commonUsername = kUser;
    commonPassword = kPassword;

    // Both stay 0 when the site file cannot be opened; the run goes on, but then prints 0 as the
    // expected number.
    int expected = 0;
    int silent = 0;
    QFile siteFile(lab::siteFile());
    if (siteFile.open(QIODevice::ReadOnly)) {
        for (const QJsonValue &device : QJsonDocument::fromJson(siteFile.readAll()).object().value("devices").toArray()) {
            ++expected;
            // A camera without the entry reads as false and adds 0, one that hangs adds 1.
            silent += device.toObject().value("httpHang").toBool();
        }
    }

    CDiscoverDevices engine;
    engine.setVendorSearch({});
    QHash<QString, camInfo> table;
    // The engine fills this table through the pointer; it is read once discover() has returned.
    engine.targetDevices = &table;
    QElapsedTimer clock;
    clock.start();
    engine.discover(ClassQzCamera);
    const qint64 scanMs = clock.elapsed();

    // Asked of a fresh runner, so the printed figure and the estimate below follow the runner's
    // own default.
    const int timeoutMs = HttpDialogueRunner(nullptr).timeoutMs();
    out << "RN cameras found " << table.size() << "/" << expected << ", " << silent << " never answer"
        << " (HTTP time-out " << timeoutMs << " ms)\n";
    out << "scan with its serial-number pass: " << scanMs << " ms; " << describe(outcomes(table)) << "\n";

    QMap<QString, int> counts;
    const qint64 passMs = timePass(table, SerialNumbers::PassConcurrency, &counts);
    out << "serial-number pass, " << SerialNumbers::PassConcurrency << " at a time: " << passMs << " ms; "
        << describe(counts) << "\n";
    // Lets a run skip the slow part. The estimate is the silent cameras times the time-out: 20
    // cameras at 3000 ms would give 60000 ms. It is multiplied in 64 bits so that a large site
    // cannot overflow it.
    if (args.contains(QStringLiteral("--no-sequential"))) {
        out << "one after another: not measured (--no-sequential); at least " << qint64(silent) * timeoutMs
            << " ms for the silent cameras alone\n";
        return 0;
    }
    // A limit of 1 makes the same queries run singly. The counts of the first pass are already
    // printed and are overwritten here.
    const qint64 sequentialMs = timePass(table, 1, &counts);
    out << "one after another: " << sequentialMs << " ms; " << describe(counts) << "\n";
    // An empty table can finish in under a millisecond, and the lower bound of 1 then avoids a
    // division by zero.
    out << "ratio: " << QString::number(double(sequentialMs) / double(qMax<qint64>(1, passMs)), 'f', 1) << "x\n";
    return 0;
}
