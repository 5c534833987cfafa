#pragma once

#include "net/DigestRetryClient.h"

#include <QString>

// Reads and sets the stream codecs of RN cameras over their video CGI. The
// requests are asynchronous; each answer is reported by a signal naming the
// row the request was sent for (the address unless the caller names one). A refused request is sent once more with
// a Digest header; a view is bounded by the HTTP time-out and an apply by
// the command time-out, so a silent camera ends as a failure instead of
// keeping its caller waiting. (A camera that takes a new codec restarts its
// encoder inside the request and may answer only when its own script limit
// of 10 s has run out, which still means the codec was stored.)
// Widget-free: the codec dialog shows what the signals say.
class RnCodecClient : public DigestRetryClient
{
    Q_OBJECT
public:
    enum class ViewOutcome {
        Loaded,      // profile and codecText name the cell to fill
        NoCodec,     // the answer lacks the codec keys: both cells empty
        LoginFailed, // refused twice
        NoAnswer,    // network error or silence: nothing was read
    };
    enum class ApplyOutcome {
        Success,
        Refused,     // the camera's own answer text is the status
        LoginFailed, // refused twice
        NoAnswer,    // network error or silence
    };

    // Requests go through manager, which the caller owns.
    explicit RnCodecClient(QNetworkAccessManager *manager, QObject *parent = nullptr);

    // Send the view of profile 0 or 1, or the apply of codecIndex (the
    // dialog's choice, 0 = H.264) to profile. False, with nothing sent, when
    // ip or port cannot go into a URL. row names the answer's row (ip when
    // empty).
    bool requestView(const QString &ip, const QString &port, int profile, const QString &row = QString());
    bool requestApply(const QString &ip, const QString &port, int profile, int codecIndex,
                      const QString &row = QString());

signals:
    // profile: the profile the answer names (the one asked for when it names
    // none); askedProfile: the one the request asked for.
    void viewAnswered(const QString &row, RnCodecClient::ViewOutcome outcome, int profile, const QString &codecText,
                      int askedProfile);
    void applyAnswered(const QString &row, RnCodecClient::ApplyOutcome outcome, const QString &answerText);

private:
    bool send(const QString &ip, const QString &port, const QString &query, bool isApply, const QString &row);
    void answered(const QString &row, const QString &query, bool isApply, Result result,
                  const QString &body) override;
};

Q_DECLARE_METATYPE(RnCodecClient::ViewOutcome)
Q_DECLARE_METATYPE(RnCodecClient::ApplyOutcome)
