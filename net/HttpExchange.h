#pragma once

#include "net/RequestKind.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// What one HTTP request came back with, copied out of its reply so that the
// reply can go at once.
struct HttpResult
{
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    bool timedOut = false; // the wait ran out; error is then TimeoutError
    bool tooLarge = false; // the body grew past the exchange's cap; error is
                           // then ProtocolFailure and body is empty
    int statusCode = 0;    // HTTP status, 0 when no response arrived
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> rawHeaders;
    QUrl url;              // the reply's URL (may hold user-info: never log it as is)

    bool ok() const { return error == QNetworkReply::NoError; }
    bool authenticationRequired() const { return error == QNetworkReply::AuthenticationRequiredError; }
    // First header of that name, compared without regard to case.
    QByteArray rawHeader(const QByteArray &name) const;
    // Name of the error as Qt spells it, e.g. "AuthenticationRequiredError".
    QString errorName() const;
};

// A GET sent without credentials and, when the device asked for them, sent
// once more with a Digest "Authorization" header.
struct DigestRetryResult
{
    HttpResult first;
    bool retried = false; // first ended with AuthenticationRequiredError
    HttpResult second;    // meaningful only when retried

    const HttpResult &last() const { return retried ? second : first; }
};

using RawHeaderList = QList<QPair<QByteArray, QByteArray>>;

// Synchronous HTTP for the device clients: the request goes through a
// QNetworkAccessManager and the caller waits in a local event loop (other
// events keep flowing) until the reply finishes or the bound of what the
// exchange asks of the device (answerBoundMs: the HTTP time-out for a read,
// the command time-out for a change) runs out; a reply that runs out is
// aborted and reported as TimeoutError. The time-out is an overall deadline: a device
// that keeps sending does not extend it. A body longer than MaxBodyBytes is
// cut off as soon as it passes the cap and the exchange fails (tooLarge,
// ProtocolFailure): no caller gets a truncated body as an answer. A body
// the device sent compressed is no answer either (ProtocolFailure, body
// empty): the requests ask for none (see DeviceNetworkManager), and nothing
// inflates it. Nothing answers the manager's authentication request, so an
// HTTP 401 ends as AuthenticationRequiredError.
class HttpExchange
{
public:
    // Every answer these exchanges read is a short text; the asynchronous
    // clients bound their answers by the same size.
    static constexpr qint64 MaxBodyBytes = 64 * 1024;

    // Uses a DeviceNetworkManager of its own for the exchange's lifetime.
    explicit HttpExchange(RequestKind kind = RequestKind::Read);
    // Uses the caller's manager, e.g. one whose authenticationRequired signal
    // the caller answers itself; for requests to a device, a
    // DeviceNetworkManager.
    explicit HttpExchange(QNetworkAccessManager *manager, RequestKind kind = RequestKind::Read);
    ~HttpExchange();

    HttpExchange(const HttpExchange &) = delete;
    HttpExchange &operator=(const HttpExchange &) = delete;

    QNetworkAccessManager *manager() const { return m_manager; }

    // The bound of the exchange's kind, read from the settings at
    // construction; may be changed per exchange (below 1: the kind's bound).
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms);

    HttpResult get(const QNetworkRequest &request);
    HttpResult get(const QUrl &url, const RawHeaderList &headers = {});
    HttpResult post(const QNetworkRequest &request, const QByteArray &body);
    HttpResult post(const QUrl &url, const QByteArray &body, const RawHeaderList &headers = {});

    // GET without credentials; on AuthenticationRequiredError, one GET more,
    // the request from digestRetryRequest() with the account user/password as
    // given. There is never a third attempt. The first request only draws
    // the device's challenge: it waits as long as a read (the HTTP
    // time-out), the retry as long as the exchange's bound.
    DigestRetryResult getWithDigestRetry(const QNetworkRequest &request, const QString &user,
                                         const QString &password);

    // Waits for reply, at most timeoutMs in all however the body flows; on
    // time-out aborts it. Returns true when the reply finished by itself (an
    // abort by limitBody included). For callers that need the reply.
    static bool waitForReply(QNetworkReply *reply, int timeoutMs);
    // Copies a finished reply's outcome.
    static HttpResult resultOf(QNetworkReply *reply, bool timedOut);

    // URL text safe for a diagnostic line: no user-info, no query (some
    // device interfaces take the account as query parameters), no fragment.
    static QString loggableUrl(const QUrl &url);

    // Aborts the reply as soon as its body grows past maxBodyBytes: a device
    // that sends without end must not fill memory until the time-out. Qt
    // reads no further ahead than that either, so such a device is held back
    // by the connection until the abort closes it. A reply whose head says
    // its body comes compressed is aborted at once: no readable answer. For
    // replies whose body is read once they have finished.
    static void limitBody(QNetworkReply *reply, qint64 maxBodyBytes);
    // Whether limitBody aborted reply for its body: past the cap, or
    // compressed. Such a reply ends with OperationCanceledError like one
    // aborted for its time: this tells a device that answered too much, or
    // unreadably, from one that never did.
    static bool bodyTooLarge(const QNetworkReply *reply);

private:
    // Waits for reply within boundMs and the body cap and copies its
    // outcome; the reply stays the caller's.
    HttpResult awaitResult(QNetworkReply *reply, int boundMs);
    // The same for a reply that goes once its outcome is copied.
    HttpResult finish(QNetworkReply *reply);

    QNetworkAccessManager *m_manager = nullptr;
    bool m_ownsManager = false;
    RequestKind m_kind = RequestKind::Read;
    int m_timeoutMs = 0;
};
