#pragma once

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

// For an upload that may rightly take long (a firmware image of many
// megabytes to a slow device). While the body is being sent the reply is
// aborted when no byte has gone out for idleTimeoutMs, however long the
// whole transfer takes. Once the last byte has gone, nothing moves until the
// device answers, and a device that writes its flash before answering takes
// far longer than the idle time: the answer is then waited for up to the
// deadline. The deadline, deadlineMs from now, bounds the whole exchange
// whatever moves (a device that reads, or answers, a byte every few seconds
// ends there too). The reply is also aborted as soon as its body grows past
// maxBodyBytes.
void boundTransfer(QNetworkReply *reply, int idleTimeoutMs, int deadlineMs, qint64 maxBodyBytes);

// Aborts every reply of manager that is still running (its window closes):
// each finishes at once with OperationCanceledError, through the manager's
// finished signal as well.
void abortAll(QNetworkAccessManager *manager);

} // namespace BoundedReply
