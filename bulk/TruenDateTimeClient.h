#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"
#include "protocol/TruenDateTime.h"

#include <QString>

// Reads and sets the date and time settings of a TRUEN camera through its
// parameter interface. Each call is one synchronous exchange (the Digest
// retry included), a read bounded by the HTTP time-out, a write by the
// command time-out. Widget-free: the results are the texts the date/time
// dialog shows.
namespace TruenDateTimeClient {

struct ReadResult
{
    bool answered = false;
    QString statusText; // "" when answered, else "Failed" or "Failed Login"
    TruenDateTime::Reading reading;
};
ReadResult read(const camInfo &device, const AppSettings::Account &account);

// The pattern of the camera's clock, or a text that holds "Failed".
QString readTimePattern(const camInfo &device, const AppSettings::Account &account);

// "Success", "Failed" or "Failed Login".
QString write(const camInfo &device, const AppSettings::Account &account, const TruenParamList &pairs);

} // namespace TruenDateTimeClient
