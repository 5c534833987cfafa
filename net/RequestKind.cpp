/*
 * Maps a request's kind to one of two configured time-outs.
 */
#include "net/RequestKind.h"

#include "base/AppSettings.h"

int answerBoundMs(RequestKind kind)
{
    return kind == RequestKind::Change ? AppSettings::commandTimeoutMs() : AppSettings::httpTimeoutMs();
}
