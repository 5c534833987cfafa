#pragma once

// Device classes of the page's class selector. A scan runs for one class,
// and each family's parser keeps or drops its records by it.
enum DeviceClass {
    ClassAll = 0,
    ClassQzCamera = 1,
    ClassMeridox = 2,
    ClassKestra = 3,
    ClassVidev = 4,
    ClassRereze = 5,
    ClassOnvif = 6,
};
