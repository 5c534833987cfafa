#pragma once

#include <QString>

// Device classes of the page's class selector. The page, the main window,
// the scan engine and the ONVIF search all use these numbers.
enum DeviceClass {
    ClassAll = 0,
    ClassQzCamera = 1,
    ClassMeridox = 2,
    ClassKestra = 3,
    ClassVidev = 4,
    ClassRereze = 5,
    ClassOnvif = 6,
};

// Which families a scan of each class looks for and lists. Everything that
// depends on the class reads this one table: the reply sockets the engine
// binds, the vendor-library passes it runs, the parsers' class filters, the
// ONVIF pass's choice and the main window's choice of passes.
//
// Families are named by their key as camInfo::type holds it ("QZ", "GLINT",
// "RN", "MOLT", "MINI", "iSCSI", "ETRO", "HITRON", "OMV", "TRUEN", "OSTREL",
// "TVT"), plus two for the ONVIF pass, which finds devices of any family:
//   "ONVIF"    every WS-Discovery reply, reported as it was read;
//   "TONMIND"  the WS-Discovery replies whose model is tagged "-mrdx" (the
//              MERIDOX line), asked over HTTP as TONMIND devices first.
// "OSTREL" stands for the family's own UDP reply; an OSTREL camera that
// answers WS-Discovery counts as "ONVIF" here.
namespace DeviceClasses {

// True when a scan of deviceClass lists a device of family. name is the
// device's name; a few families are split between classes by it.
bool keeps(int deviceClass, const QString &family, const QString &name = QString());

// True when a scan of deviceClass looks for family at all (binds its reply
// socket, runs its vendor pass), even when only some names are kept.
bool scans(int deviceClass, const QString &family);

// True when the class runs the probe rounds before the ONVIF pass; false
// when the ONVIF pass is the whole scan.
bool runsProbeRounds(int deviceClass);

// True when the class's ONVIF pass reports every reply (only-ONVIF).
bool onvifReportsEvery(int deviceClass);

} // namespace DeviceClasses
