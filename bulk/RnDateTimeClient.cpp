/*
 * Sends date and time queries to RN cameras and reports the answers as signals. requestView()
 * builds its query from a group, while requestApply() takes one already built; both go through
 * send() to the base class, which later calls answered(). Nothing is kept here between the two
 * ends: the group and the kind of request are read back from the query text.
 */
#include "bulk/RnDateTimeClient.h"

#include "net/DeviceUrl.h"

namespace {

// A date/time answer is a few lines; anything far larger is not one.
constexpr qint64 MaxAnswerBytes = 64 * 1024;

} // namespace

RnDateTimeClient::RnDateTimeClient(QNetworkAccessManager *manager, QObject *parent)
    : DigestRetryClient(manager, MaxAnswerBytes, parent)
{
    // Signal arguments of these types need registration to cross a queued connection.
    qRegisterMetaType<RnDateTimeClient::Outcome>();
    qRegisterMetaType<RnDateTime::ViewCells>();
    qRegisterMetaType<RnDateTime::Group>();
}

bool RnDateTimeClient::requestView(const QString &ip, const QString &port, RnDateTime::Group group,
                                   const QString &row)
{
    // None names no settings to read, so it is turned away before anything is sent.
    if (group == RnDateTime::Group::None)
        return false;
    return send(ip, port, RnDateTime::viewQuery(group), false, row);
}

bool RnDateTimeClient::requestApply(const QString &ip, const QString &port, const QString &applyQuery,
                                    const QString &row)
{
    return send(ip, port, applyQuery, true, row);
}

bool RnDateTimeClient::send(const QString &ip, const QString &port, const QString &query, bool isApply,
                            const QString &row)
{
    return get(DeviceUrl::http(ip, port, RnDateTime::cgiPath(), query), ip, row.isEmpty() ? ip : row, isApply);
}

void RnDateTimeClient::answered(const QString &row, const QString &query, bool, Result result, const QString &body)
{
    // The query the camera answered names the group and the kind of request.
    const RnDateTime::Group group = RnDateTime::groupOfQuery(query);
    const bool isApply = RnDateTime::isApplyQuery(query);
    switch (result) {
    case Result::LoginFailed:
        if (isApply)
            emit applyAnswered(row, group, Outcome::LoginFailed, false, QString());
        else
            emit viewAnswered(row, group, Outcome::LoginFailed, RnDateTime::ViewCells());
        break;
    case Result::NoAnswer:
        if (isApply)
            emit applyAnswered(row, group, Outcome::NoAnswer, false, QString());
        else
            emit viewAnswered(row, group, Outcome::NoAnswer, RnDateTime::ViewCells());
        break;
    // Answered only means that a reply came: for an apply, applyAnswerIsGood() decides success,
    // and a view's cells may still name another group.
    case Result::Answered:
        if (isApply)
            emit applyAnswered(row, group, Outcome::Answered, RnDateTime::applyAnswerIsGood(body), body);
        else
            emit viewAnswered(row, group, Outcome::Answered, RnDateTime::readViewAnswer(body));
        break;
    }
}
