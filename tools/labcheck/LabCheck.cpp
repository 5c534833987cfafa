#include "LabCheck.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int PollMs = 250;
constexpr int WindowWaitMs = 60000;
// The scan itself takes seconds; the deadline covers a slow machine, the
// start-up included, and ends a program stuck in a box nobody closes.
constexpr int DeadlineMs = 300000;
// Late answers (serial numbers, a second ONVIF reply) are let in before the
// table is read.
constexpr int SettleMs = 2000;

} // namespace

LabCheck::LabCheck(const QString &expectedListPath)
    : m_expectedPath(expectedListPath)
{
    QFile file(expectedListPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // No window is up yet: nothing to close, just say why and stop.
        say(QStringLiteral("lab check: FAILED: cannot read the expected device list '%1' "
                           "(VEXTRA_LAB_CHECK_EXPECT)").arg(expectedListPath));
        std::_Exit(2);
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).simplified();
        if (!line.isEmpty())
            m_expected.insert(line);
    }

    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no verdict within %1 s%2").arg(DeadlineMs / 1000).arg(openDialogs()), 2);
    });
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &LabCheck::waitForWindow);
    // Qt makes the plugin while the application object is still being built,
    // before the GUI event dispatcher runs: the timers start from the loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_deadline.start(DeadlineMs);
            m_poll.start();
        },
        Qt::QueuedConnection);
}

void LabCheck::say(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString LabCheck::openDialogs()
{
    QString text;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        text += QStringLiteral("; open dialog '%1'").arg(dialog->windowTitle());
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text += QStringLiteral(": %1").arg(box->text());
    }
    return text;
}

void LabCheck::fail(const QString &why, int status)
{
    say(QStringLiteral("lab check: FAILED: %1").arg(why));
    // exit() ends the nested event loops of a scan too; the hard exit is for
    // a program that does not come back to any of them.
    QCoreApplication::exit(status);
    QTimer::singleShot(10000, [status] { std::_Exit(status); });
}

void LabCheck::waitForWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        if (window && window->isVisible()) {
            m_window = window;
            break;
        }
    }
    if (!m_window) {
        m_waitedMs += PollMs;
        if (m_waitedMs >= WindowWaitMs) {
            m_poll.stop();
            fail(QStringLiteral("the main window did not come up within %1 s").arg(WindowWaitMs / 1000));
        }
        return;
    }
    m_poll.stop();
    say(QStringLiteral("lab check: the window is up: \"%1\"").arg(m_window->windowTitle()));
    // The page sets itself up (interfaces, device classes) once shown.
    QTimer::singleShot(500, this, &LabCheck::scan);
}

void LabCheck::scan()
{
    auto *button = m_window->findChild<QPushButton *>(QStringLiteral("upushBtnSearch"));
    if (!button || !button->isEnabled()) {
        fail(QStringLiteral("no enabled \"Scan Devices\" button%1").arg(openDialogs()));
        return;
    }
    say(QStringLiteral("lab check: scanning"));
    // The scan runs in the button's handler, waiting for answers in local
    // event loops: click() returns when both of its passes are over.
    button->click();
    QTimer::singleShot(SettleMs, this, &LabCheck::judge);
}

void LabCheck::judge()
{
    auto *table = m_window->findChild<QTableView *>(QStringLiteral("utableDiscover"));
    if (!table || !table->model()) {
        fail(QStringLiteral("no device table"));
        return;
    }
    const QAbstractItemModel *model = table->model();
    // The columns as the user reads them, found by their headers.
    int macColumn = -1;
    int ipColumn = -1;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString header = model->headerData(column, Qt::Horizontal).toString();
        if (header == QLatin1String("MAC Address"))
            macColumn = column;
        else if (header == QLatin1String("IP Address"))
            ipColumn = column;
    }
    if (macColumn < 0 || ipColumn < 0) {
        fail(QStringLiteral("the device table has no \"MAC Address\" or no \"IP Address\" column"));
        return;
    }
    QSet<QString> listed;
    QStringList doubles;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString entry = QStringLiteral("%1 %2").arg(model->index(row, macColumn).data().toString(),
                                                          model->index(row, ipColumn).data().toString());
        if (listed.contains(entry))
            doubles << entry;
        listed.insert(entry);
    }
    QStringList missing = QSet<QString>(m_expected).subtract(listed).values();
    QStringList unexpected = QSet<QString>(listed).subtract(m_expected).values();
    missing.sort();
    unexpected.sort();

    auto *bar = m_window->findChild<QStatusBar *>();
    const QString status = bar ? bar->currentMessage() : QString();
    if (missing.isEmpty() && unexpected.isEmpty() && doubles.isEmpty()) {
        m_deadline.stop();
        say(QStringLiteral("lab check: passed: %1 devices listed as expected (status bar: \"%2\")")
                .arg(model->rowCount())
                .arg(status));
        QCoreApplication::exit(0);
        return;
    }
    QString why = QStringLiteral("%1 rows listed, %2 expected (%3)")
                      .arg(model->rowCount())
                      .arg(m_expected.size())
                      .arg(m_expectedPath);
    if (!missing.isEmpty())
        why += QStringLiteral("\n  missing: ") + missing.join(QStringLiteral(", "));
    if (!unexpected.isEmpty())
        why += QStringLiteral("\n  not expected: ") + unexpected.join(QStringLiteral(", "));
    if (!doubles.isEmpty())
        why += QStringLiteral("\n  listed twice: ") + doubles.join(QStringLiteral(", "));
    m_deadline.stop();
    fail(why);
}
