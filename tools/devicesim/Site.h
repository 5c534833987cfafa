#pragma once

#include "Device.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

class Family;
class FamilyRegistry;

// The devices of one site file, and the address bookkeeping every family
// shares: which addresses belong to the site (its own broadcasts come back to
// it and must not count as requests) and which address a device's packets
// leave from.
class Site
{
public:
    // Reads and checks the site file; each device is prepared by its family.
    bool load(const QString &path, const FamilyRegistry &registry, QString *error);

    const std::vector<std::unique_ptr<Device>> &devices() const { return m_devices; }
    QList<Device *> devicesOfKinds(const QStringList &kinds) const;
    QList<Device *> devicesPlayedBy(const Family *family) const;
    Device *findByMac(const QByteArray &mac) const;
    QStringList kindsPresent() const;

    // True for an address the site's own packets leave from.
    bool isOwnAddress(const QHostAddress &address) const;
    // Whether a datagram sent to `destination` reaches the device: a
    // broadcast reaches every device, a unicast only the one it names.
    bool reaches(const Device &device, const QHostAddress &destination) const;
    // Distinct site addresses in file order, then the spare addresses
    // (for the lab interface).
    QStringList siteAddresses() const;

    // The current address when this host has it, else the site address: a
    // device readdressed to an address the lab did not add still answers.
    QHostAddress sourceAddressOf(const Device &device) const;
    void changeAddress(Device &device, const QHostAddress &newIp);
    // Back to the site file's fields and address.
    void restoreFactoryState(Device &device);
    void refreshLocalAddresses();

private:
    std::vector<std::unique_ptr<Device>> m_devices;
    QHash<QByteArray, Device *> m_byMac;
    QSet<quint32> m_siteAddresses;
    QStringList m_spareAddresses;
    QHash<quint32, int> m_currentAddressUse; // IPv4 -> devices configured with it
    QSet<quint32> m_localAddresses;
};
