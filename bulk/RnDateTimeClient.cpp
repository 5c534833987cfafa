#include "bulk/RnDateTimeClient.h"

#include "net/DeviceUrl.h"

namespace {

// A date/time answer is a few lines; anything far larger is not one.
constexpr qint64 MaxAnswerBytes = 64 * 1024;

} // namespace

RnDateTimeClient::RnDateTimeClient(QNetworkAccessManager *manager, QObject *parent)
    : DigestRetryClient(manager, MaxAnswerBytes, parent)
{
    qRegisterMetaType<RnDateTimeClient::Outcome>();
    qRegisterMetaType<RnDateTime::ViewCells>();
    qRegisterMetaType<RnDateTime::Group>();
}

bool RnDateTimeClient::requestView(const QString &ip, const QString &port, RnDateTime::Group group)
{
    if (group == RnDateTime::Group::None)
        return false;
    return send(ip, port, RnDateTime::viewQuery(group), false);
}

bool RnDateTimeClient::requestApply(const QString &ip, const QString &port, const QString &applyQuery)
{
    return send(ip, port, applyQuery, true);
}

bool RnDateTimeClient::send(const QString &ip, const QString &port, const QString &query, bool isApply)
{
    return get(DeviceUrl::http(ip, port, RnDateTime::cgiPath(), query), ip, isApply);
}

void RnDateTimeClient::answered(const QString &ip, const QString &query, bool, Result result, const QString &body)
{
    // The query the camera answered names the group and the kind of request.
    const RnDateTime::Group group = RnDateTime::groupOfQuery(query);
    const bool isApply = RnDateTime::isApplyQuery(query);
    switch (result) {
    case Result::LoginFailed:
        if (isApply)
            emit applyAnswered(ip, group, Outcome::LoginFailed, false, QString());
        else
            emit viewAnswered(ip, group, Outcome::LoginFailed, RnDateTime::ViewCells());
        break;
    case Result::NoAnswer:
        if (isApply)
            emit applyAnswered(ip, group, Outcome::NoAnswer, false, QString());
        else
            emit viewAnswered(ip, group, Outcome::NoAnswer, RnDateTime::ViewCells());
        break;
    case Result::Answered:
        if (isApply)
            emit applyAnswered(ip, group, Outcome::Answered, RnDateTime::applyAnswerIsGood(body), body);
        else
            emit viewAnswered(ip, group, Outcome::Answered, RnDateTime::readViewAnswer(body));
        break;
    }
}
