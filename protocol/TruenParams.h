#pragma once

#include "base/camInfo.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

// The TRUEN cameras' parameter interface: ReadParam / WriteParam requests on
// the camera's HTTP port. The camera challenges every request, so the first
// GET goes without credentials, must be answered by a 401, and is then sent
// once more with a Digest header built from the operation's account.
//
// Callers pass raw keys and values. Each is percent-encoded on its way into
// the query, so a value holding "&", "=", blanks or "%" reaches the camera as
// one value and can never add a parameter of its own (a value such as
// "x&SYS_RESET_V2=7" must not turn into a factory reset).

using TruenParamList = QList<QPair<QString, QString>>;

struct TruenParamResult
{
    enum Outcome {
        Succeeded,      // write accepted, or read answered
        NoChallenge,    // the first request was answered without asking for an account
        AccountRefused, // the Digest retry was refused as well
        NetworkError,   // either request failed otherwise, a time-out included
        NotAccepted,    // a write whose reply lacks the camera's "ok" line
        UnfitAddress,   // the device's address or port cannot go into a URL: nothing was sent
    };

    Outcome outcome = NetworkError;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError; // of the reply that decided
    bool timedOut = false;
    QByteArray body;               // body of the reply that decided
    QMap<QString, QString> values; // read: KEY -> value, from the KEY=value lines

    bool succeeded() const { return outcome == Succeeded; }
    // Qt's name of networkError, e.g. "AuthenticationRequiredError"; for the
    // family-tagged diagnostic lines of the callers.
    QString errorName() const;
};

// "http://ip:port/httpapi/ReadParam?action=readparam&KEY=0..." for each key;
// both URLs come from DeviceUrl::http (empty when ip or port is unfit).
QUrl truenReadParamUrl(const QString &ip, const QString &httpPort, const QStringList &keys);

// "http://ip:port/httpapi/WriteParam?action=writeparam&KEY=value..." for each pair.
QUrl truenWriteParamUrl(const QString &ip, const QString &httpPort, const TruenParamList &params);

// KEY=value lines of a read reply, each ended by "\n" (a "\r" before it is
// dropped). The value is the text after the key's first "="; the first line
// of a key wins; lines without "=" are skipped.
QMap<QString, QString> parseTruenParamLines(const QByteArray &body);

// A write is accepted when the body, lower-cased, holds "ok\r\n".
bool isTruenWriteAccepted(const QByteArray &body);

// One exchange each; the waits of a read are bounded by the HTTP time-out
// setting, those of a write (a change the camera makes before it answers) by
// the command time-out setting. The account goes into the Digest retry as
// given: a caller whose user left it
// open settles it first (deviceQueryAccount in base/ScanAccount.h).
TruenParamResult truenReadParams(const camInfo &device, const QStringList &keys, const QString &user,
                                 const QString &password);
TruenParamResult truenWriteParams(const camInfo &device, const TruenParamList &params, const QString &user,
                                  const QString &password);
