#include "net/BoundedReply.h"

#include "net/HttpExchange.h"

#include <QDebug>
#include <QAuthenticator>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <deque>

namespace BoundedReply {

namespace {

const char *const kTransfer = "boundedReplyTransfer";
const char *const kWatch = "boundedReplyUploadWatch";

// Watches one upload: while its body is being sent, what has left the
// program over the last stall window; once the last byte has gone, the
// time the answer takes. Qt may send the whole body again on the same
// reply (the device demanded the account, called its nonce stale, or
// closed the connection while the body went): its reports then start
// again from 0, and that pass is watched afresh from the challenge or its
// first report, since it is the one the device keeps. The passes are
// counted, so that a device that never takes one ends the upload.
class UploadWatch : public QObject
{
public:
    UploadWatch(QNetworkReply *reply, const TransferLimits &limits)
        : QObject(reply)
        , m_reply(reply)
        , m_limits(limits)
    {
        setObjectName(QLatin1String(kWatch));
        connect(reply, &QNetworkReply::uploadProgress, this, &UploadWatch::progressed);
        // Qt holds back a report that comes soon after the one before: a
        // pass sent again at once after the device's challenge, and then
        // standing still, would show no report at all. The challenge itself
        // marks that pass.
        if (QNetworkAccessManager *manager = reply->manager()) {
            connect(manager, &QNetworkAccessManager::authenticationRequired, this,
                    [this](QNetworkReply *challenged, QAuthenticator *) {
                        if (challenged == m_reply && !m_reply->isFinished())
                            beginPass();
                    });
        }
        connect(reply, &QNetworkReply::finished, this, [this] {
            m_judge.stop();
            m_answer.stop();
        });
        // Judged often enough that a stall ends soon after its window, and
        // never more often than needed.
        connect(&m_judge, &QTimer::timeout, this, &UploadWatch::judge);
        m_answer.setSingleShot(true);
        connect(&m_answer, &QTimer::timeout, this, &UploadWatch::answerOverdue);
        beginPass();
    }

    QDeadlineTimer answerDue() const { return m_answerDue; }

private:
    struct Report
    {
        qint64 atMs;
        qint64 sent;
    };

    // The body goes (again) from its start: the stall window starts now,
    // and no answer is due until its last byte has gone. False when that
    // pass is one too many and the upload has been aborted.
    bool beginPass()
    {
        m_answer.stop();
        if (++m_passes > m_limits.maxPasses) {
            qDebug() << "HTTP: upload sent" << m_limits.maxPasses << "times without an answer, given up with"
                     << HttpExchange::loggableUrl(m_reply->url());
            m_judge.stop();
            m_reply->abort();
            return false;
        }
        m_clock.start();
        m_reports.clear();
        m_reports.push_back({ 0, 0 });
        m_lastSent = 0;
        m_bodySent = false;
        m_answerDue = QDeadlineTimer(QDeadlineTimer::Forever);
        m_judge.start(qBound(50, m_limits.stallWindowMs / 20, 1000));
        return true;
    }

    void progressed(qint64 sent, qint64 total)
    {
        if (m_reply->isFinished())
            return;
        // A report going backwards starts a pass; so does a second report of
        // the whole body, from a pass that went in full between two reports
        // Qt let through (it holds back those that come close together).
        const bool wholeAgain = m_bodySent && total > 0 && sent >= total;
        if (sent < m_lastSent || wholeAgain) {
            qDebug() << "HTTP: upload sent again from the start to" << HttpExchange::loggableUrl(m_reply->url());
            if (!beginPass())
                return;
        }
        m_lastSent = sent;
        if (m_bodySent)
            return;
        if (total > 0 && sent >= total) {
            // From here the device works on what it received: only its
            // answer is waited for.
            m_bodySent = true;
            m_judge.stop();
            m_reports.clear();
            m_answer.start(m_limits.answerWithinMs);
            m_answerDue = QDeadlineTimer(m_limits.answerWithinMs);
            return;
        }
        m_reports.push_back({ m_clock.elapsed(), sent });
    }

    void judge()
    {
        if (m_reply->isFinished() || m_bodySent)
            return;
        const qint64 windowStart = m_clock.elapsed() - m_limits.stallWindowMs;
        if (windowStart < 0)
            return;
        // What had left by the window's start is the last report made by
        // then; older reports are no longer needed.
        while (m_reports.size() > 1 && m_reports[1].atMs <= windowStart)
            m_reports.pop_front();
        const qint64 left = m_reports.back().sent - m_reports.front().sent;
        if (left >= m_limits.stallMinBytes)
            return;
        qDebug() << "HTTP: upload stalled," << left << "bytes left in the last" << m_limits.stallWindowMs
                 << "ms with" << HttpExchange::loggableUrl(m_reply->url());
        m_judge.stop();
        m_reply->abort();
    }

    void answerOverdue()
    {
        if (m_reply->isFinished())
            return;
        qDebug() << "HTTP: no answer within" << m_limits.answerWithinMs << "ms after the last byte with"
                 << HttpExchange::loggableUrl(m_reply->url());
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    TransferLimits m_limits;
    QElapsedTimer m_clock;
    std::deque<Report> m_reports;
    QTimer m_judge;
    QTimer m_answer;
    qint64 m_lastSent = 0;
    bool m_bodySent = false;
    QDeadlineTimer m_answerDue{ QDeadlineTimer::Forever };
    int m_passes = 0;
};

} // namespace

void bound(QNetworkReply *reply, int timeoutMs, qint64 maxBodyBytes)
{
    if (!reply)
        return;
    HttpExchange::limitBody(reply, maxBodyBytes);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timeoutMs] {
        if (reply->isFinished())
            return;
        qDebug() << "HTTP: no reply within" << timeoutMs << "ms from" << HttpExchange::loggableUrl(reply->url());
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(timeoutMs);
}

void boundTransfer(QNetworkReply *reply, const TransferLimits &limits)
{
    if (!reply)
        return;
    HttpExchange::limitBody(reply, limits.maxBodyBytes);
    reply->setProperty(kTransfer, true);
    new UploadWatch(reply, limits);
}

bool isTransfer(const QNetworkReply *reply)
{
    return reply && reply->property(kTransfer).toBool();
}

QDeadlineTimer answerDue(const QNetworkReply *reply)
{
    if (!isTransfer(reply))
        return QDeadlineTimer(QDeadlineTimer::Forever);
    const auto *watch = static_cast<const UploadWatch *>(
        reply->findChild<QObject *>(QLatin1String(kWatch), Qt::FindDirectChildrenOnly));
    return watch ? watch->answerDue() : QDeadlineTimer(QDeadlineTimer::Forever);
}

void abortAll(QNetworkAccessManager *manager)
{
    const auto replies = manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (!reply->isFinished())
            reply->abort();
    }
}

} // namespace BoundedReply
