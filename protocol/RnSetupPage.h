#pragma once

#include <QByteArray>
#include <QString>

namespace RnSetupPage {

// The Referer the RN cameras' admin CGIs insist on: their own setup page,
// "http://" + ip + "/cgi-bin/admin/setup_main.cgi", without the web port (the
// camera's page sends it so). Empty when ip is not a plain dotted IPv4
// address; callers then send nothing.
QByteArray referer(const QString &ip);

} // namespace RnSetupPage
