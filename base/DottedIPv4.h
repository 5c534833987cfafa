#pragma once

#include <QString>
#include <array>

// The plain dotted form of an IPv4 address as the table shows it, as the
// ping launcher accepts it and as every address field and URL of the program
// is read: exactly four decimal numbers from 0 to 255 joined by dots, nothing
// before or after. Kept apart from QHostAddress on purpose:
// QHostAddress also accepts shortened forms ("10.1") that no device reports
// and that would sort or ping somewhere unexpected.
namespace DottedIPv4 {

using Octets = std::array<int, 4>;

// True when text has that form; octets (when given) receive the four numbers.
// A leading zero does not make a number octal: "010" is ten.
bool parse(const QString &text, Octets *octets = nullptr);

// parse() giving the address as one number, a * 2^24 + b * 2^16 + c * 2^8 + d.
// *value is left alone when text is not a dotted address.
bool toValue(const QString &text, quint32 *value);

// True when text is a dotted address written exactly as canonical() would
// write it: what may go onto a command line or into a URL as it is.
bool isCanonical(const QString &text);

// The canonical text of the address (no leading zeros), or an empty string
// when text is not a dotted address. "192.168.001.010" becomes
// "192.168.1.10": programs that read a leading zero as octal must not be
// handed one.
QString canonical(const QString &text);

} // namespace DottedIPv4
