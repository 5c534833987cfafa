#pragma once

#include "base/ProcessState.h"
#include "platform/PlatformServices.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QString>

// Stands in for the host's platform services in scans that must not touch
// the machine's ARP cache.
class QuietPlatform : public PlatformServices
{
public:
    void clearArpCache(const QString &, int) override {}
};

inline QList<QJsonObject> siteDevices(const QString &siteFile)
{
    QFile file(siteFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> devices;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("devices")).toArray();
    for (const QJsonValue &value : array)
        devices.append(value.toObject());
    return devices;
}

// The simulator's log entries of one kind for one device, in log order. MAC
// texts are matched without regard to case, as the devices write them.
inline QList<QJsonObject> eventsOf(const QList<QJsonObject> &log, const QString &event, const QString &device)
{
    QList<QJsonObject> out;
    for (const QJsonObject &entry : log) {
        if (entry.value(QStringLiteral("event")).toString() == event
            && entry.value(QStringLiteral("device")).toString().compare(device, Qt::CaseInsensitive) == 0)
            out << entry;
    }
    return out;
}
