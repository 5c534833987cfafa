#pragma once

#include "base/AppSettings.h"
#include "protocol/TvtDateTime.h"

#include <QByteArray>
#include <QString>

class TvtSdkLibrary;

// Reads and sets the date and time settings of a TVT device through the
// vendor SDK: login, one XML exchange, logout. The SDK calls are
// synchronous. Widget-free: the date/time dialog shows the results.
class TvtDateTimeClient
{
public:
    explicit TvtDateTimeClient(TvtSdkLibrary &sdk);

    struct ReadResult
    {
        enum Outcome { LoginRefused, NotDelivered, Read } outcome = LoginRefused;
        QString deviceName; // from the login record; empty when refused
        QString replyText;
        TvtDateTime::Reading reading;
    };
    // dataPort is camInfo.dataPort as the device table holds it.
    ReadResult read(const QString &ip, const QString &dataPort, const AppSettings::Account &account);

    struct WriteResult
    {
        enum Outcome { LoginRefused, NotDelivered, Accepted, Rejected } outcome = LoginRefused;
        QString replyText;
    };
    // body: one of TvtDateTime's setting bodies, sent in the SDK's frame.
    WriteResult write(const QString &ip, const QString &dataPort, const AppSettings::Account &account,
                      const QByteArray &body);

private:
    TvtSdkLibrary &m_sdk;
};
