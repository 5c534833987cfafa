#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The kernel's IPv4 neighbour (ARP) table of one interface: which addresses
// on the link have answered lately, and with which hardware address.
//
// The bulk address dialog shows it to the user in the layout of the ARP
// tool's listing and refuses a range that collides with one of its
// addresses, so it is read both as text for people and as a list of whole
// addresses for the comparison (a text search would make 10.0.0.10 collide
// with 10.0.0.105).
namespace NeighbourTable {

struct Entry
{
    QString address;      // dotted IPv4
    QString hardware;     // "aa:bb:cc:dd:ee:ff", lower case
    bool permanent = false;
};

struct Listing
{
    QString text;              // what the user is shown
    QList<Entry> entries;
    bool read = false;         // false when the table could not be read at all
};

// Entries of `ip -4 neigh show dev IFACE` output: lines with a hardware
// address only (FAILED and INCOMPLETE lines name nobody who answered).
QList<Entry> parseIpNeighOutput(const QByteArray &output);

// Entries of /proc/net/arp for the interface: complete ones only.
QList<Entry> parseProcNetArp(const QByteArray &contents, const QString &interfaceName);

// The listing as the ARP tool prints it for one interface:
//   Interface: 10.81.0.1 --- 0x5
//     Internet Address      Physical Address      Type
//     10.81.1.10            02-5a-00-00-00-01     dynamic
QString formatListing(const QString &localAddress, int interfaceIndex, const QList<Entry> &entries);

// The addresses of the entries, each once, in order.
QStringList addresses(const QList<Entry> &entries);

} // namespace NeighbourTable
