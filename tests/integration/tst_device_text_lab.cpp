// A site with devices whose model (and, for the OSTREL device, name) is
// "<img src=/dev/zero>": scanned from the window, their rows hovered and
// "Bulk IP Assignment" opened with the OSTREL device checked. Had the
// program read those texts as markup, each tooltip and the refusal box would
// load /dev/zero (gigabytes of memory and a frozen window): the user sees
// the characters instead, and the program's memory stays flat.

#include "LabWindow.h"
#include "ShownText.h"
#include "TestSettings.h"

#include "base/ProcessState.h"
#include "devicelist/CDiscoverFilterModel.h"

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

const QString hostile = QStringLiteral("<img src=/dev/zero>");
const QString plainQz = QStringLiteral("00:1C:A8:30:90:01");
const QString hostileQz = QStringLiteral("00:1C:A8:30:90:02");
const QString hostileOstrel = QStringLiteral("00:1C:A8:81:90:01");

// Far above what showing a few tooltips and a box costs, far below one read
// of /dev/zero (which stops only near 2 GiB).
constexpr qint64 kMemoryBoundBytes = 64 * 1024 * 1024;

// The process's resident memory, from /proc/self/status.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Watches the resident memory from a thread of its own while the GUI thread
// shows something: a read of /dev/zero blocks the GUI thread for minutes
// (longer still under the sanitizers), so the test cannot look for itself.
// Past the bound the run ends at once, saying why.
class MemoryGuard
{
public:
    explicit MemoryGuard(const char *what)
        : m_what(what)
        , m_baseline(residentBytes())
        , m_thread([this] { watch(); })
    {
    }
    ~MemoryGuard()
    {
        m_done = true;
        m_thread.join();
    }

    qint64 baseline() const { return m_baseline; }

private:
    void watch()
    {
        while (!m_done) {
            const qint64 grown = residentBytes() - m_baseline;
            if (grown >= kMemoryBoundBytes) {
                std::fprintf(stderr, "FAIL!  : resident memory grew by %lld MiB while %s\n",
                             static_cast<long long>(grown >> 20), m_what);
                std::fflush(stderr);
                std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const char *m_what;
    const qint64 m_baseline;
    std::atomic<bool> m_done{ false };
    std::thread m_thread;
};

} // namespace

class TestDeviceTextLab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LabWindow m_lab;

    UDiscoverForm *page() const { return m_lab.page(); }

    int rowOf(const QString &mac) const
    {
        for (int row = 0; row < page()->tableModel->rowCount(); ++row) {
            if (page()->tableModel->item(row, DeviceRows::ColCheck)->data(RoleMac).toString() == mac)
                return row;
        }
        return -1;
    }

    // Hovers the cell as the mouse would: the view gets the tooltip event
    // and shows the cell's tooltip. Returns the text the tooltip showed.
    QString hover(const QString &mac, int column)
    {
        const int row = rowOf(mac);
        if (row < 0)
            return QStringLiteral("(no row for %1)").arg(mac);
        QTableView *view = page()->utableDiscover;
        const QModelIndex index = page()->proxyModel->mapFromSource(page()->tableModel->index(row, column));
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        QApplication::processEvents();
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QStringLiteral("(no tooltip)");
        QToolTip::hideText();
        QApplication::processEvents();
        return text;
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_device_text_lab"), m_dir.path());
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("1234");

        QVERIFY(m_lab.open(true));
        QVERIFY(m_lab.scan(ClassAll));
        for (const QString &mac : { plainQz, hostileQz, hostileOstrel })
            QVERIFY2(m_lab.window()->devices().contains(mac), qPrintable(mac));
        QCOMPARE(m_lab.found(hostileQz).model, hostile);
        QCOMPARE(m_lab.found(hostileOstrel).name, hostile);
    }

    void cleanupTestCase() { m_lab.close(); }

    void hoveredRowsShowTheTextAndMemoryStaysFlat()
    {
        // The first tooltip builds what every later one reuses.
        QCOMPARE(hover(plainQz, DeviceRows::ColModel), QStringLiteral("QZ-N4200"));

        const MemoryGuard guard("hovering the rows named <img src=/dev/zero>");
        QVERIFY(guard.baseline() > 0);
        const struct {
            QString mac;
            int column;
        } cells[] = { { hostileQz, DeviceRows::ColModel },
                      { hostileOstrel, DeviceRows::ColName },
                      { hostileOstrel, DeviceRows::ColModel } };
        for (const auto &cell : cells) {
            const shown::Rendering seen = shown::renderToolTip(hover(cell.mac, cell.column));
            QCOMPARE(seen.text, hostile);
            QVERIFY(seen.loaded.isEmpty());
        }
        const qint64 grown = residentBytes() - guard.baseline();
        qInfo("resident memory grew by %lld KiB over three tooltips", grown / 1024);
        QVERIFY2(grown < kMemoryBoundBytes, qPrintable(QStringLiteral("grew by %1 MiB").arg(grown >> 20)));
    }

    void bulkIpRefusalShowsTheNameAndMemoryStaysFlat()
    {
        MessageBoxWatcher boxes;
        // With nothing checked the launcher's own box comes first, which
        // builds what the refusal box reuses.
        page()->upushBtnMultiSetting->click();
        QCOMPARE(boxes.texts(), QStringList{ QStringLiteral("Not found a selected checkbox.") });

        const MemoryGuard guard("opening Bulk IP Assignment with <img src=/dev/zero> checked");
        QVERIFY(guard.baseline() > 0);
        page()->tableModel->item(rowOf(hostileOstrel), DeviceRows::ColCheck)->setCheckState(Qt::Checked);
        page()->upushBtnMultiSetting->click();
        QCOMPARE(boxes.count(), 2);
        const shown::Rendering seen = shown::render(boxes.last().text, boxes.last().textFormat);
        QVERIFY2(seen.text.contains(QStringLiteral("Below devices are not supported for Bulk IP assignment")),
                 qPrintable(seen.text));
        QVERIFY2(seen.text.contains(hostile), qPrintable(seen.text));
        QVERIFY(seen.loaded.isEmpty());
        const qint64 grown = residentBytes() - guard.baseline();
        qInfo("resident memory grew by %lld KiB over the refusal box", grown / 1024);
        QVERIFY2(grown < kMemoryBoundBytes, qPrintable(QStringLiteral("grew by %1 MiB").arg(grown >> 20)));
    }
};

QTEST_MAIN(TestDeviceTextLab)
#include "tst_device_text_lab.moc"
