// The bulk address dialog over a large mixed site: scans the site the lab
// serves, hands every device a new address through MultiIpSetting (one apply
// per /24 the range allows, 250 rows each), and prints per family the final
// statuses and how many devices the simulator saw move, the apply's wall
// time next to the floor its own pauses set, and the longest time the event
// loop went without serving a timer. Run through bench/run_bulk_ip (inside
// the lab's namespaces); prints figures, asserts nothing.
//
//   bulk_ip [--rows-per-apply N]

#include "LabEnvironment.h"

#include "base/ProcessState.h"
#include "bulk/MultiIpSetting.h"
#include "discovery/CDiscoverDevices.h"
#include "platform/PlatformServices.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include "ui_MultiIpSetting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

// The account every generated device takes.
const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("1234");

class NoArpPlatform : public PlatformServices
{
public:
    void clearArpCache(const QString &, int) override {}
};

// The longest stretch without a timer tick, sampled every 10 ms.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEndedAt = now;
            }
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed() - m_last);
    }
    qint64 elapsed() const { return m_clock.elapsed(); }
    // When the longest stall ended, in ms since start().
    qint64 longestEndedAt() const { return m_longestEndedAt; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEndedAt = 0;
};

// The pauses the dialog's walk makes per row, by family, with one local
// address: the walk's own 100 ms and the family sender's gaps.
int floorMs(const QString &family)
{
    if (family == QLatin1String("RN") || family == QLatin1String("MOLT") || family == QLatin1String("MINI")
        || family == QLatin1String("iSCSI") || family == QLatin1String("HITRON"))
        return 100 + 3 * 200;
    if (family == QLatin1String("GLINT"))
        return 100 + 2 * 250;
    if (family == QLatin1String("TRUEN"))
        return 100 + 100;
    if (family == QLatin1String("TVT"))
        return 100 + 200;   // answered after the first request
    return 100;             // QZ, OMV: no pause of their own
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    Q_INIT_RESOURCE(images);
    const QString refusal = lab::refusalReason();
    if (!refusal.isEmpty()) {
        out << "bulk_ip: refusing to run outside the lab: " << refusal << "\n";
        return 2;
    }
    int rowsPerApply = 250;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--rows-per-apply"));
    if (at > 0 && at + 1 < args.size())
        rowsPerApply = std::clamp(args.at(at + 1).toInt(), 1, 254);

    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("VextraBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bulk_ip"));
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    NoArpPlatform platform;
    PlatformServices::setInstance(&platform);
    qputenv("VEXTRA_STANDIN_TVT_SITE", lab::tvtSdkScript().toLocal8Bit());
    TvtSdkLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_TVT_FILE));
    commonUsername = kUser;
    commonPassword = kPassword;
    if (!lab::selectLabInterface(lab::interfaceName())) {
        out << "bulk_ip: the lab interface is not usable\n";
        return 2;
    }

    QHash<QString, camInfo> table;
    {
        CDiscoverDevices engine;
        engine.targetDevices = &table;
        engine.discover(ClassAll);
    }
    QStringList macs = table.keys();
    std::sort(macs.begin(), macs.end());
    QMap<QString, int> perFamily;
    for (const QString &mac : qAsConst(macs))
        perFamily[table.value(mac).type]++;
    out << "devices found by the scan: " << macs.size() << "\n";

    QMap<QString, QMap<QString, int>> statuses;   // family -> status text -> count
    QHash<QString, QString> allotted;             // MAC -> address
    qint64 walkMs = 0, readyMs = 0, floorTotal = 0, longestStall = 0;
    QString longestStallWhere;
    int applies = 0;
    for (int first = 0; first < macs.size(); first += rowsPerApply, ++applies) {
        const QStringList chunk = macs.mid(first, rowsPerApply);
        MultiIpSetting dialog;
        if (!dialog.updateTable(&table, chunk))
            continue;
        const QString prefix = QStringLiteral("10.81.%1.").arg(100 + applies);
        dialog.form()->IP_Multi_Start->setText(prefix + QStringLiteral("1"));
        dialog.form()->IP_Multi_End->setText(prefix + QString::number(chunk.size()));
        dialog.form()->Netmask_Multi->setText(QStringLiteral("255.255.0.0"));
        dialog.form()->Gateway_Multi->setText(QStringLiteral("10.81.0.254"));
        for (const QString &mac : chunk)
            floorTotal += floorMs(table.value(mac).type);

        StallMeter stalls;
        QElapsedTimer clock;
        // Which row last changed before each moment, to say where a stall was.
        QList<QPair<qint64, QString>> changes;
        QObject::connect(dialog.tableModel(), &QStandardItemModel::itemChanged, &dialog,
                         [&changes, &stalls, &table](QStandardItem *item) {
                             if (item->column() != MultiIpSetting::ColStatus)
                                 return;
                             const QString mac = item->data(Qt::UserRole + 3).toString();
                             changes.append({ stalls.elapsed(), table.value(mac).type + QLatin1Char(' ') + mac
                                                                   + QStringLiteral(": ") + item->text() });
                         });
        stalls.start();
        clock.start();
        dialog.form()->applyChanges_Multi->click();   // returns when the walk ends
        walkMs += clock.elapsed();
        while (dialog.isBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        readyMs += clock.elapsed();
        const qint64 stall = stalls.stop();
        if (stall > longestStall) {
            longestStall = stall;
            QString before = QStringLiteral("before the first row");
            for (const auto &change : qAsConst(changes)) {
                if (change.first <= stalls.longestEndedAt())
                    before = change.second;
            }
            longestStallWhere = QStringLiteral("apply %1, after %2").arg(applies + 1).arg(before);
        }

        QStandardItemModel *model = dialog.tableModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString mac = model->item(row, MultiIpSetting::ColMac)->text();
            statuses[table.value(mac).type][model->item(row, MultiIpSetting::ColStatus)->text()]++;
            allotted.insert(mac, dialog.allottedAddresses().value(mac));
        }
    }

    // What the simulator says each device did with its command.
    QHash<QString, QString> movedTo;
    for (const QJsonObject &event : lab::readSimLog()) {
        // Repeated commands log a state with nothing changed; the move is the
        // one that names the address.
        const QString ip = event.value("changed").toObject().value("ip").toString();
        if (event.value("event").toString() == QLatin1String("state") && !ip.isEmpty())
            movedTo.insert(event.value("device").toString().toUpper(), ip);
    }

    out << "applies: " << applies << " (one /24 each, " << rowsPerApply << " rows at most)\n";
    out << QStringLiteral("%1 %2 %3  %4\n").arg("family", -8).arg("rows", 6).arg("moved", 6).arg("final statuses");
    for (auto it = perFamily.cbegin(); it != perFamily.cend(); ++it) {
        int moved = 0;
        for (const QString &mac : qAsConst(macs)) {
            if (table.value(mac).type == it.key() && !allotted.value(mac).isEmpty()
                && movedTo.value(mac.toUpper()) == allotted.value(mac))
                ++moved;
        }
        QStringList shown;
        const QMap<QString, int> counts = statuses.value(it.key());
        for (auto s = counts.cbegin(); s != counts.cend(); ++s)
            shown << QStringLiteral("%1 x%2").arg(s.key()).arg(s.value());
        out << QStringLiteral("%1 %2 %3  %4\n").arg(it.key(), -8).arg(it.value(), 6).arg(moved, 6).arg(shown.join(", "));
    }
    out << "walk over the rows: " << walkMs << " ms; until no row was in progress: " << readyMs << " ms\n";
    out << "floor of the walk's own pauses: " << floorTotal << " ms\n";
    out << "longest event-loop stall during the applies: " << longestStall << " ms (" << longestStallWhere << ")\n";
    return 0;
}
