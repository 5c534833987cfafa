// Scans the site the lab serves the way the user does (the main window's scan
// road: the probe rounds, the serial numbers, the ONVIF pass, the table built
// twice) and prints, per family, what was found against what the site holds,
// the scan's wall time next to the floor its fixed waits set, the table
// rebuilds, and the peak memory. Run through bench/run_scan_site (inside the
// lab's namespaces); prints figures, asserts nothing.
//
//   scan_site [--class N] [--runs N]
//   scan_site --finish-site IN OUT    (no network: gives a generated site's
//                                      RN cameras, GLINT recorders and ONVIF
//                                      cameras what a real site's have)

#include "LabEnvironment.h"

#include "app/MainWindow.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/UDiscoverForm.h"
#include "discovery/CDiscoverDevices.h"
#include "discovery/COnvifSearcher.h"
#include "base/ProcessState.h"
#include "platform/PlatformServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <sys/resource.h>

namespace {

// The account the finished site's RN cameras and MERIDOX cameras take; the
// bench sets it as the default camera account.
const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("bench-pass");

long peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

QJsonArray siteDevices(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("devices")).toArray();
}

// The family a scan of `deviceClass` lists the device under, or an empty text
// when that class does not list it by design. Class 0 keeps every UDP family,
// and of the WS-Discovery devices only the MERIDOX ones (as TONMIND).
QString listedFamily(const QJsonObject &device, int deviceClass)
{
    const QString family = device.value(QStringLiteral("family")).toString();
    if (family == QLatin1String("ONVIF")) {
        const bool meridox = device.value(QStringLiteral("model")).toString().toLower().contains(QLatin1String("-mrdx"));
        if (deviceClass == ClassOnvif)
            return family;
        return (meridox && (deviceClass == ClassAll || deviceClass == ClassMeridox)) ? QStringLiteral("TONMIND")
                                                                                     : QString();
    }
    if (family == QLatin1String("HOSTILE") || family == QLatin1String("TVT"))
        return QString();
    return deviceClass == ClassAll ? family : QString();
}

int finishSite(const QString &in, const QString &out)
{
    QJsonArray devices = siteDevices(in);
    if (devices.isEmpty()) {
        QTextStream(stderr) << "scan_site: no devices in " << in << "\n";
        return 1;
    }
    const QJsonObject account{ { QStringLiteral("user"), kUser }, { QStringLiteral("password"), kPassword } };
    for (int i = 0; i < devices.size(); ++i) {
        QJsonObject device = devices.at(i).toObject();
        const QString family = device.value(QStringLiteral("family")).toString();
        // Serial numbers come over HTTP: RN cameras behind Digest, GLINT
        // recorders open.
        if (family == QLatin1String("RN") && !device.contains(QStringLiteral("http"))) {
            device.insert(QStringLiteral("http"), QJsonObject{ { QStringLiteral("port"), 80 },
                                                               { QStringLiteral("auth"), QStringLiteral("digest") } });
            device.insert(QStringLiteral("account"), account);
        } else if (family == QLatin1String("GLINT") && !device.contains(QStringLiteral("http"))) {
            device.insert(QStringLiteral("http"), QJsonObject{ { QStringLiteral("port"), 80 } });
        } else if (family == QLatin1String("ONVIF")) {
            // Class 0 lists WS-Discovery devices only when they are MERIDOX
            // cameras, which it then asks over their TONMIND interface.
            device.insert(QStringLiteral("model"), QStringLiteral("TM-2100-mrdx"));
            device.insert(QStringLiteral("http"), QJsonObject{ { QStringLiteral("port"), 80 } });
            device.insert(QStringLiteral("account"), account);
        }
        devices[i] = device;
    }
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream(stderr) << "scan_site: cannot write " << out << "\n";
        return 1;
    }
    file.write(QJsonDocument(QJsonObject{ { QStringLiteral("devices"), devices } }).toJson(QJsonDocument::Compact));
    return 0;
}

// The ARP cache of the lab's namespace holds nothing worth clearing, and the
// tool's run time is not the scan's.
class NoArpPlatform : public PlatformServices
{
public:
    void clearArpCache(const QString &, int) override {}
};

// Times of one scan through the main window, taken around its two
// finishedDiscoverDevices() runs.
struct RoadTimes
{
    qint64 probesEndMs = -1;      // discover() emitted finished()
    qint64 firstRebuildMs = 0;    // the table built from the probe rounds
    qint64 onvifEndMs = -1;       // the ONVIF pass emitted finished()
    qint64 secondRebuildMs = 0;   // the table built again, ONVIF devices included
    qint64 largestGapInWaitsMs = 0;
};

// How late a short timer fires during the probe rounds: the longest time the
// window could not paint while the scan waited.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_largest = std::max(m_largest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_largest = 0;
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_largest, m_clock.elapsed() - m_last);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_largest = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const int finishArg = args.indexOf(QStringLiteral("--finish-site"));
    if (finishArg > 0) {
        if (finishArg + 2 >= args.size()) {
            QTextStream(stderr) << "usage: scan_site --finish-site IN OUT\n";
            return 1;
        }
        return finishSite(args.at(finishArg + 1), args.at(finishArg + 2));
    }

    QApplication app(argc, argv);
    QTextStream out(stdout);
    Q_INIT_RESOURCE(images);

    const QString refusal = lab::refusalReason();
    if (!refusal.isEmpty()) {
        out << "scan_site: refusing to run outside the lab: " << refusal << "\n";
        return 2;
    }
    int deviceClass = ClassAll;
    int runs = 1;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--class"))
            deviceClass = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
    }

    // Settings of this run only: the default camera account the finished
    // site's cameras take.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("VextraBench"));
    QCoreApplication::setApplicationName(QStringLiteral("scan_site"));
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    {
        QSettings settings;
        settings.setValue(QStringLiteral("accounts/camera/user"), kUser);
        settings.setValue(QStringLiteral("accounts/camera/password"), kPassword);
    }
    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());
    NoArpPlatform platform;
    PlatformServices::setInstance(&platform);

    QMap<QString, int> expected;
    int notListedByDesign = 0;
    for (const QJsonValue &value : siteDevices(lab::siteFile())) {
        const QString family = listedFamily(value.toObject(), deviceClass);
        if (family.isEmpty())
            ++notListedByDesign;
        else
            expected[family]++;
    }
    int expectedTotal = 0;
    for (int n : qAsConst(expected))
        expectedTotal += n;

    MainWindow window;
    window.show();
    if (!lab::selectLabInterface(lab::interfaceName())) {
        out << "scan_site: the lab interface is not usable\n";
        return 2;
    }
    CDiscoverDevices &engine = window.discoveryEngine();
    engine.setVendorSearch({}); // the vendor libraries are not part of the lab
    UDiscoverForm *page = window.discoverPage();
    page->ucomboBoxDevices->setCurrentIndex(deviceClass);

    // Time stamps around the window's own handler of finished(): it is
    // connected first, so it is taken out and put back between two of ours.
    QElapsedTimer clock;
    RoadTimes times;
    int finishedCount = 0;
    qint64 finishedAt = 0;
    GapMeter gaps;
    QObject::disconnect(&engine, SIGNAL(finished()), &window, SLOT(finishedDiscoverDevices()));
    QObject::connect(&engine, &CDiscoverDevices::finished, &window, [&] {
        finishedAt = clock.elapsed();
        if (++finishedCount == 1) {
            times.probesEndMs = finishedAt;
            times.largestGapInWaitsMs = gaps.stop();
        } else {
            times.onvifEndMs = finishedAt;
        }
    });
    QObject::connect(&engine, SIGNAL(finished()), &window, SLOT(finishedDiscoverDevices()));
    QObject::connect(&engine, &CDiscoverDevices::finished, &window, [&] {
        const qint64 rebuild = clock.elapsed() - finishedAt;
        (finishedCount == 1 ? times.firstRebuildMs : times.secondRebuildMs) = rebuild;
    });

    const int addresses = selectedNicIPv4Addresses().size();
    const qint64 floorMs = 2 * CDiscoverDevices::RoundWaitMs + qint64(COnvifSearcher::ReplyWindowMs) * addresses;
    out << "site: " << lab::siteFile() << "\n";
    out << "pc addresses: " << addresses << ", class " << deviceClass << "\n";

    for (int run = 1; run <= runs; ++run) {
        times = RoadTimes();
        finishedCount = 0;
        clock.start();
        gaps.start();
        page->upushBtnSearch->click();
        const qint64 roadMs = clock.elapsed();

        const QHash<QString, camInfo> &table = window.devices();
        QMap<QString, int> found;
        for (const camInfo &info : table)
            found[info.type]++;

        const qint64 serialMs = engine.serialPassMs();
        const qint64 tonmindMs = engine.onvifSearcher() ? engine.onvifSearcher()->queryTimeMs() : 0;
        const qint64 onvifPassMs = times.onvifEndMs - times.probesEndMs - times.firstRebuildMs;
        const qint64 scanMs = roadMs - times.secondRebuildMs;
        const qint64 queriesMs = serialMs + tonmindMs;
        out << "-- run " << run << "\n";
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            out << "  " << it.key() << ": found " << found.value(it.key()) << " / expected " << it.value() << "\n";
        for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
            if (!expected.contains(it.key()))
                out << "  " << it.key() << ": found " << it.value() << " / expected 0\n";
        }
        if (notListedByDesign > 0)
            out << "  (" << notListedByDesign << " devices of the site are not listed by this class, by design)\n";
        out << "found/expected: " << table.size() << "/" << expectedTotal << "\n";
        out << "scan wall time: " << scanMs << " ms; floor of the fixed waits: " << floorMs << " ms (2 x "
            << CDiscoverDevices::RoundWaitMs << " + " << addresses << " x " << COnvifSearcher::ReplyWindowMs
            << " ms)\n";
        out << "  HTTP queries: serial-number pass " << serialMs << " ms, TONMIND queries of the ONVIF pass "
            << tonmindMs << " ms\n";
        out << "  (floor + serial pass) x 1.1 = " << qint64((floorMs + serialMs) * 1.1)
            << " ms; (floor + both query passes) x 1.1 = " << qint64((floorMs + queriesMs) * 1.1) << " ms\n";
        out << "  probe rounds with serial pass: " << times.probesEndMs << " ms, ONVIF pass with its TONMIND queries: "
            << onvifPassMs << " ms\n";
        out << "table rebuild: " << times.firstRebuildMs << " ms after the probe rounds, " << times.secondRebuildMs
            << " ms after the ONVIF pass\n";
        out << "largest event-loop gap during the probe rounds: " << times.largestGapInWaitsMs << " ms\n";
        out << "replies dropped by a full queue: " << engine.droppedReplies() << "\n";
        out << "peak memory: " << peakRssMiB() << " MiB\n";
        out.flush();
    }
    // Where a rebuild's time goes: the page's own steps, in its order.
    {
        QHash<QString, camInfo> devices = window.devices();
        QElapsedTimer step;
        QStringList parts;
        auto timed = [&](const char *name, const std::function<void()> &work) {
            step.start();
            work();
            parts << QStringLiteral("%1 %2 ms").arg(QLatin1String(name)).arg(step.elapsed());
        };
        timed("clear", [&] { page->tableModel->clear(); });
        page->updateTable(&devices); // sets the page's table pointer, then again step by step
        timed("clear", [&] { page->tableModel->clear(); });
        timed("rows", [&] { page->updateModel(); });
        timed("row heights", [&] { page->setThumbnailVisible(page->uckBoxThumbnail->isChecked()); });
        timed("logos", [&] { page->setThumbnailMalgn(); });
        timed("encoder details", [&] { page->getCellinxInfo(); });
        timed("labels", [&] { page->setHorizontalHeaderLabel(); });
        timed("sort", [&] {
            page->utableDiscover->horizontalHeader()->setSortIndicator(DeviceRows::ColName, Qt::AscendingOrder);
            page->utableDiscover->sortByColumn(DeviceRows::ColName, Qt::AscendingOrder);
        });
        out << "rebuild steps: " << parts.mid(1).join(QStringLiteral(", ")) << "\n";
    }
    PlatformServices::setInstance(nullptr);
    return 0;
}
