// Scans the site the lab serves and prints what was found, how long the scan
// took and how much memory the process needed. Run through bench/run_scan_site
// (inside the lab's namespaces); prints figures, asserts nothing.

#include "LabEnvironment.h"

#include "devicelist/UDiscoverForm.h"
#include "discovery/CDiscoverDevices.h"
#include "discovery/ProcessState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>

#include <sys/resource.h>

namespace {

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QMap<QString, int> expectedFamilies(const QString &siteFile)
{
    QMap<QString, int> counts;
    QFile file(siteFile);
    if (!file.open(QIODevice::ReadOnly))
        return counts;
    const QJsonArray devices = QJsonDocument::fromJson(file.readAll()).object().value("devices").toArray();
    for (const QJsonValue &device : devices)
        counts[device.toObject().value("family").toString()]++;
    return counts;
}

bool selectInterface(const QString &name)
{
    if (nicList.isEmpty())
        refreshNicList();
    for (int i = 0; i < nicList.size(); ++i) {
        if (nicList.at(i).name() == name) {
            selectedNicIndex = i;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);

    const QString refusal = lab::refusalReason();
    if (!refusal.isEmpty()) {
        out << "scan_site: refusing to run outside the lab: " << refusal << "\n";
        return 2;
    }
    if (!selectInterface(lab::interfaceName())) {
        out << "scan_site: the lab interface is not usable\n";
        return 2;
    }
    int deviceClass = ClassAll;
    const int classArg = app.arguments().indexOf(QStringLiteral("--class"));
    if (classArg > 0 && classArg + 1 < app.arguments().size())
        deviceClass = app.arguments().at(classArg + 1).toInt();

    const QMap<QString, int> expected = expectedFamilies(lab::siteFile());
    int expectedTotal = 0;
    for (int n : expected)
        expectedTotal += n;

    CDiscoverDevices engine;
    QHash<QString, camInfo> table;
    engine.targetDevices = &table;

    QElapsedTimer clock;
    clock.start();
    engine.discover(deviceClass);
    const qint64 scanMs = clock.elapsed();

    UDiscoverForm page;
    clock.restart();
    page.updateTable(&table);
    const qint64 rebuildMs = clock.elapsed();

    QMap<QString, int> found;
    for (const camInfo &info : qAsConst(table))
        found[info.type]++;

    out << "site: " << lab::siteFile() << "\n";
    out << "pc addresses: " << selectedNicIPv4Addresses().size() << ", class " << deviceClass << "\n";
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        out << "  " << it.key() << ": found " << found.value(it.key()) << " / expected " << it.value() << "\n";
    out << "found/expected: " << table.size() << "/" << expectedTotal << "\n";
    out << "scan wall time: " << scanMs << " ms (fixed waits: " << 2 * CDiscoverDevices::RoundWaitMs << " ms)\n";
    out << "table rebuild: " << rebuildMs << " ms\n";
    out << "replies dropped by a full queue: " << engine.droppedReplies() << "\n";
    out << "peak memory: " << peakRssKiB() / 1024 << " MiB\n";
    return 0;
}
