#pragma once

#include "base/camInfo.h"

#include <QString>

// Which family a device record belongs to, and what each family can be asked
// to do. The scan's parsers write the family key (camInfo::type); everything
// above the scan reads it here, once, and decides on the value instead of on
// the text, so that adding a family or changing what one supports is done in
// this table and in the switches over Family, not in string compares spread
// over the dialogs.
namespace DeviceFamily {

enum class Family {
    Unknown, // a key this build does not know
    Qz,      // "QZ"
    Glint,   // "GLINT"
    Rn,      // "RN", other than the encoder-protocol devices
    RnEncoder, // "RN" with the encoder block in its MAC: the encoder-protocol devices
    Molt,    // "MOLT"
    Mini,    // "MINI"
    Iscsi,   // "iSCSI"
    Omv,     // "OMV"
    Etro,    // "ETRO"
    Hitron,  // "HITRON"
    Tvt,     // "TVT"
    Tonmind, // "TONMIND"
    Truen,   // "TRUEN"
    Ostrel,  // "OSTREL"
    Onvif,   // "ONVIF"
};

// What the program offers a family. Only the choices made by admitting or
// refusing a device are here; how a family is served (which dialog, which
// request) is a switch over Family where it is sent.
enum class Capability {
    NetworkSetup,   // a dialog or web page behind the row's "Settings" button
    PasswordChange, // bulk password assignment
    Codec,          // bulk codec assignment
    DateTime,       // bulk date and time assignment
    Firmware,       // firmware upgrade
    AddressAssignment, // bulk IP assignment (the static addresses)
    FactoryReset,   // the bulk IP dialog's factory reset
};

// The family of a key text and a MAC text. Keys are compared exactly
// (case-sensitive); an "RN" key with an encoder-protocol MAC
// (isEncoderProtocolMac) is an encoder-protocol device. This is the reading
// of the scan, the device details, bulk IP and password assignment and the
// firmware dialog.
Family of(const QString &key, const QString &mac);
Family of(const camInfo &info);

// Whether a MAC text marks the RN family's encoder-protocol devices: it holds
// the encoder block anywhere, in the case the scan writes it
// (MacAddress::holdsEncoderBlock). The encoder protocol's parser asks this of
// a reply before it has a family key: the mark is what makes it an RN one.
bool isEncoderProtocolMac(const QString &mac);

// The same with the encoder-protocol devices read by the beginning of the MAC
// text, upper-cased (MacAddress::beginsWithEncoderBlock): the reading of the
// network-setup dispatch and of the picture request. The two readings part
// only for an RN record whose MAC holds the block further in (another maker's
// address that happens to contain those bytes) or writes it in lower case;
// each place keeps the reading it has always had, so no device changes its
// dialog, its picture or its requests.
Family ofByMacStart(const camInfo &info);

// True for both kinds of RN record, for the places that treat every RN
// device alike (codec, date and time, serial numbers).
bool isRn(Family family);

// The encoder-protocol devices as the scan and the bulk dialogs tell them:
// of(info) == Family::RnEncoder. The block alone does not make one: a device
// of another family may carry it, and must not be sent the requests (and the
// default account) meant for those devices.
bool isEncoderProtocolDevice(const camInfo &info);

// TVT devices come in kinds (camInfo::tvtKind, from the TVT SDK's search).
// Kind 1 takes address, password, codec, date/time and firmware changes; the
// other kinds are listed and their setup dialog opens for the web page only.
// True for a TVT record of another kind.
bool isOtherTvtKind(const camInfo &info);

// Whether the family offers the capability, whatever the device.
bool supports(Family family, Capability capability);

// Whether this device is admitted to it: its family offers it and, for a TVT
// record, it is of kind 1 (the network setup opens for every kind).
bool admits(const camInfo &info, Capability capability);

// The two ways a device is turned away, for the dialogs that say them apart:
// refuses() when its family, a known one, does not offer the capability at
// all (a key this build does not know is not refused here: the dialog that
// lists it says "Not supported" when it comes to it); refusesKind() when the
// family offers it but the device's kind does not take it.
bool refuses(Family family, Capability capability);
bool refusesKind(const camInfo &info, Capability capability);

// The HITRON recorders of the QZ-TRK16E line (the model holds that text,
// case-sensitive): they serve no camera picture, and their row shows the
// line's logo in its place.
bool isTrk16eRecorder(const camInfo &info);

} // namespace DeviceFamily
