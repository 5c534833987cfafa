#pragma once

#include "base/AppSettings.h"
#include "net/HttpDialogue.h"
#include "base/camInfo.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The TONMIND CGI interface as the scan uses it: the network query (DHCP
// flag) and the status query (firmware version) of a MERIDOX device found by
// WS-Discovery.
namespace Tonmind {

// "http://ip:port/cgi-bin/api.cgi?username=..&password=..&type=get&object=.."
// with the account percent-encoded, so that a "&", "#" or "+" in a password
// stays part of it. The URL carries the password: never log it as is. Empty
// when the record's address or port cannot go into a URL (DeviceUrl::http):
// then nothing is sent.
QUrl queryUrl(const camInfo &record, const AppSettings::Account &account, const QString &object);

// "true" when the network body says DHCP is on, else "false".
QString dhcpFromNetworkBody(const QByteArray &body);

// The dotted firmware number of a status body: the version value up to its
// closing quote, after its first "_V", before its first "-". For a value
// such as "IPC_V2.4.1-20230115" that is "2.4.1". A body without a version
// value gives an empty text (the caller keeps what it had); a value without
// "_V" or "-" is not cut there.
QString versionFromStatusBody(const QByteArray &body);

} // namespace Tonmind

// Network query, then status query, on one record: marks it "TONMIND" at
// once, fills its DHCP flag when the network query succeeds and its version
// when the status query succeeds too. A failed network query writes one
// diagnostic line and ends the conversation. The record must outlive the
// dialogue.
class TonmindNetworkQuery : public HttpDialogue
{
public:
    TonmindNetworkQuery(camInfo *record, const AppSettings::Account &account);

    HttpStep firstStep() override;
    bool nextStep(QNetworkReply *reply, const HttpResult &result, HttpStep *next) override;

private:
    enum Stage { Network, Status };

    HttpStep stepFor(const QString &object) const;

    camInfo *m_record;
    AppSettings::Account m_account;
    Stage m_stage = Network;
};
