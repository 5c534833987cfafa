#pragma once

// The program's main window in a lab test, started as the user starts it:
// the lab's interface picked on the page, the host's ARP cache left alone,
// and the site scanned from the page's button. Open it in initTestCase,
// after VEXTRA_REQUIRE_LAB() and the test's settings and vendor stand-ins;
// each step says whether it worked, for QVERIFY.

#include "DialogCloser.h"
#include "LabEnvironment.h"
#include "MessageBoxWatcher.h"
#include "ScanTestSupport.h"

#include "app/MainWindow.h"
#include "base/DeviceClasses.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "discovery/CDiscoverDevices.h"
#include "platform/PlatformServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

class LabWindow
{
public:
    LabWindow() = default;
    LabWindow(const LabWindow &) = delete;
    LabWindow &operator=(const LabWindow &) = delete;
    ~LabWindow() { close(); }

    // Builds the window and picks the lab's interface on its page, as the
    // user would in the network selector; shown, once it is on the screen.
    bool open(bool shown = false)
    {
        PlatformServices::setInstance(&m_platform);
        m_window = std::make_unique<MainWindow>();
        if (!lab::selectLabInterface(lab::interfaceName()))
            return false;
        page()->ucomboBoxNetwork->setCurrentIndex(selectedNicIndex);
        m_scanEnds = std::make_unique<QSignalSpy>(&m_window->discoveryEngine(), &CDiscoverDevices::finished);
        if (!shown)
            return true;
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    // The window goes before the platform it was built on.
    void close()
    {
        m_scanEnds.reset();
        m_window.reset();
        PlatformServices::setInstance(nullptr);
    }

    MainWindow *window() const { return m_window.get(); }
    UDiscoverForm *page() const { return m_window->discoverPage(); }
    camInfo found(const QString &mac) const { return m_window->devices().value(mac); }

    // A scan of one class from the page's button, to its end: the end of
    // the probe rounds and the end of the ONVIF pass (a class whose scan is
    // the ONVIF pass alone ends once).
    bool scan(int deviceClass = ClassAll)
    {
        page()->ucomboBoxDevices->setCurrentIndex(deviceClass);
        const int before = scanEnds();
        page()->upushBtnSearch->click();
        return waitForScan(before, DeviceClasses::runsProbeRounds(deviceClass) ? 2 : 1);
    }

    // How often the scan engine has said it finished since the window was
    // built; a scan that something else starts (a dialog that closes) is
    // waited for from here.
    int scanEnds() const { return m_scanEnds->count(); }
    bool waitForScan(int endsBefore, int ends = 2, int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return scanEnds() >= endsBefore + ends; }, timeoutMs);
    }

    // Checks exactly the rows of these MACs on the page.
    void checkRows(const QStringList &macs)
    {
        QStandardItemModel *model = page()->tableModel;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem *box = model->item(row, DeviceRows::ColCheck);
            box->setCheckState(macs.contains(box->data(RoleMac).toString()) ? Qt::Checked : Qt::Unchecked);
        }
    }

    // Opens the row's setup as its "Settings" button does and lets script
    // play the user; the dialog is closed once script returns, as the user
    // would close one that stays open. Returns "title | text" of each
    // message box; *dialogClass gets the class of the dialog that opened.
    QStringList openSetup(const QString &mac, const std::function<void(QDialog *)> &script,
                          QString *dialogClass = nullptr)
    {
        MessageBoxWatcher watcher;
        m_setupBoxes = &watcher;
        DialogCloser closer;
        closer.onDialog = script;
        page()->networkSetup(mac);
        m_setupBoxes = nullptr;
        if (dialogClass)
            *dialogClass = closer.dialogs.value(0);
        return watcher.titledTexts();
    }
    // The boxes that the setup openSetup is running has shown so far (null
    // outside openSetup): a script waits on them for an answer.
    MessageBoxWatcher *setupBoxes() const { return m_setupBoxes; }

    // Clicks a page button that opens a modal Dialog and hands the dialog,
    // once it shows, to drive, which works it and ends it. True when drive
    // ran.
    template<typename Dialog>
    bool runFromPage(QAbstractButton *button, const std::function<void(Dialog *)> &drive)
    {
        bool ran = false;
        QObject watch;
        auto *poll = new QTimer(&watch);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, &watch, [&ran, &drive, poll] {
            Dialog *dialog = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *shown = qobject_cast<Dialog *>(widget); shown && shown->isVisible())
                    dialog = shown;
            }
            if (!dialog)
                return;
            poll->stop();
            drive(dialog);
            ran = true;
        });
        poll->start();
        button->click();
        return ran;
    }

private:
    QuietPlatform m_platform;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QSignalSpy> m_scanEnds;
    MessageBoxWatcher *m_setupBoxes = nullptr;
};
