#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

// Shared by the two stand-in libraries: the scripted-devices file and the
// call log, both named by environment variables that only the stand-ins read.
// Nothing here touches the network.
namespace Standin {

// The script named by the variable, parsed; an empty object when the variable
// is unset or the file is unreadable or not a JSON object. changed is set when
// the file differs from the one seen by the previous call with the same
// variable (another path, size or modification time), so the caller knows to
// rebuild its devices.
QJsonObject script(const char *envVar, bool *changed);

// Appends one line to the log named by the variable: the entry with "call"
// and a per-library sequence number "seq". Passwords are never handed to it.
void log(const char *envVar, const char *call, QJsonObject entry);

// "00:0A:61:12:34:56" (or "-" separated) into six bytes; false when malformed.
bool parseMac(const QString &text, uint8_t out[6]);
QString macText(const uint8_t *bytes);

// Dotted IPv4 text into four octets, first octet first; all zero when malformed.
void parseDotted(const QString &text, uint8_t out[4]);
QString dottedText(const uint8_t *octets);

// Zero-terminated text from a caller's pointer, or empty for null.
QByteArray cText(const char *text);

} // namespace Standin
