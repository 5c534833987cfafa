#pragma once

#include "discovery/CDiscoverDevices.h"
#include "base/camInfo.h"

#include <QHash>
#include <QMainWindow>
#include <QRect>
#include <QSize>

class QProgressBar;
class UDiscoverForm;

namespace Ui {
class MainWindow;
}

// The single window: the device list page, the status bar with its busy
// indicator, and the road of a scan from the page's request to its table.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // 95 % of the available area, each side rounded half away from zero.
    static QSize preferredSize(const QRect &availableGeometry);
    static QString titleText();

    UDiscoverForm *discoverPage() const { return uDiscoverPage; }
    QProgressBar *busyIndicator() const { return busyBar; }
    CDiscoverDevices &discoveryEngine() { return discovery; }
    const QHash<QString, camInfo> &devices() const { return foundDevices; }

public slots:
    void startDiscoverDevices(int anIndex);
    void finishedDiscoverDevices();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Where the scan road is: a scan of most classes ends twice, after the
    // probe rounds and after the ONVIF pass, and only the second is its end.
    enum class ScanStage { Idle, ProbeRounds, OnvifPass };

    // The scan has ended: the page is given back and the busy cursor restored.
    void endScan();

    CDiscoverDevices discovery;
    QHash<QString, camInfo> foundDevices;
    Ui::MainWindow *ui = nullptr;
    UDiscoverForm *uDiscoverPage = nullptr;
    QProgressBar *busyBar = nullptr;
    ScanStage scanStage = ScanStage::Idle;
};
