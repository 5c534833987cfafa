#pragma once

#include <QByteArray>
#include <QString>

namespace RnSetupPage {

// The Referer the RN cameras' admin CGIs insist on: their own setup page,
// "http://" + ip + "/cgi-bin/admin/setup_main.cgi", without the web port (the
// camera's page sends it so). Empty when ip is not a plain dotted IPv4
// address; callers then send nothing.
QByteArray referer(const QString &ip);

// The admin CGIs answer a command with "OK" when it took and "NG" when it
// did not. Only "ok" as a word of its own counts, in any letter case
// ("OK\r\n"): a text that merely holds the letters ("token", "broken",
// "invalid session TOKEN") is no "OK".
bool answerSaysOk(const QString &body);

// A command took when the camera answered with a 2xx status and its body
// says OK. An error page that happens to hold the word (a 500 naming an
// "OK" button) is a refusal.
bool commandTaken(int httpStatus, const QString &body);

} // namespace RnSetupPage
