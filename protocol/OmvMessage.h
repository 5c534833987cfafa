#pragma once

#include "base/camInfo.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// OMV cameras' key=value text protocol: one UDP datagram of Latin-1 text,
// pairs joined by "&", no terminating zero, on port 42221 in both directions.
namespace Omv {

constexpr quint16 Port = 42221;

// Account suffix of the set commands; only cameras whose discovery reply
// carried a nonce (camInfo::authRequired) take it.
struct Account
{
    QString user;
    QString password;
    QString authToken;   // the family's fixed 11-character token
};

// Set commands. Values go in exactly as given, without escaping: the
// cameras take the text as typed.
QByteArray buildSetDhcp(const QString &mac, const QString &name, const std::optional<Account> &account);
QByteArray buildSetStatic(const QString &mac, const QString &name, const QString &ipAddress,
                          const QString &netmask, const QString &gateway, const std::optional<Account> &account);

// "&" joins the pairs and "=" splits each one, and the cameras know no
// escaping: a value holding either would tear the text apart (a password
// "x&action=setdhcpip" would add a command of its own). Such a value is not
// sent at all, neither cut nor escaped.
bool valueFitsText(const QString &value);

// The free-text values of a set command that cannot travel: the name, and
// the account's user and password when an account is given.
enum class TextValue { Name, User, Password };
QList<TextValue> valuesThatBreakText(const QString &name, const std::optional<Account> &account);

// The text's key=value pairs in order. A pair without "=" has an empty value.
QList<QPair<QString, QString>> splitPairs(const QString &text);

} // namespace Omv

// The discovery text broadcast to Omv::Port.
QByteArray buildOmvDiscovery();

// Reads a datagram from Omv::Port into out. True when it is a camera's reply:
// its "mac" value is a MAC address.
bool parseOmvReply(const QByteArray &datagram, int deviceClass, camInfo &out);
