// Lists the lab's site on the device list page, logs in and checks
// "Thumbnail", then prints how long it took until every camera's picture (or
// its "Login Failed") was in, the peak memory, and how late the GUI event loop
// ran meanwhile, measured by a 10 ms timer. Run through
// bench/run_thumbnails_site (inside the lab's namespaces); prints figures,
// asserts nothing.

#include "LabEnvironment.h"

#include "devicelist/ThumbnailFetcher.h"
#include "devicelist/UDiscoverForm.h"
#include "discovery/CDiscoverDevices.h"
#include "base/ProcessState.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Linux gives this figure in KiB. It is a high-water mark that never falls, so it tells something
// about the pictures only next to a reading taken before them.
long peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

long currentRssMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field is the number of resident pages: 25600 pages of 4096 bytes give 100 MiB. A
    // missing field reads as 0, while a file that cannot be opened gives -1.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Devices the page asks for a picture.
bool hasPicture(const camInfo &info)
{
    static const QStringList families = {QStringLiteral("QZ"), QStringLiteral("RN"),  QStringLiteral("OMV"),
                                         QStringLiteral("ETRO"), QStringLiteral("TVT"), QStringLiteral("TRUEN")};
    // This type is decided by its model, the others by type alone. The total made from these
    // answers is what the wait in main() aims for: counting a device that never gets a picture
    // would hold it until the deadline.
    if (info.type == QLatin1String("HITRON"))
        return !info.model.contains(QLatin1String("QZ-TRK16E"));
    return families.contains(info.type);
}

// How late a 10 ms timer fires: the longest gap the event loop left.
class StallMeter : public QObject
{
public:
    static constexpr int kPeriodMs = 10;

    StallMeter()
    {
        // A coarse timer may shift its interval, and that shift would be counted as lateness of
        // the event loop.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kPeriodMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    // The clock and the last tick start from zero together, so the first gap is measured from
    // here. The longest gap and the counts are not cleared, so one meter serves one measurement.
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    qint64 longestMs() const { return m_longest; }
    // Only the limits listed in tick() are counted; another value gives 0.
    int over(qint64 ms) const { return m_over.value(ms); }
    int ticks() const { return m_ticks; }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        // Lateness is the gap since the previous tick less the period. Ticks at 100 and 235 ms are
        // 135 ms apart, so the second is 125 ms late. A tick that comes early gives a negative
        // value, which the maximum ignores.
        const qint64 late = now - m_last - kPeriodMs;
        // Taken from the real time of the tick, not the planned one, so a stall is charged once
        // and not again to the ticks after it.
        m_last = now;
        ++m_ticks;
        m_longest = qMax(m_longest, late);
        // The counts are cumulative: a tick 125 ms late goes into both the 50 and the 100 count,
        // but not into 250.
        for (qint64 limit : {50, 100, 250}) {
            if (late > limit)
                ++m_over[limit];
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
    QHash<qint64, int> m_over;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);

    const QString refusal = lab::refusalReason();
    if (!refusal.isEmpty()) {
        out << "thumbnails_site: refusing to run outside the lab: " << refusal << "\n";
        return 2;
    }
    if (!lab::selectLabInterface(lab::interfaceName())) {
        out << "thumbnails_site: the lab interface is not usable\n";
        return 2;
    }
    const QStringList args = app.arguments();
    const auto option = [&](const QString &name, const QString &fallback) {
        const int at = args.indexOf(name);
        // Index 0 is the program's own name, so a match there does not count as an option.
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const QString user = option(QStringLiteral("--user"), QStringLiteral("admin"));
    const QString password = option(QStringLiteral("--password"), QStringLiteral("bench-pass"));
    // A text that is not a number becomes 0, and the wait below then ends at once.
    const int deadlineMs = option(QStringLiteral("--deadline-ms"), QStringLiteral("120000")).toInt();

    // Settings of our own, and the login box's file in a folder of our own.
    QTemporaryDir scratch;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("VextraBench"));
    QCoreApplication::setApplicationName(QStringLiteral("thumbnails_site"));
    // The path applies to settings objects created after this call, so it has to come before the
    // engine and the page.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    QDir::setCurrent(scratch.path());

    CDiscoverDevices engine;
    engine.setVendorSearch({});
    QHash<QString, camInfo> table;
    engine.targetDevices = &table;
    QElapsedTimer clock;
    clock.start();
    engine.discover(ClassAll);
    const qint64 scanMs = clock.elapsed();
    int pictureDevices = 0;
    // The const view keeps the loop from detaching the shared hash.
    for (const camInfo &info : qAsConst(table)) {
        if (hasPicture(info))
            ++pictureDevices;
    }

    UDiscoverForm page;
    page.resize(1600, 1000);
    page.show();
    page.editUser->setText(user);
    page.editPassword->setText(password);
    // The login is done before the rows are handed over, and the check box is clicked only after
    // both.
    page.clickedLogin();
    page.updateTable(&table);
    // Lets pending show and layout events run now, so that they are not measured as part of
    // fetching the pictures.
    QCoreApplication::processEvents();

    // Kept by host, so a second answer from the same camera does not bring the end of the wait
    // closer.
    QSet<QString> pictures;
    QSet<QString> refused;
    qint64 lastAnswerMs = 0;
    QObject::connect(page.thumbnailFetcher, &ThumbnailFetcher::pictureArrived, &app,
                     [&](const QString &host, const QImage &picture) {
                         // An empty picture moves the time of the last answer but does not count
                         // as in, so its host can still end up as missing.
                         if (!picture.isNull())
                             pictures.insert(host);
                         lastAnswerMs = clock.elapsed();
                     });
    QObject::connect(page.thumbnailFetcher, &ThumbnailFetcher::loginFailed, &app, [&](const QString &host) {
        refused.insert(host);
        lastAnswerMs = clock.elapsed();
    });
    // Counts finished requests, not cameras, and includes failed ones, so it need not equal the
    // number of pictures.
    int managerReplies = 0;
    QObject::connect(page.thumbnailFetcher->imageManager(), &QNetworkAccessManager::finished, &app,
                     [&](QNetworkReply *) { ++managerReplies; });

    // The baselines are read before the click, since the click may already start fetching.
    const long rssBeforeMiB = currentRssMiB();
    const long peakBeforeMiB = peakRssMiB();
    StallMeter stalls;
    stalls.start();
    // From here the clock counts from the click; the scan time has been saved above. The handlers
    // connected earlier read this same clock.
    clock.restart();
    page.uckBoxThumbnail->click();
    const qint64 refreshCallMs = clock.elapsed();

    // The sum of the two sets is their union, so a host that was refused and later sent a picture
    // counts once. With no picture devices this holds at once.
    const auto settled = [&] { return (pictures + refused).size() >= pictureDevices; };
    QElapsedTimer waited;
    waited.start();
    // There is no exec() here: replies, repaints and the meter's ticks are delivered inside this
    // call, so the loop must keep running until the answers are in or the deadline passes.
    while (!settled() && waited.elapsed() < deadlineMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 allInMs = clock.elapsed();
    stalls.stop();

    out << "site: " << lab::siteFile() << "\n";
    out << "devices listed: " << table.size() << " (scan " << scanMs << " ms), asked for a picture: "
        << pictureDevices << "\n";
    // With 50 devices, 45 pictures and 3 refusals, 2 are missing. The lower bound of 0 covers
    // answers from more hosts than were counted.
    out << "pictures in: " << pictures.size() << ", \"Login Failed\": " << refused.size()
        << ", missing: " << qMax(0, pictureDevices - int((pictures + refused).size())) << "\n";
    // The time of the last answer is printed rather than the end of the wait, which also includes
    // leaving the loop.
    out << "time until every picture was in: "
        << (settled() ? QString::number(lastAnswerMs) + QStringLiteral(" ms")
                      : QStringLiteral("not within ") + QString::number(deadlineMs) + QStringLiteral(" ms"))
        << " (the check box's click returned after " << refreshCallMs << " ms; waited " << allInMs << " ms)\n";
    out << "replies through the picture manager: " << managerReplies << "\n";
    out << "GUI event loop: longest stall " << stalls.longestMs() << " ms beyond the " << StallMeter::kPeriodMs
        << " ms tick; stalls over 50/100/250 ms: " << stalls.over(50) << "/" << stalls.over(100) << "/"
        << stalls.over(250) << " in " << stalls.ticks() << " ticks\n";
    // The peak is read again here. If it equals the earlier one, the pictures stayed below a level
    // reached before them.
    out << "memory: " << rssBeforeMiB << " MiB before the pictures (peak so far " << peakBeforeMiB
        << " MiB), peak " << peakRssMiB() << " MiB\n";
    return 0;
}
