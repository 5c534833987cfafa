#pragma once

#include <QString>

class Device;

// Checks of site-file keys shared by the families' prepareDevice(): each
// refuses with a message naming the key, and stores the value in its
// canonical type (numbers as integers, texts as strings) so the family can
// read it back without further checks.
namespace SiteKeys {

enum class Encoding { Latin1, Utf8 };

// A text whose encoded bytes fit into maxBytes. `forbidden` lists characters
// the protocol cannot carry in this field.
bool text(Device &device, const QString &key, int maxBytes, QString *error, Encoding encoding = Encoding::Latin1,
          const QString &forbidden = QString());
bool wholeNumber(Device &device, const QString &key, qint64 low, qint64 high, QString *error);
bool port(Device &device, const QString &key, QString *error);
bool boolean(Device &device, const QString &key, QString *error);
// An IPv4 text, or empty when allowEmpty.
bool ipv4(Device &device, const QString &key, bool allowEmpty, QString *error);
bool netmask(Device &device, const QString &key, QString *error);
// A JSON object (or absent).
bool object(const Device &device, const QString &key, QString *error);

// The port a family announces for its web interface: the HTTP server's port
// when the device has one, otherwise `fallback`.
int defaultWebPort(const Device &device, int fallback = 80);

} // namespace SiteKeys
