#include "app/MainWindow.h"

#include "ui_MainWindow.h"

#include "devicelist/UDiscoverForm.h"
#include "bulk/CodecLauncher.h"
#include "base/DeviceClasses.h"
#include "bulk/MultiIpLauncher.h"
#include "bulk/MultiPwLauncher.h"
#include "bulk/TimeLauncher.h"
#include "base/ProcessState.h"
#include "platform/PlatformServices.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "firmware/FwUpgradeLauncher.h"
#include "setup/NetworkSetupDispatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>
#include <cmath>

namespace {
constexpr int kArpWaitMs = 30000;
constexpr int kCompletedMessageMs = 20000;

int roundHalfAway(double value)
{
    return static_cast<int>(std::round(value));
}
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , discovery(nullptr)
    , ui(new Ui::MainWindow)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    ui->setupUi(this);
    ui->gridLayout->setVerticalSpacing(8);
    ui->gridLayout->setContentsMargins(-1, -1, -1, 2);

    uDiscoverPage = new UDiscoverForm(nullptr);
    uDiscoverPage->setObjectName(QStringLiteral("uDiscoverPage"));
    uDiscoverPage->launchers.codecSetting = launchCodecSetting;
    uDiscoverPage->launchers.timeSetting = launchTimeSetting;
    ui->ustackedWidget->addWidget(uDiscoverPage);
    ui->ustackedWidget->setCurrentWidget(uDiscoverPage);

    QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        resize(preferredSize(screen->availableGeometry()));

    setWindowTitle(titleText());

    qDebug().noquote() << encpClientVersionLine();

    qRegisterMetaType<camInfo>("camInfo");

    uDiscoverPage->enginePacketSequence = &discovery.packetSequence;
    uDiscoverPage->launchers.multiIpSetting = launchMultiIpSetting;
    uDiscoverPage->launchers.multiPwSetting = launchMultiPwSetting;
    uDiscoverPage->launchers.fwUpgrade = &FwUpgradeLauncher::open;
    uDiscoverPage->launchers.networkSetup = &NetworkSetupDispatch::open;
    connect(uDiscoverPage, SIGNAL(notifyDiscoverDevices(int)), this, SLOT(startDiscoverDevices(int)));
    connect(&discovery, SIGNAL(finished()), this, SLOT(finishedDiscoverDevices()));
    connect(uDiscoverPage, SIGNAL(incrementQZSequence()), &discovery, SLOT(incrementQZSequence()));

    busyBar = new QProgressBar(this);
    busyBar->setMaximumSize(192, 18);
    busyBar->setTextVisible(false);
    busyBar->setRange(0, 0);
    busyBar->hide();
    ui->ustatusBar->addPermanentWidget(busyBar, 0);
}

MainWindow::~MainWindow()
{
    delete ui;
}

QSize MainWindow::preferredSize(const QRect &availableGeometry)
{
    return QSize(roundHalfAway(0.95 * availableGeometry.width()), roundHalfAway(0.95 * availableGeometry.height()));
}

QString MainWindow::titleText()
{
    return tr("Vextra  Ver ") + QStringLiteral("4.4.23");
}

void MainWindow::startDiscoverDevices(int anIndex)
{
    // The page is disabled for the whole scan, so the button cannot ask;
    // anything else that does must not empty the table under a running pass.
    if (scanStage != ScanStage::Idle) {
        qDebug() << "Scan: a scan is running; the request is ignored";
        return;
    }
    scanStage = ScanStage::ProbeRounds;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Disabled before the ARP clear, whose wait turns the event loop: nothing
    // on the page may start while the scan is being set up.
    uDiscoverPage->setEnabled(false);
    PlatformServices::instance().clearArpCache(selectedNicName(), kArpWaitMs);

    ui->ustatusBar->showMessage(tr("Scanning..."));
    busyBar->show();

    foundDevices.clear();
    discovery.targetDevices = &foundDevices;

    if (DeviceClasses::runsProbeRounds(anIndex))
        discovery.discover(anIndex);
    scanStage = ScanStage::OnvifPass;
    discovery.startOnvifSearch(DeviceClasses::onvifReportsEvery(anIndex));

    // Both passes return when they are over, so the scan has ended here even
    // if the ONVIF pass's end never came through.
    if (scanStage != ScanStage::Idle)
        endScan();
}

void MainWindow::finishedDiscoverDevices()
{
    // The probe rounds' end shows what they found, but the ONVIF pass still
    // runs and waits in local event loops: a second scan started there would
    // empty the table under it. Only the pass's end gives the page back, and
    // before the rebuild, which asks for pictures only from an enabled page.
    const bool scanEnds = scanStage == ScanStage::OnvifPass;
    if (scanStage != ScanStage::ProbeRounds)
        uDiscoverPage->setEnabled(true);
    uDiscoverPage->updateTable(&foundDevices);
    busyBar->hide();
    ui->ustatusBar->showMessage(tr("Completed scan!"), kCompletedMessageMs);
    if (scanEnds)
        endScan();
}

void MainWindow::endScan()
{
    // The one place the scan's busy cursor is given back: once per scan, so
    // that a cursor someone else set stays theirs.
    scanStage = ScanStage::Idle;
    uDiscoverPage->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    discovery.closeDiscover();
    event->accept();
}
