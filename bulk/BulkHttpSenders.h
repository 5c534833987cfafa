#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"
#include "bulk/BulkIpRequests.h"
#include "bulk/BulkIpStatus.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class EncpClientLibrary;
class Pacer;
class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

// The bulk address senders of the families whose settings do not travel as
// broadcast packets: ETRO cameras and TONMIND devices over HTTP, and the
// encoder-protocol RN cameras through the encoder-client library. Each
// returns, or reports, a status code of the bulk table (BulkIp::Status);
// painting the row is the dialog's business.
namespace BulkHttpSenders {

// TONMIND: one api.cgi "set network" request with a static address, waited
// for in a local event loop and bounded by the command time-out setting. The
// account rides in the query, percent-encoded, so a password can never add a
// parameter of its own. Completed, LoginFailed (the device refused the
// account), Failed, or NoResponse when nothing came back in time.
int sendTonmindSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to, const AppSettings::Account &account);

// One TONMIND api.cgi request as above, for any url made by Tonmind::apiUrl
// (an empty one fails at once). tag names it in the diagnostic lines; the
// answer they show has password masked.
int tonmindRequest(const QUrl &url, const QString &tag, const QString &password);

// Encoder-protocol RN cameras: a new library context for this one device, a
// static network request, then close. Completed when the library says 0.
// Failed with *reason filled when the library is absent or its function
// table incomplete (nothing is called then) or when it refused the request.
int sendEncpSetNetwork(const EncpClientLibrary &library, const camInfo &info, const BulkIpRequests::Assignment &to,
                       const AppSettings::Account &account, QString *reason);

} // namespace BulkHttpSenders

// ETRO cameras: the settings request and, after the camera's pause, the
// reboot request, both through one network manager that lives as long as the
// dialog, so a reply can still arrive after the apply loop has moved on. The
// camera asks for its account by an HTTP challenge, answered with the
// dialog's current account. Only the settings reply is judged; the run
// waits for the reboot's all the same.
class EtroAddressSender : public QObject
{
    Q_OBJECT
public:
    using AccountSource = std::function<AppSettings::Account()>;

    explicit EtroAddressSender(AccountSource account, QObject *parent = nullptr);

    // Sends the settings, pauses on pacer, then sends the reboot, both
    // marked with run, the dialog's run they belong to: Awaiting, with the
    // answer to come through settingsAnswered(). Failed when the camera's
    // address cannot go into a URL: nothing was sent. A pause cut short by
    // the pacer leaves the reboot unsent.
    BulkIp::RowOutcome send(const camInfo &info, const BulkIpRequests::Assignment &to, Pacer &pacer, int run);

    // Ends every request still in flight (a settings request is reported,
    // as cut short).
    void abortAll();

    // Whether a request sent in run (the settings or the reboot) has not
    // ended yet: the run lasts until both have their answer or their bound,
    // or a late challenge to the reboot would be answered with whatever
    // account is typed by then.
    bool hasRequestsUnderWay(int run) const;

    QNetworkAccessManager *manager() const { return etroManager; }

signals:
    // The settings reply for the device of macText: CompletedReboot, Failed
    // or NoResponse, with the run the request was sent in.
    void settingsAnswered(const QString &macText, int status, int run);

private slots:
    void replyFinished_Etro(QNetworkReply *reply);
    void provideAuth(QNetworkReply *reply, QAuthenticator *auth);

private:
    QNetworkReply *get(const QUrl &url, const QString &macText, int run);

    AccountSource m_account;
    // The run of the latest send: a challenge to a request of an earlier
    // run is not answered, so nothing goes out for a run that has ended.
    int m_latestRun = 0;
    QNetworkAccessManager *etroManager = nullptr;
};
