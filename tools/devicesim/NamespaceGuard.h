#pragma once

#include <QString>

// The simulator broadcasts as the site's devices; it may only do so inside a
// private network namespace. Returns true (with the reason) when this process
// is in the host's initial network namespace, or when that cannot be ruled
// out.
bool inInitialNetworkNamespace(QString *why);
