#pragma once

#include "net/DigestRetryClient.h"
#include "protocol/RnDateTime.h"

#include <QString>

// Reads and sets the date and time settings of RN cameras over their system
// CGI. The requests are asynchronous; each answer is reported by a signal
// naming the row the request was sent for (the address unless the caller
// names one). A refused request is sent once
// more with a Digest header; a view is bounded by the HTTP time-out and an
// apply by the command time-out (a camera sets its clock or zone before it
// answers), so a silent camera ends as a failure instead of keeping an apply
// open.
// Widget-free: the date/time dialog shows what the signals say.
class RnDateTimeClient : public DigestRetryClient
{
    Q_OBJECT
public:
    enum class Outcome {
        Answered,    // view: the cells say; apply: the answer text decides
        LoginFailed, // refused twice
        NoAnswer,    // network error or silence
    };

    // Requests go through manager, which the caller owns.
    explicit RnDateTimeClient(QNetworkAccessManager *manager, QObject *parent = nullptr);

    // Sends a view of group, or an apply query (RnDateTime's builders).
    // False, with nothing sent, when ip or port cannot go into a URL.
    // row names the answer's row (ip when empty).
    bool requestView(const QString &ip, const QString &port, RnDateTime::Group group,
                     const QString &row = QString());
    bool requestApply(const QString &ip, const QString &port, const QString &applyQuery,
                      const QString &row = QString());

signals:
    // group: the group of the request that was answered.
    void viewAnswered(const QString &row, RnDateTime::Group group, RnDateTimeClient::Outcome outcome,
                      const RnDateTime::ViewCells &cells);
    // Answered: success says whether the camera took the setting, body is
    // its answer as it was sent.
    void applyAnswered(const QString &row, RnDateTime::Group group, RnDateTimeClient::Outcome outcome, bool success,
                       const QString &body);

private:
    bool send(const QString &ip, const QString &port, const QString &query, bool isApply, const QString &row);
    void answered(const QString &row, const QString &query, bool isApply, Result result,
                  const QString &body) override;
};

Q_DECLARE_METATYPE(RnDateTimeClient::Outcome)
Q_DECLARE_METATYPE(RnDateTime::ViewCells)
Q_DECLARE_METATYPE(RnDateTime::Group)
