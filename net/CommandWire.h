#pragma once

#include "net/Pacer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <functional>
#include <memory>

class QUdpSocket;

// What a setup dialog needs of the network to send one device a command and
// read its answer: a sender bound to one local address that broadcasts, a
// reply listener on the any address, and the pauses between and after the
// sends.
//
// A pause is the shared Pacer's (net/Pacer.h): a local event loop, so the
// window stays live while the bytes keep their spacing on the wire.
// interrupt() (the dialog was closed) ends a running pause at once, closes
// both sockets and makes every later pause return false, so the caller stops
// before it sends anything more.
//
// One wire per dialog. Tests replace the dialogs' wires through setFactory
// and record what would go on the wire instead of sending it.
class CommandWire
{
public:
    using Factory = std::function<std::unique_ptr<CommandWire>()>;

    // A new wire: the real network, or what the factory set by a test makes.
    static std::unique_ptr<CommandWire> create();
    // An empty factory restores the real network.
    static void setFactory(Factory factory);

    CommandWire();
    virtual ~CommandWire();
    CommandWire(const CommandWire &) = delete;
    CommandWire &operator=(const CommandWire &) = delete;

    // Binds the sender to (local, port) in the platform's default mode, not
    // shared with other sockets (shared, see setSharedSender). False when the
    // bind fails.
    virtual bool openSender(const QHostAddress &local, quint16 port);
    // Binds the sender to (local, port) sharing the port with other sockets
    // (address sharing and reuse). False when the bind fails: there is then
    // no sender, so nothing goes out from an address the system would pick.
    virtual bool openSharedSender(const QHostAddress &local, quint16 port);
    // One datagram from the open sender to 255.255.255.255:port. False when
    // no sender is open or the system did not take the whole datagram.
    virtual bool broadcast(const QByteArray &datagram, quint16 port);
    virtual void closeSender();

    // Families whose sender shares its port with the listener (and with
    // other programs' sockets) bind it with address sharing.
    void setSharedSender(bool shared) { m_sharedSender = shared; }
    bool sharedSender() const { return m_sharedSender; }

    // Every address of the machine, of every interface and protocol, as the
    // system lists them; the dialogs pick the ones they send from.
    virtual QList<QHostAddress> machineAddresses();

    // Binds the reply listener to the any address and port, shared with other
    // sockets on the port, with 128000-byte read buffers. False when the bind
    // fails: nothing can be read then.
    virtual bool openListener(quint16 port);
    // Every datagram waiting, in the order they arrived at each socket: first
    // what reached a sender (kept when it closed), then the listener's. A
    // device that answers by unicast to the sender's own address and port
    // reaches the sender, which is the most specific socket on that port.
    virtual QList<QByteArray> takeDatagrams();
    virtual void closeListener();

    // Waits ms milliseconds while serving events. False when the wire was
    // interrupted (before or during the wait).
    virtual bool pause(int ms);

    void interrupt();
    bool interrupted() const { return m_pacer.isCancelled(); }

private:
    std::unique_ptr<QUdpSocket> m_sender;
    std::unique_ptr<QUdpSocket> m_listener;
    QList<QByteArray> m_keptFromSender;
    bool m_sharedSender = false;
    Pacer m_pacer;
};
