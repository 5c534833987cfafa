#pragma once

#include <QString>
#include <array>

// The plain dotted form of an IPv4 address as the table shows it and as the
// ping launcher accepts it: exactly four decimal numbers from 0 to 255 joined
// by dots, nothing before or after. Kept apart from QHostAddress on purpose:
// QHostAddress also accepts shortened forms ("10.1") that no device reports
// and that would sort or ping somewhere unexpected.
namespace DottedIPv4 {

using Octets = std::array<int, 4>;

// True when text has that form; octets (when given) receive the four numbers.
bool parse(const QString &text, Octets *octets = nullptr);

// The canonical text of the address (no leading zeros), or an empty string
// when text is not a dotted address. "192.168.001.010" becomes
// "192.168.1.10": programs that read a leading zero as octal must not be
// handed one.
QString canonical(const QString &text);

} // namespace DottedIPv4
