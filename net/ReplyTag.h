#pragma once

#include <QList>
#include <QString>

#include <initializer_list>

class QNetworkAccessManager;
class QNetworkReply;

// Which row, and which run, a reply belongs to. Its MAC and the run's number
// ride on the reply itself: cameras at factory defaults share one address, so
// the reply's host cannot tell them apart, and a run's answers may come after
// a later run has begun.
namespace ReplyTag {

void tagRow(QNetworkReply *reply, const QString &mac, int run);
// The MAC the reply was tagged with; empty when it carries none.
QString rowOf(const QNetworkReply *reply);
// The run the reply was tagged with; -1 when it carries none.
int runOf(const QNetworkReply *reply);

// The replies of the managers tagged with run that have not finished yet: a
// run lasts until every request it sent has its answer.
QList<const QNetworkReply *> unfinished(int run, std::initializer_list<const QNetworkAccessManager *> managers);
bool runHasRequests(int run, std::initializer_list<const QNetworkAccessManager *> managers);

} // namespace ReplyTag
