/*
 * Keeps the state shared across the process and answers questions about the machine's network
 * interfaces. refreshNicList() takes a snapshot of the usable ones into nicList; the
 * selected-interface functions and localIpv4Addresses() read that snapshot and give nothing while
 * it is empty. selectedNicIndex is checked at each use, so an index out of range gives an empty
 * result. activeIpv4Interfaces() passes the snapshot by and asks the system again.
 */
#include "base/ProcessState.h"

#include <QDebug>

QString commonUsername;
QString commonPassword;
QList<QNetworkInterface> nicList;
// A position in nicList, not the system's interface index, so its meaning changes if the list is
// reordered or refilled.
int selectedNicIndex = 0;
int deviceFilterIndex = 0;
QString settingsFileName = QStringLiteral("Settings");

static bool hasIPv4(const QNetworkInterface &nic)
{
    const auto entries = nic.addressEntries();
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return true;
    }
    return false;
}

bool isUsableNic(const QNetworkInterface &nic)
{
    // Every condition has to hold. hasIPv4() stands last, so the addresses are walked only for an
    // interface whose flags already passed.
    const auto flags = nic.flags();
    return nic.isValid() && !flags.testFlag(QNetworkInterface::IsLoopBack)
        && flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
        && flags.testFlag(QNetworkInterface::CanBroadcast) && hasIPv4(nic);
}

void refreshNicList()
{
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nic : all) {
        if (!isUsableNic(nic))
            continue;
        qDebug() << "NIC:" << nic.name() << nic.humanReadableName() << nic.hardwareAddress() << nic.flags();
        // Nothing is cleared and no duplicate is looked for, so a second run on a filled list
        // would enter the same interfaces again.
        nicList.append(nic);
    }
}

QList<QHostAddress> selectedNicIPv4Addresses()
{
    QList<QHostAddress> addresses;
    // This covers the empty list as well: the starting index 0 is already out of range when the
    // size is 0.
    if (selectedNicIndex < 0 || selectedNicIndex >= nicList.size())
        return addresses;
    const auto entries = nicList.at(selectedNicIndex).addressEntries();
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            addresses.append(entry.ip());
    }
    return addresses;
}

QString selectedNicName()
{
    if (selectedNicIndex < 0 || selectedNicIndex >= nicList.size())
        return QString();
    return nicList.at(selectedNicIndex).name();
}

QString selectedNicHardwareAddress()
{
    if (selectedNicIndex < 0 || selectedNicIndex >= nicList.size())
        return QString();
    return nicList.at(selectedNicIndex).hardwareAddress();
}

QList<QHostAddress> localIpv4Addresses()
{
    QList<QHostAddress> addresses;
    // The const view lets the loop walk the shared list without detaching a copy of it.
    for (const QNetworkInterface &nic : qAsConst(nicList)) {
        const auto entries = nic.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses.append(entry.ip());
        }
    }
    return addresses;
}

QList<QHostAddress> accountPacketAddresses()
{
    // Without a valid selection this is empty; it does not fall back to localIpv4Addresses(),
    // which would take in the other networks.
    return selectedNicIPv4Addresses();
}

QList<QNetworkInterface> activeIpv4Interfaces()
{
    QList<QNetworkInterface> active;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nic : all) {
        const auto flags = nic.flags();
        // These are the conditions of isUsableNic() written the other way round, so a change to
        // either one needs weighing for the other. The result goes into a list of its own, leaving
        // nicList and the meaning of selectedNicIndex alone.
        if (!nic.isValid() || (flags & QNetworkInterface::IsLoopBack) || !(flags & QNetworkInterface::IsUp)
            || !(flags & QNetworkInterface::IsRunning) || !(flags & QNetworkInterface::CanBroadcast))
            continue;
        bool hasIpv4 = false;
        const auto entries = nic.addressEntries();
        // One IPv4 entry is enough; later entries of another protocol do not undo it.
        for (const QNetworkAddressEntry &entry : entries)
            hasIpv4 = hasIpv4 || entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
        if (hasIpv4)
            active.append(nic);
    }
    return active;
}
