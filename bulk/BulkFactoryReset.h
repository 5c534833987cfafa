#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"
#include "bulk/BulkIpStatus.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class Pacer;
class QNetworkAccessManager;
class QNetworkReply;

// The factory-reset commands of the bulk address dialog, one per family that
// can restore its defaults from afar. Each reports what became of its row
// (a status code of the bulk table, BulkIp::Status, or a BulkIp::RowOutcome)
// or hands its answer on; painting is the dialog's.
namespace BulkFactoryReset {

// TONMIND: api.cgi "system restore", waited for in a local event loop and
// bounded by the command time-out setting. Completed, LoginFailed, Failed or
// NoResponse.
int sendTonmindReset(const camInfo &info, const AppSettings::Account &account);

// TRUEN: WriteParam SYS_RESET_V2=7. The camera must challenge the first
// request; the Digest retry is sent once. Completed when the retry's answer
// holds the camera's "ok" line; LoginFailed when the retry was refused;
// Failed when the camera answered without a challenge or otherwise;
// NoResponse when a request ran out of time.
int sendTruenReset(const camInfo &info, const AppSettings::Account &account);

// HITRON: the DEFAULT packet from every local address, three times each
// with the family's pauses. The answer comes back on the dialog's resident
// HITRON socket (Awaiting); one that reaches the sender's socket goes to
// onAnswer. A row nothing was sent for fails, unless a close cut it short.
BulkIp::RowOutcome sendHitronReset(const camInfo &info, Pacer &pacer,
                                   const std::function<void(const QByteArray &)> &onAnswer);

// TVT: the reset message to the settings group from every local address
// (each bound to the settings port), three times each with a 200 ms pause.
// The device does not answer it. True when a message went out: only then
// is the user to power the device off and on.
constexpr int TvtResetRepeats = 3, TvtResetGapMs = 200;
bool sendTvtReset(const camInfo &info, Pacer &pacer);

} // namespace BulkFactoryReset

// RN cameras: the reset CGI request, with the account in the URL's user-info
// part and the setup page as Referer (the camera refuses the request from
// anywhere else). The request is not waited for; its reply comes back
// through the manager, which lives as long as the dialog, with the run it
// was sent in.
class RnCgiReset : public QObject
{
    Q_OBJECT
public:
    explicit RnCgiReset(QObject *parent = nullptr);

    // Awaiting, with the answer to come through answered(); Failed when the
    // camera's address or port cannot go into a URL: nothing was sent. run
    // names the dialog's run the request belongs to.
    BulkIp::RowOutcome send(const camInfo &info, const AppSettings::Account &account, int run);

    // Ends every request still in flight (each is reported, as cut short).
    void abortAll();

    QNetworkAccessManager *manager() const { return resetManager; }

signals:
    // The outcome of the request sent to the camera of macText (cameras at
    // factory defaults share one address, so the address cannot tell them
    // apart): Completed when it answered with a 2xx status and "OK",
    // NoResponse when it ran out of time, Failed for every other end ("NG",
    // an error page, no HTTP answer). Every request is reported once, with
    // the run it was sent in.
    void answered(const QString &macText, int status, int run);

private slots:
    void responseDefaultCGI(QNetworkReply *reply);

private:
    QNetworkAccessManager *resetManager = nullptr;
};
