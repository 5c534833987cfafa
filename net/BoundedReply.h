#pragma once

#include <QtGlobal>

class QNetworkReply;

// Limits for a reply that is handled asynchronously in a slot, where nothing
// else would ever stop it: a device that accepts the connection and never
// answers, or one that sends without end.
namespace BoundedReply {

// Aborts reply when it has not finished within timeoutMs (the abort finishes
// it with OperationCanceledError) or as soon as its body grows past maxBodyBytes.
void bound(QNetworkReply *reply, int timeoutMs, qint64 maxBodyBytes);

// For a transfer that may rightly take long (a firmware image of many
// megabytes to a slow device): aborts reply when no byte has gone out or
// come in for idleTimeoutMs, however long the whole transfer takes, or as
// soon as its body grows past maxBodyBytes. The wait restarts with every
// upload or download progress.
void boundTransfer(QNetworkReply *reply, int idleTimeoutMs, qint64 maxBodyBytes);

} // namespace BoundedReply
