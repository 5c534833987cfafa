#include "net/HttpExchange.h"

#include "net/DigestAuth.h"
#include "base/AppSettings.h"

#include <QDebug>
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

HttpExchange::HttpExchange()
    : m_manager(new QNetworkAccessManager)
    , m_ownsManager(true)
    , m_timeoutMs(AppSettings::httpTimeoutMs())
{
}

HttpExchange::HttpExchange(QNetworkAccessManager *manager)
    : m_manager(manager)
    , m_timeoutMs(AppSettings::httpTimeoutMs())
{
    if (!m_manager) {
        m_manager = new QNetworkAccessManager;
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
    m_timeoutMs = ms > 0 ? ms : AppSettings::httpTimeoutMs();
}

bool HttpExchange::waitForReply(QNetworkReply *reply, int timeoutMs)
{
    if (!reply)
        return false;
    if (reply->isFinished())
        return true;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs > 0 ? timeoutMs : AppSettings::httpTimeoutMs());
    loop.exec();

    if (reply->isFinished())
        return true;
    qDebug() << "HTTP: no reply within" << timer.interval() << "ms from" << loggableUrl(reply->url());
    reply->abort();
    return false;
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

HttpResult HttpExchange::finish(QNetworkReply *reply)
{
    std::unique_ptr<QNetworkReply> owner(reply);
    const bool finished = waitForReply(reply, m_timeoutMs);
    return resultOf(reply, !finished);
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
    const bool finished = waitForReply(first.get(), m_timeoutMs);
    result.first = resultOf(first.get(), !finished);
    if (!finished || !result.first.authenticationRequired())
        return result;

    const QNetworkRequest retry = digestRetryRequest(request, first.get(), { user, password });
    first.reset();

    result.retried = true;
    result.second = get(retry);
    return result;
}

void HttpExchange::limitBody(QNetworkReply *reply, qint64 maxBodyBytes)
{
    if (!reply)
        return;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBodyBytes](qint64 received, qint64) {
        if (received <= maxBodyBytes || reply->isFinished())
            return;
        qDebug() << "HTTP: reply body larger than" << maxBodyBytes << "bytes from" << loggableUrl(reply->url());
        reply->abort();
    });
}

