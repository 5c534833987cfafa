/*
 * Keeps a row's MAC and a run number as dynamic properties on the network reply itself. The
 * readers fetch them under the same two names, and a null reply reads as untagged. The run search
 * goes through the managers' child replies comparing that number.
 */
#include "net/ReplyTag.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVariant>

namespace ReplyTag {

namespace {
const char *const RowMacProperty = "vextraRowMac";
const char *const RunProperty = "vextraRun";
} // namespace

void tagRow(QNetworkReply *reply, const QString &mac, int run)
{
    reply->setProperty(RowMacProperty, mac);
    reply->setProperty(RunProperty, run);
}

QString rowOf(const QNetworkReply *reply)
{
    return reply ? reply->property(RowMacProperty).toString() : QString();
}

int runOf(const QNetworkReply *reply)
{
    bool ok = false;
    const int run = reply ? reply->property(RunProperty).toInt(&ok) : 0;
    // ok stays false for a null or untagged reply, which keeps run 0 distinct from no tag.
    return ok ? run : -1;
}

QList<const QNetworkReply *> unfinished(int run, std::initializer_list<const QNetworkAccessManager *> managers)
{
    QList<const QNetworkReply *> found;
    for (const QNetworkAccessManager *manager : managers) {
        // Qt makes a reply a child of its manager; one given another parent is missed.
        const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
        for (const QNetworkReply *reply : replies) {
            if (!reply->isFinished() && runOf(reply) == run)
                found << reply;
        }
    }
    return found;
}

bool runHasRequests(int run, std::initializer_list<const QNetworkAccessManager *> managers)
{
    return !unfinished(run, managers).isEmpty();
}

} // namespace ReplyTag
