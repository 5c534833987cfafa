#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class Family;

// How a device answers a probe: to the limited broadcast address or back to
// the sender of the probe.
enum class ReplyMode { Broadcast, Unicast };

// One simulated device. The keys every family needs are typed members; all
// other keys of its site-file entry live in `fields` (nested objects become
// nested maps) where the family reads them and where commands write the
// device's new state, so a family needs no new member to keep its state.
class Device
{
public:
    QString family;           // family key of the site file ("QZ", "GLINT", ...)
    QString macText;          // MAC as written in the site file; devices report it that way
    QByteArray mac;           // the same MAC as 6 raw bytes
    QHostAddress siteIp;      // address on the site interface; packets leave from it
    QHostAddress ip;          // address the device is configured with now
    int delayMs = 100;        // time between a probe and the answer
    ReplyMode reply = ReplyMode::Broadcast;
    int rebootMs = 3000;      // how long a reboot keeps the device silent
    qint64 silentUntilMs = 0; // simulator clock; while below it, the device is rebooting
    int index = 0;            // position in the site file, for messages
    const Family *protocol = nullptr; // the family that plays this device

    QVariantMap fields;
    // `fields` as the site file left them (after defaults): what a factory
    // reset brings back.
    QVariantMap factoryFields;

    // Dotted paths reach into nested maps: "ddns.user", "ports.http".
    QVariant value(const QString &path) const;
    bool contains(const QString &path) const;
    void setValue(const QString &path, const QVariant &value);
    // Sets the value only when the path is absent, for defaults.
    void setDefault(const QString &path, const QVariant &fallback);
    QString text(const QString &path, const QString &fallback = QString()) const;
    qint64 number(const QString &path, qint64 fallback = 0) const;
    bool flag(const QString &path, bool fallback = false) const;

    bool isSilent(qint64 nowMs) const { return nowMs < silentUntilMs; }
    QString label() const; // "device 3 (00:11:22:33:44:55)" for messages

    static bool parseMac(const QString &text, QByteArray *bytes);
    static QString macToText(const QByteArray &bytes); // upper-case, colon-separated
};
