#include "net/ExchangeAbort.h"

#include <QList>
#include <QNetworkReply>
#include <QPointer>

namespace {

// The replies the exchanges wait on, innermost last: synchronous exchanges
// nest, so the list is a stack.
QList<QPointer<QNetworkReply>> &waiting()
{
    static QList<QPointer<QNetworkReply>> replies;
    return replies;
}

QList<const ExchangeAbort *> &aborts()
{
    static QList<const ExchangeAbort *> all;
    return all;
}

} // namespace

ExchangeAbort::ExchangeAbort()
    : m_floor(waiting().size())
{
    aborts().append(this);
}

ExchangeAbort::~ExchangeAbort()
{
    aborts().removeOne(this);
}

void ExchangeAbort::abort()
{
    m_aborted = true;
    // Innermost first; an abort finishes its reply at once, which ends that
    // exchange's wait once control is back in its loop.
    const QList<QPointer<QNetworkReply>> inFlight = waiting().mid(m_floor);
    for (int i = inFlight.size() - 1; i >= 0; --i) {
        if (inFlight.at(i) && !inFlight.at(i)->isFinished())
            inFlight.at(i)->abort();
    }
}

ExchangeAbort::Waiting::Waiting(QNetworkReply *reply)
{
    const int depth = waiting().size();
    waiting().append(reply);
    for (const ExchangeAbort *abort : qAsConst(aborts())) {
        if (abort->m_aborted && abort->m_floor <= depth) {
            if (!reply->isFinished())
                reply->abort();
            break;
        }
    }
}

ExchangeAbort::Waiting::~Waiting()
{
    waiting().removeLast();
}
