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

} // namespace BoundedReply
