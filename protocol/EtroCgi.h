#pragma once

#include <QString>
#include <QUrl>

// The CGI interface of ETRO cameras. Both requests go to port 80 of the
// camera's current address; the camera asks for its account through an
// HTTP authentication challenge, which the caller's network manager answers.
namespace Etro {

struct NetworkSettings
{
    bool dhcp = false;
    QString ip;
    QString netmask;
    QString gateway;
    QString dns1;
};

// "http://" cameraIp "/config/network.cgi?dhcp=on|off&ip=..&netmask=..
// &gateway=..&dns1=..". The camera takes the address fields with DHCP as
// well. Callers check the values as IPv4 texts first; an empty masked box
// ("...") is what the camera gets for an unset DNS server. Each value is
// still percent-encoded, so nothing in it can add a parameter. Empty when
// cameraIp is not a plain dotted address.
QUrl networkSettingsUrl(const QString &cameraIp, const NetworkSettings &settings);

// "http://" cameraIp "/config/system_reboot.cgi"; empty as above.
QUrl rebootUrl(const QString &cameraIp);

// True for the reply to the reboot request, whose outcome nobody reads.
bool isRebootReply(const QUrl &replyUrl);

// The camera needs this long to take the settings before the reboot
// request may follow them.
constexpr int kRebootAfterSettingsMs = 830;

} // namespace Etro
