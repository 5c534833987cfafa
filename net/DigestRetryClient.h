#pragma once

#include "base/AppSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// The plumbing of the CGI clients that ask many devices at once: each GET
// carries the address it was sent to and whether it writes, a refused
// request is sent once more with a Digest header, and every reply is bounded
// in time (a view by the HTTP time-out, an apply by the command time-out: see
// RequestKind) and in size, so a silent device ends as a failure instead of
// keeping its caller waiting. A subclass builds the URLs and reads the
// answers.
class DigestRetryClient : public QObject
{
    Q_OBJECT
public:
    ~DigestRetryClient() override;

    // The account of the Digest retries.
    void setAccount(const AppSettings::Account &account) { m_account = account; }
    // The bound of a view's answer (the HTTP time-out setting unless
    // changed); an apply's is the command time-out setting.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    // Requests sent and not yet reported.
    int pending() const { return m_pending; }

    // The run that requests from now on belong to. An answer of an earlier
    // run is dropped unheard: it is not reported and gets no retry.
    void setRun(int run) { m_run = run; }
    int run() const { return m_run; }

protected:
    enum class Result {
        Answered,    // body holds the device's answer text
        LoginFailed, // refused twice
        NoAnswer,    // network error or silence
    };

    // Requests go through manager, which the caller owns; an answer longer
    // than maxAnswerBytes is cut off.
    DigestRetryClient(QNetworkAccessManager *manager, qint64 maxAnswerBytes, QObject *parent);

    // False, with nothing sent, when url is not one (an address or port that
    // could not go into it). row names what the request is for (devices at
    // factory defaults share an address), ip is only logged.
    bool get(const QUrl &url, const QString &ip, const QString &row, bool isApply);

    // Called once a request of the current run has its final result; row is
    // the one it was sent with, query the one sent.
    virtual void answered(const QString &row, const QString &query, bool isApply, Result result,
                          const QString &body) = 0;

private:
    void handle(QNetworkReply *reply);
    // How long the answer to a request, and to its retry, may take.
    int boundMs(bool isApply) const { return isApply ? m_applyTimeoutMs : m_timeoutMs; }

    QPointer<QNetworkAccessManager> m_manager;
    AppSettings::Account m_account;
    qint64 m_maxAnswerBytes;
    int m_timeoutMs;
    int m_applyTimeoutMs;
    int m_pending = 0;
    int m_run = 0;
};
