#include "bulk/RnCodecClient.h"

#include "net/DeviceUrl.h"
#include "protocol/RnCodec.h"

namespace {

// A codec answer is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxAnswerBytes = 64 * 1024;

// A camera that takes a new codec restarts its encoder inside the request and
// answers only when its own script limit of 10 s has run out ("maximum
// execution time of 10 seconds exceeded", which means the codec was stored).
// The apply's answer may therefore take that long plus the time any answer
// is allowed; bounding it by the HTTP time-out alone would call every camera
// that took the codec a failure.
constexpr int CameraApplyLimitMs = 10 * 1000;

} // namespace

RnCodecClient::RnCodecClient(QNetworkAccessManager *manager, QObject *parent)
    : DigestRetryClient(manager, MaxAnswerBytes, parent)
{
    qRegisterMetaType<RnCodecClient::ViewOutcome>();
    qRegisterMetaType<RnCodecClient::ApplyOutcome>();
}

int RnCodecClient::answerBoundMs(bool isApply) const
{
    return isApply ? CameraApplyLimitMs + timeoutMs() : timeoutMs();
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
    if (isApply) {
        if (RnCodec::applyAnswerIsGood(body))
            emit applyAnswered(row, ApplyOutcome::Success, body);
        else
            emit applyAnswered(row, ApplyOutcome::Refused, body);
        return;
    }
    const RnCodec::ViewAnswer view = RnCodec::readViewAnswer(body);
    if (view.valid)
        emit viewAnswered(row, ViewOutcome::Loaded, view.profile, view.codecText, askedProfile);
    else
        emit viewAnswered(row, ViewOutcome::NoCodec, askedProfile, QString(), askedProfile);
}
