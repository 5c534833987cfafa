#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The address range of the bulk address dialog: the check of the four
// fields against the table and the neighbour list, and the addresses handed
// out. Free of widgets so that every rule can be tested on its own.
//
// Octets typed with leading zeros ("192.168.000.100") are taken as the
// numbers they spell: every comparison, every allotted address and every
// value sent uses the plain form ("192.168.0.100"). A program that reads a
// leading zero as octal must never be handed one, and "000" and "0" are the
// same network.
namespace AddressRange {

struct Fields
{
    QString start;
    QString end;
    QString netmask;
    QString gateway;
};

struct Verdict
{
    bool refused = false;
    // The warning as the dialog shows it, rich text: the heading paragraph
    // and one paragraph per fault, in the order the checks run, the typed
    // texts escaped.
    QString message;
    QStringList faultLines;
    // Allotted addresses, one per row in table order (only when not refused).
    QStringList addresses;
    // The netmask and gateway in their plain form (only when not refused).
    QString netmask;
    QString gateway;
};

// The pattern every field must match: four dot-separated numbers 0 to 255,
// leading zeros allowed.
bool matchesPattern(const QString &text);

// Checks the fields for rowCount devices against the neighbour addresses
// (whole addresses; 10.0.0.10 does not collide with 10.0.0.105). Faults, in
// order: each field that fails the pattern; start and end in different
// networks (first three octets); a range whose size differs from rowCount;
// every address of the range that a neighbour already uses.
Verdict check(const Fields &fields, int rowCount, const QSet<QString> &neighbourAddresses);

// count addresses from start: its first three octets, the last one counting
// up. Empty when start is not an address.
QStringList allot(const QString &start, int count);

} // namespace AddressRange
