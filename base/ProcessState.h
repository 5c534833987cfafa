#pragma once

#include "base/DeviceClasses.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

// State shared by the whole process, touched only on the GUI thread.

extern QString commonUsername;
extern QString commonPassword;
extern QList<QNetworkInterface> nicList;
extern int selectedNicIndex;
extern int deviceFilterIndex;
extern QString settingsFileName;

// Appends the usable interfaces (up, running, broadcast, not loopback, with an
// IPv4 address) to nicList. Only called while the list is empty.
void refreshNicList();

// True for an interface the scan can use; split out so it can be tested.
bool isUsableNic(const QNetworkInterface &nic);

// IPv4 addresses of nicList[selectedNicIndex], in entry order; empty when
// there is no such interface.
QList<QHostAddress> selectedNicIPv4Addresses();

// Hardware address text of the selected interface ("" when there is none).
QString selectedNicHardwareAddress();

// Name of the selected interface ("" when there is none).
QString selectedNicName();

// Every IPv4 address of every interface of nicList, interface by interface,
// in entry order: the packets that carry no account (the TVT factory reset,
// the HITRON default) go out from each of them.
QList<QHostAddress> localIpv4Addresses();

// The addresses a broadcast or multicast that carries an account (a user
// name and password, in clear or as Base64) may leave from: the selected
// interface's, in entry order. The devices in the table were found on that
// interface; the account must not go out onto the machine's other networks.
QList<QHostAddress> accountPacketAddresses();

// The machine's interfaces as they are now (read anew at each call) that are
// up, running, broadcast-capable, not loopback and hold an IPv4 address: where
// the TVT answer socket joins its multicast group.
QList<QNetworkInterface> activeIpv4Interfaces();
