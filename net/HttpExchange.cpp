#include "net/HttpExchange.h"

#include "net/DeviceNetworkManager.h"
#include "net/DigestAuth.h"
#include "net/ExchangeAbort.h"
#include "base/AppSettings.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QTimer>

#include <memory>

namespace {

QNetworkRequest requestWithHeaders(const QUrl &url, const RawHeaderList &headers)
{
    QNetworkRequest request(url);
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    return request;
}

enum class WaitEnd { Finished, TimedOut, TooLarge, Encoded };

// Set on a reply that limitBody aborted for its body: its size, or its
// encoding.
const char *const TooLargeProperty = "vextraBodyTooLarge";

// Waits in a local event loop until reply finishes, at most timeoutMs in all,
// and stops waiting as soon as its body passes maxBodyBytes (0: no cap here)
// or its head says the body comes compressed.
// The deadline is checked on every piece of the body as well as by the
// timer: a device that floods the reply keeps the event loop so busy that
// the timer's turn can come seconds late. A reply that did not finish is
// aborted. The caller reads nothing from the reply before this returns.
WaitEnd waitWithin(QNetworkReply *reply, int timeoutMs, qint64 maxBodyBytes)
{
    // A window closed meanwhile ends the wait (see net/ExchangeAbort.h).
    const ExchangeAbort::Waiting inFlight(reply);
    const auto overCap = [maxBodyBytes](qint64 bytes) { return maxBodyBytes > 0 && bytes > maxBodyBytes; };
    // Qt reads no further ahead than this: a device that sends without end
    // is held back by the connection itself instead of flooding the
    // program's threads with a body that is thrown away anyway.
    if (maxBodyBytes > 0)
        reply->setReadBufferSize(maxBodyBytes + 1);
    WaitEnd end = WaitEnd::Finished;
    QElapsedTimer clock;
    clock.start();
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            end = WaitEnd::TimedOut;
            loop.quit();
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
            if (!DeviceNetworkManager::bodyEncoded(reply))
                return;
            end = WaitEnd::Encoded;
            loop.quit();
        });
        // readyRead, not downloadProgress: Qt holds progress signals back
        // for a while after each one, and once the read buffer is full no
        // further piece would come to deliver the one that crossed the cap.
        // Nothing reads the reply before it ends, so what is available is
        // all that came.
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            if (overCap(reply->bytesAvailable()))
                end = WaitEnd::TooLarge;
            else if (clock.hasExpired(timeoutMs))
                end = WaitEnd::TimedOut;
            else
                return;
            loop.quit();
        });
        timer.start(timeoutMs);
        loop.exec();
    }
    // The whole body may have come before the wait began, or in the piece
    // that finished the reply.
    if (end == WaitEnd::Finished && DeviceNetworkManager::bodyEncoded(reply))
        end = WaitEnd::Encoded;
    if (end != WaitEnd::TooLarge && end != WaitEnd::Encoded && overCap(reply->bytesAvailable()))
        end = WaitEnd::TooLarge;
    if (end == WaitEnd::TimedOut && reply->isFinished())
        end = WaitEnd::Finished;

    if (end == WaitEnd::TimedOut)
        qDebug() << "HTTP: no reply within" << timeoutMs << "ms from" << HttpExchange::loggableUrl(reply->url());
    else if (end == WaitEnd::TooLarge)
        qDebug() << "HTTP: reply body larger than" << maxBodyBytes << "bytes from"
                 << HttpExchange::loggableUrl(reply->url());
    else if (end == WaitEnd::Encoded)
        qDebug() << "HTTP: reply body compressed, unasked, from" << HttpExchange::loggableUrl(reply->url());
    if (end != WaitEnd::Finished && !reply->isFinished())
        reply->abort();
    return end;
}

} // namespace

QByteArray HttpResult::rawHeader(const QByteArray &name) const
{
    for (const auto &header : rawHeaders) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

QString HttpResult::errorName() const
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QString::number(int(error));
}

HttpExchange::HttpExchange(RequestKind kind)
    : m_manager(new DeviceNetworkManager)
    , m_ownsManager(true)
    , m_kind(kind)
    , m_timeoutMs(answerBoundMs(kind))
{
}

HttpExchange::HttpExchange(QNetworkAccessManager *manager, RequestKind kind)
    : m_manager(manager)
    , m_kind(kind)
    , m_timeoutMs(answerBoundMs(kind))
{
    if (!m_manager) {
        m_manager = new DeviceNetworkManager;
        m_ownsManager = true;
    }
}

HttpExchange::~HttpExchange()
{
    if (m_ownsManager)
        delete m_manager;
}

void HttpExchange::setTimeoutMs(int ms)
{
    m_timeoutMs = ms > 0 ? ms : answerBoundMs(m_kind);
}

bool HttpExchange::waitForReply(QNetworkReply *reply, int timeoutMs)
{
    if (!reply)
        return false;
    return waitWithin(reply, timeoutMs > 0 ? timeoutMs : AppSettings::httpTimeoutMs(), 0) == WaitEnd::Finished;
}

HttpResult HttpExchange::resultOf(QNetworkReply *reply, bool timedOut)
{
    HttpResult result;
    if (!reply)
        return result;
    result.timedOut = timedOut;
    result.error = timedOut ? QNetworkReply::TimeoutError : reply->error();
    result.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) // an aborted reply is closed
        result.body = reply->readAll();
    result.rawHeaders = reply->rawHeaderPairs();
    result.url = reply->url();
    return result;
}

QString HttpExchange::loggableUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

HttpResult HttpExchange::awaitResult(QNetworkReply *reply, int boundMs)
{
    const WaitEnd end = waitWithin(reply, boundMs, MaxBodyBytes);
    HttpResult result = resultOf(reply, end == WaitEnd::TimedOut);
    if (end == WaitEnd::TooLarge) {
        // A cut body is no answer: whatever its first part says must not
        // count as the device's word.
        result.tooLarge = true;
        result.error = QNetworkReply::ProtocolFailure;
        result.body.clear();
    } else if (end == WaitEnd::Encoded) {
        // Nothing inflates it, and its bytes as they came are no text.
        result.error = QNetworkReply::ProtocolFailure;
        result.body.clear();
    }
    return result;
}

HttpResult HttpExchange::finish(QNetworkReply *reply)
{
    std::unique_ptr<QNetworkReply> owner(reply);
    return awaitResult(reply, m_timeoutMs);
}

HttpResult HttpExchange::get(const QNetworkRequest &request)
{
    return finish(m_manager->get(request));
}

HttpResult HttpExchange::get(const QUrl &url, const RawHeaderList &headers)
{
    return get(requestWithHeaders(url, headers));
}

HttpResult HttpExchange::post(const QNetworkRequest &request, const QByteArray &body)
{
    return finish(m_manager->post(request, body));
}

HttpResult HttpExchange::post(const QUrl &url, const QByteArray &body, const RawHeaderList &headers)
{
    return post(requestWithHeaders(url, headers), body);
}

DigestRetryResult HttpExchange::getWithDigestRetry(const QNetworkRequest &request, const QString &user,
                                                   const QString &password)
{
    DigestRetryResult result;
    std::unique_ptr<QNetworkReply> first(m_manager->get(request));
    // The device answers the first request with its challenge at once, as
    // it would a read; only the retry carries what it is to change.
    result.first = awaitResult(first.get(), answerBoundMs(RequestKind::Read));
    if (!result.first.authenticationRequired())
        return result;

    const QNetworkRequest retry = digestRetryRequest(request, first.get(), { user, password });
    first.reset();

    result.retried = true;
    result.second = get(retry);
    return result;
}

bool HttpExchange::bodyTooLarge(const QNetworkReply *reply)
{
    return reply && reply->property(TooLargeProperty).toBool();
}

void HttpExchange::limitBody(QNetworkReply *reply, qint64 maxBodyBytes)
{
    if (!reply)
        return;
    // Without a read buffer limit Qt keeps reading a body without end even
    // after the abort, for as long as the device sends.
    reply->setReadBufferSize(maxBodyBytes + 1);
    const auto cutOff = [reply, maxBodyBytes](qint64 received) {
        if (received <= maxBodyBytes || reply->isFinished())
            return;
        qDebug() << "HTTP: reply body larger than" << maxBodyBytes << "bytes from" << loggableUrl(reply->url());
        reply->setProperty(TooLargeProperty, true);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [cutOff](qint64 received, qint64) { cutOff(received); });
    // Seen in the head, before any of the body is taken for an answer.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (reply->isFinished() || !DeviceNetworkManager::bodyEncoded(reply))
            return;
        qDebug() << "HTTP: reply body compressed, unasked, from" << loggableUrl(reply->url());
        reply->setProperty(TooLargeProperty, true);
        reply->abort();
    });
    // Qt holds progress signals back for a while after each one; once the
    // read buffer is full no further piece would come to deliver the one
    // that crossed the limit, so every piece is looked at as it comes.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, cutOff] { cutOff(reply->bytesAvailable()); });
}
