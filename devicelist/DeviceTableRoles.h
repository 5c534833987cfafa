#pragma once

#include <Qt>

// Item data roles shared by every table that lists devices: the page's table
// and the tables of the bulk and firmware dialogs. The numbers are fixed so
// that code reading one table's cells can rely on them.
enum DeviceTableRole {
    RoleFamilyKey = Qt::UserRole + 1, // camInfo.type
    RoleMac = Qt::UserRole + 3,       // camInfo.mac exactly as the device table keys it
    RoleIp = Qt::UserRole + 4,        // camInfo.ip
    RoleFwKey = Qt::UserRole + 5,
    RoleWebPort = Qt::UserRole + 6,
};
