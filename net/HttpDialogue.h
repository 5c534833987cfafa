#pragma once

#include "net/HttpExchange.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;

// One request of a device conversation.
struct HttpStep
{
    enum Method { Get, Post };

    Method method = Get;
    QNetworkRequest request;
    QByteArray body; // POST only
};

// A short conversation with one device (a plain request, perhaps a second
// one that depends on the first answer), written as a chain of steps so that
// many conversations can share one event loop instead of each blocking the
// scan in turn.
class HttpDialogue
{
public:
    virtual ~HttpDialogue() = default;

    // A step whose URL is empty or invalid is not sent; the conversation
    // then ends there (nextStep is not called for it).
    virtual HttpStep firstStep() = 0;

    // Called with the finished reply of the step just sent (still alive, so
    // that a Digest header can be built from it) and its copied outcome; a
    // reply that ran out of time arrives as TimeoutError. Returns true with
    // *next filled to send one more request, false when the conversation is
    // over.
    virtual bool nextStep(QNetworkReply *reply, const HttpResult &result, HttpStep *next) = 0;
};

// Runs conversations on one network access manager, at most maxConcurrent at
// a time, inside one local event loop (other events keep flowing), and
// returns when every one has ended. Each request is bounded by timeoutMs
// (the HTTP time-out setting when 0), so a dead device costs one time-out in
// its own slot, not one per device in a row, and by MaxBodyBytes (a longer
// answer ends as OperationCanceledError).
class HttpDialogueRunner
{
public:
    static constexpr int DefaultConcurrency = 16;
    // Nothing these conversations read comes near this; a device that keeps
    // sending past it is cut off instead of filling memory until the time-out.
    static constexpr qint64 MaxBodyBytes = 1024 * 1024;

    explicit HttpDialogueRunner(QNetworkAccessManager *manager, int maxConcurrent = DefaultConcurrency,
                                int timeoutMs = 0);

    int maxConcurrent() const { return m_maxConcurrent; }
    int timeoutMs() const { return m_timeoutMs; }

    // The dialogues stay owned by the caller and must outlive the call.
    void run(const QList<HttpDialogue *> &dialogues);

    // One conversation, same rules.
    void runOne(HttpDialogue *dialogue) { run({ dialogue }); }

private:
    QNetworkAccessManager *m_manager;
    int m_maxConcurrent;
    int m_timeoutMs;
};
