/*
 * Turns codec requests for RN cameras into HTTP gets and their answers into signals. The two
 * request methods check the profile and build the query, send() adds the URL and the row name, and
 * the base class calls answered() with the result. The isApply flag travels with the request and
 * decides which of the two signals is emitted.
 */
#include "bulk/RnCodecClient.h"

#include "net/DeviceUrl.h"
#include "protocol/RnCodec.h"

namespace {

// A codec answer is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxAnswerBytes = 64 * 1024;

} // namespace

RnCodecClient::RnCodecClient(QNetworkAccessManager *manager, QObject *parent)
    : DigestRetryClient(manager, MaxAnswerBytes, parent)
{
    // Registered so that the outcomes can pass through queued signal connections.
    qRegisterMetaType<RnCodecClient::ViewOutcome>();
    qRegisterMetaType<RnCodecClient::ApplyOutcome>();
}

bool RnCodecClient::requestView(const QString &ip, const QString &port, int profile, const QString &row)
{
    if (profile != 0 && profile != 1)
        return false;
    return send(ip, port, RnCodec::viewQuery(profile), false, row);
}

bool RnCodecClient::requestApply(const QString &ip, const QString &port, int profile, int codecIndex,
                                 const QString &row)
{
    if (profile != 0 && profile != 1)
        return false;
    return send(ip, port, RnCodec::applyQuery(profile, RnCodec::codecNumberForChoice(codecIndex)), true, row);
}

bool RnCodecClient::send(const QString &ip, const QString &port, const QString &query, bool isApply,
                         const QString &row)
{
    return get(DeviceUrl::http(ip, port, RnCodec::cgiPath(), query), ip, row.isEmpty() ? ip : row, isApply);
}

void RnCodecClient::answered(const QString &row, const QString &query, bool isApply, Result result,
                             const QString &body)
{
    // A two-way test is enough because requestView() and requestApply() let only profiles 0 and 1
    // through.
    const int askedProfile = query.contains(QLatin1String("profile_no=0")) ? 0 : 1;
    switch (result) {
    case Result::LoginFailed:
        if (isApply)
            emit applyAnswered(row, ApplyOutcome::LoginFailed, QString());
        else
            emit viewAnswered(row, ViewOutcome::LoginFailed, askedProfile, QString(), askedProfile);
        return;
    case Result::NoAnswer:
        if (isApply)
            emit applyAnswered(row, ApplyOutcome::NoAnswer, QString());
        else
            emit viewAnswered(row, ViewOutcome::NoAnswer, askedProfile, QString(), askedProfile);
        return;
    case Result::Answered:
        break;
    }
    // Only answered requests get this far. An apply passes the body on in both outcomes, since a
    // refusal is shown in the camera's own words.
    if (isApply) {
        if (RnCodec::applyAnswerIsGood(body))
            emit applyAnswered(row, ApplyOutcome::Success, body);
        else
            emit applyAnswered(row, ApplyOutcome::Refused, body);
        return;
    }
    // The profile in the answer may differ from the one asked for, so both are reported.
    const RnCodec::ViewAnswer view = RnCodec::readViewAnswer(body);
    if (view.valid)
        emit viewAnswered(row, ViewOutcome::Loaded, view.profile, view.codecText, askedProfile);
    else
        emit viewAnswered(row, ViewOutcome::NoCodec, askedProfile, QString(), askedProfile);
}
