#pragma once

#include <QString>
#include <QUrl>

// Checks that the setup dialogs make on what a device reported before they
// act on it, each telling the user why it refused.
namespace SetupChecks {

// The web page at the address field's text and the port the device reported
// (left out when empty, "0" or "80"). An address that is not a dotted IPv4
// address gets the improper-settings warning; a port that is not a number
// from 1 to 65535 gets a warning of its own. Either way the URL is empty.
QUrl webPageOrWarn(const QString &address, const QString &port);

// Tells the user that the device's record holds no MAC address (or no
// discovery reply) that a command could be addressed to.
void showNoMacAddress();

} // namespace SetupChecks
