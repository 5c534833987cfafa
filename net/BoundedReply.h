#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

class QNetworkAccessManager;
class QNetworkReply;

// Limits for a reply that is handled asynchronously in a slot, where nothing
// else would ever stop it: a device that accepts the connection and never
// answers, or one that sends without end.
namespace BoundedReply {

// Aborts reply when it has not finished within timeoutMs (the abort finishes
// it with OperationCanceledError) or as soon as its body grows past
// maxBodyBytes (the same error; HttpExchange::bodyTooLarge tells that abort
// from the time-out's: the device did answer).
void bound(QNetworkReply *reply, int timeoutMs, qint64 maxBodyBytes);

// How long an upload (a firmware image of many megabytes to a camera that
// writes its flash as the image arrives) may take.
struct TransferLimits
{
    // While the body is being sent, the reply is aborted as stalled when
    // fewer than stallMinBytes have left the program over the last
    // stallWindowMs. Qt reports what has left only when the socket buffers
    // between have drained by a large part, and on a fast link they hold
    // megabytes: a steady slow flow shows as bursts seconds apart, so the
    // window must be far longer than such a gap. An upload that keeps
    // flowing is never cut off for its length.
    int stallWindowMs = 60000;
    qint64 stallMinBytes = 64 * 1024;
    // Once the last byte has left, the device's answer is waited for this
    // long (a device may write its flash before it answers; a dripping
    // answer ends here too).
    int answerWithinMs = 300000;
    // The reply is aborted as soon as its body grows past this.
    qint64 maxBodyBytes = 1024 * 1024;
    // How often the body may go on one reply. Qt sends it again by itself
    // when the device asks for the account, calls its nonce stale, or
    // closes the connection while the body goes; a healthy exchange needs
    // a few passes, and a device that calls every nonce stale would have
    // the image sent for ever. A pass beyond this aborts the reply.
    int maxPasses = 4;
};

// Bounds an upload by limits. The abort finishes the reply with
// OperationCanceledError, as with bound().
void boundTransfer(QNetworkReply *reply, const TransferLimits &limits);

// Whether reply is bounded by boundTransfer: it carries a body that may
// rightly take long (an image), not a short request.
bool isTransfer(const QNetworkReply *reply);

// When the answer to an upload bounded by boundTransfer is due: never
// while a pass of its body is being sent, then answerWithinMs after the
// last byte of the last pass. Forever for any other reply.
QDeadlineTimer answerDue(const QNetworkReply *reply);

// Aborts every reply of manager that is still running (its window closes):
// each finishes at once with OperationCanceledError, through the manager's
// finished signal as well.
void abortAll(QNetworkAccessManager *manager);

} // namespace BoundedReply
