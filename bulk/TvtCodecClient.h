#pragma once

#include "base/AppSettings.h"
#include "protocol/TvtCodec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TvtSdkLibrary;

// Reads and sets the stream codecs of a TVT device through the vendor SDK:
// login, one XML exchange, logout. The SDK calls are synchronous. Widget-free:
// the codec dialog shows the results.
class TvtCodecClient
{
public:
    explicit TvtCodecClient(TvtSdkLibrary &sdk);

    struct ReadResult
    {
        enum Outcome { LoginRefused, NotDelivered, Read } outcome = LoginRefused;
        QString deviceName; // from the login record; empty when refused
        TvtCodec::StreamCodecs codecs;
    };
    // dataPort is camInfo.dataPort as the device table holds it.
    ReadResult read(const QString &ip, const QString &dataPort, const AppSettings::Account &account);

    struct ApplyResult
    {
        enum Outcome { LoginRefused, NotDelivered, Accepted, Rejected } outcome = LoginRefused;
        QString replyText;
    };
    // primary and secondary are SDK codec names ("h264", "h265", "mjpeg").
    ApplyResult apply(const QString &ip, const QString &dataPort, const AppSettings::Account &account, const QString &primary,
                      const QString &secondary);

private:
    int32_t login(const QString &ip, const QString &dataPort, const AppSettings::Account &account, QString *deviceName);

    TvtSdkLibrary &m_sdk;
};
