#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// MAC addresses as the device families write them, and the one block of
// addresses that marks the RN family's encoder-protocol devices.
namespace MacAddress {

// Six two-digit hexadecimal pairs, upper or lower case, joined by ':' or by
// '-' (the same mark throughout): "00:1a:2B:3c:4D:5e", "00-1A-2B-3C-4D-5E".
// Every family's reply carries its MAC text in this form, while random bytes
// almost never do, so a reply whose MAC is anything else is not a device:
// no blanks, no single digits, no seventh pair.
bool isValid(const QString &text);

// The six raw bytes of a MAC text, as the maker's packet carries them. Takes
// what an interface or a user may give besides the form above (marks missing
// or mixed, blanks around the text); six zero bytes for anything else, so a
// malformed text never shifts a field.
QByteArray toBytes(const QString &text);

// The six raw bytes from ':'-separated parts, as the TRUEN cameras' own tools
// have always written them: the first six parts each read as one hexadecimal
// number, a part that is not a byte giving 0 (it must not bleed into its
// neighbours); six zero bytes when there are fewer than six parts.
QByteArray toBytesByParts(const QString &text);

// "00:1A:2B:3C:4D:5E": six raw bytes as upper-case pairs joined by ':'. Bytes
// missing from a shorter array read as zero.
QString fromBytes(const QByteArray &bytes);
QString fromBytes(const uint8_t *sixBytes);

// The block of the RN family's encoder-protocol devices, as it begins their
// MAC text.
QString encoderBlock();

// The two readings of the block: the text holds it anywhere, case-sensitive;
// or the text, upper-cased, begins with it. Nothing above asks these
// directly: the family table (DeviceFamily::of, ofByMacStart and
// isEncoderProtocolMac) says which place reads which.
bool holdsEncoderBlock(const QString &text);
bool beginsWithEncoderBlock(const QString &text);

} // namespace MacAddress
