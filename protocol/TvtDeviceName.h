#pragma once

#include <QString>

// The name a TVT device is listed under. A logged-in device that reports the
// factory's own words as its name is listed under a placeholder until it
// names itself; the codec and date/time dialogs, which log in again, put the
// reported name in a row that still shows the placeholder.
namespace TvtDeviceName {

// "Corvane".
QString placeholder();

// Whether a reported name is the factory's words, "device name" or "name" in
// any mix of cases.
bool isFactoryName(const QString &reportedName);

// Whether a row's name still stands in for the device's own: lower-cased, it
// holds the placeholder lower-cased.
bool isPlaceholder(const QString &shownName);

} // namespace TvtDeviceName
