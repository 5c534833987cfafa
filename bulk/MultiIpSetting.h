#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"
#include "bulk/BulkIpStatus.h"
#include "net/ExchangeAbort.h"
#include "net/Pacer.h"

#include <QDialog>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class AddressAnswerSockets;
class EtroAddressSender;
class RnCgiReset;
class QStandardItem;
class QStandardItemModel;

namespace Ui {
class MultiIpSetting;
}

// Addresses for many devices at once: the dialog lists the devices checked on
// the page, hands out one address of a typed range per row in table order in
// each family's own protocol, and follows each row's status. Closing it after
// an apply asks the page for a new scan, so the devices show up at their new
// addresses.
//
// The apply walks the rows one by one with fixed pauses between them. Those
// pauses, and the senders' own, run the event loop: the window keeps
// painting, answers are judged as they come, and closing the dialog ends the
// walk at the next pause.
//
// A run (one apply) lasts until every row it started has its final state:
// the device's answer, a refusal, or the row's time-out; until then the
// dialog is busy and nothing can start another run. A row that waits for an
// answer waits for the answer to the command this run sent it; an answer of
// an earlier run, or to another command, is dropped.
class MultiIpSetting : public QDialog
{
    Q_OBJECT
public:
    enum Column { ColName, ColMac, ColIp, ColNetmask, ColGateway, ColPort, ColDhcp, ColStatus, ColumnCount };

    explicit MultiIpSetting(QWidget *parent = nullptr);
    ~MultiIpSetting() override;

    // Fills the table with the devices of aslMac, in that order. False, after
    // saying which, when a device whose family takes no address
    // (DeviceFamily::refuses: ONVIF, OSTREL) is among them: the dialog is
    // then not to be shown.
    bool updateTable(QHash<QString, camInfo> *aphashFoundCameras, QStringList aslMac);

    Ui::MultiIpSetting *form() const { return ui; }
    QStandardItemModel *tableModel() const { return model; }
    // The address the last apply gave each MAC.
    const QHash<QString, QString> &allottedAddresses() const { return newIpByMac; }
    bool isApplying() const { return applying; }
    bool isBusy() const { return busy; }

signals:
    // Emitted by the destructor after an apply; connect it queued, so that
    // the scan starts once the dialog has gone.
    void search();

public slots:
    void setIPconfig();
    void startSendData();
    void clickedApply();
    void checkStatus();
    void showArp();
    void setHorizontalHeaderLabel();
    void appendCamInfo(camInfo aCamInfo);

    // Paints a Status cell and keeps its code.
    void setStatus(QStandardItem *item, int code);
    // The cell in column of the first row whose address is ip.
    QStandardItem *itemByIp(QString ip, int column);

public:
    void done(int result) override;

private slots:
    void answered(const QString &macText, int verdict, int subject);
    void etroAnswered(const QString &macText, int status, int run);
    void rnResetAnswered(const QString &macText, int status, int run);

private:
    // The answers a row can wait for.
    enum class Awaited { Record, HitronSetIp, HitronDefault, EtroSettings, RnReset };
    struct Waiting
    {
        int run = 0;
        Awaited answer = Awaited::Record;
    };
    // The row of mac waits, in this run, for the answer of that kind; set
    // before the command goes out, as the answer may come during the
    // sender's own pauses.
    void awaitAnswer(const QString &mac, Awaited answer);
    void forgetAnswer(const QString &mac);
    // True, and the row no longer waits, when the row of mac waits in run
    // for one of these answers.
    bool takeAnswer(const QString &mac, int run, std::initializer_list<Awaited> answers);
    // Ends whatever of a run is still under way, for good (the dialog closes
    // or goes): answers and time-outs that are still to come are dropped,
    // requests in flight aborted.
    void abandonRun();
    bool anyRowInProgress() const;

    // The selected interface's first address, where the neighbour table is
    // read from.
    static QList<QHostAddress> firstIpv4OfSelectedNic();

    void refreshArpTable();
    bool validateInputs();
    void setBusy(bool on);
    QStandardItem *statusCellOf(const QString &mac) const;
    // A row whose device is to answer: "No Response" when nothing has come
    // within the command time-out setting.
    void expectAnswer(const QString &mac);
    // The account as the dialog's two edits hold it now.
    AppSettings::Account account() const;

    // Shows on the row of status what its sender made of it; mac names the
    // device in the log.
    void showOutcome(QStandardItem *status, const QString &mac, const BulkIp::RowOutcome &outcome);
    // Sends to a row whose device is to answer: the row of mac waits for the
    // answer from before send runs, as it may come during the sender's own
    // pauses, and stops waiting when send says nothing is to come.
    void sendAwaiting(QStandardItem *status, const QString &mac, Awaited answer,
                      const std::function<BulkIp::RowOutcome()> &send);
    // Where a HITRON answer that reached a sender's own socket goes.
    std::function<void(const QByteArray &)> hitronAnswers() const;

    void applyAddresses();
    void applyFactoryReset();

    Ui::MultiIpSetting *ui = nullptr;
    QHash<QString, camInfo> *foundDevices = nullptr;
    QStandardItemModel *model = nullptr;
    QHash<QString, QStandardItem *> statusItemByMac;   // keyed by upper-case MAC
    QHash<QString, QString> newIpByMac;
    QString arpOutput;
    QSet<QString> arpAddresses;
    QTimer statusTimer;
    bool applied = false;
    AddressAnswerSockets *answerSockets = nullptr;
    EtroAddressSender *etroSender = nullptr;
    RnCgiReset *rnReset = nullptr;

    Pacer pacer;
    // The HTTP senders wait in the walk.
    ExchangeAbort requests;
    bool applying = false;
    bool busy = false;
    bool busyCursorSet = false;
    int applyGeneration = 0;
    QHash<QString, Waiting> waitingRows;   // keyed by upper-case MAC
    QString applyNetmask;
    QString applyGateway;
};
