#pragma once

// The page's table of devices as a test hands it over.

#include "base/camInfo.h"

#include <QList>

// Keyed by MAC, as the page keeps it.
inline DeviceTable tableOf(const QList<camInfo> &devices)
{
    DeviceTable table;
    for (const camInfo &device : devices)
        table.insert(device.mac, device);
    return table;
}
