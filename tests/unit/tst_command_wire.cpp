#include "net/CommandWire.h"
#include "net/InterfaceSockets.h"

#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

// The setup dialogs' wire on the real network stack, loopback only: pauses
// that keep the event loop turning and end at once when the dialog closes,
// and a reply listener that hands over what arrived, in order. No broadcast
// is ever sent here.
class TestCommandWire : public QObject
{
    Q_OBJECT

private slots:
    // A pause serves events: a timer due during it fires.
    void pauseKeepsTheEventLoopTurning()
    {
        CommandWire wire;
        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QVERIFY(wire.pause(50));
        QVERIFY(fired);
    }

    // Interrupted from inside the pause (the window was closed): the pause
    // returns false long before its length, and so does every later one.
    void interruptEndsThePauseAndEveryLaterOne()
    {
        CommandWire wire;
        QTimer::singleShot(0, this, [&wire] { wire.interrupt(); });
        QVERIFY(!wire.pause(600000));
        QVERIFY(wire.interrupted());
        QVERIFY(!wire.pause(600000));
    }

    void listenerHandsOverWhatArrivedInOrder()
    {
        CommandWire wire;
        // Any free port: the listener binds the any address, so a loopback
        // datagram reaches it.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const quint16 port = probe.localPort();
        probe.close();
        QVERIFY(wire.openListener(port));

        QUdpSocket device;
        QCOMPARE(device.writeDatagram(QByteArray("first"), QHostAddress::LocalHost, port), qint64(5));
        QCOMPARE(device.writeDatagram(QByteArray("second"), QHostAddress::LocalHost, port), qint64(6));
        QList<QByteArray> received;
        QTRY_VERIFY_WITH_TIMEOUT((received += wire.takeDatagrams()).size() >= 2, 5000);
        QCOMPARE(received, (QList<QByteArray>{ "first", "second" }));

        // Interrupted, the listener is closed: nothing more is taken, and
        // the port is free again.
        QUdpSocket whileOpen;
        QVERIFY(!whileOpen.bind(QHostAddress(QHostAddress::Any), port, QUdpSocket::DontShareAddress));
        wire.interrupt();
        device.writeDatagram(QByteArray("late"), QHostAddress::LocalHost, port);
        QVERIFY(wire.takeDatagrams().isEmpty());
        QUdpSocket again;
        QVERIFY(again.bind(QHostAddress(QHostAddress::Any), port, QUdpSocket::DontShareAddress));
    }

    // A device answering by unicast to the sender's own address and port
    // reaches the sender, the most specific socket there, not the listener
    // on the any address: what arrives there is handed over too, also after
    // the sender was closed. The shared sender leaves the port to others.
    void sharedSenderHandsOverWhatReachedIt()
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const quint16 port = probe.localPort();
        probe.close();

        CommandWire wire;
        wire.setSharedSender(true);
        QVERIFY(wire.openListener(port));
        QVERIFY(wire.openSender(QHostAddress::LocalHost, port));
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress(QHostAddress::LocalHost), port,
                           QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        other.close();

        QUdpSocket device;
        QCOMPARE(device.writeDatagram(QByteArray("to the sender"), QHostAddress::LocalHost, port), qint64(13));
        QList<QByteArray> received;
        QTRY_VERIFY_WITH_TIMEOUT(!(received += wire.takeDatagrams()).isEmpty(), 5000);
        QCOMPARE(received, QList<QByteArray>{ "to the sender" });

        QCOMPARE(device.writeDatagram(QByteArray("kept"), QHostAddress::LocalHost, port), qint64(4));
        // Loopback delivery is done when the write returns.
        wire.closeSender();
        QCOMPARE(wire.takeDatagrams(), QList<QByteArray>{ "kept" });
        QVERIFY(wire.takeDatagrams().isEmpty());
    }

    void localIPv4AddressesLeaveOutLoopbackAndIPv6_data()
    {
        QTest::addColumn<QStringList>("machine");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two interfaces") << QStringList{ "127.0.0.1", "10.81.0.5", "::1", "fe80::1", "192.168.7.2" }
                                        << QStringList{ "10.81.0.5", "192.168.7.2" };
        QTest::newRow("loopback only") << QStringList{ "127.0.0.1", "::1" } << QStringList();
        // Only 127.0.0.1 is left out, not the rest of its block.
        QTest::newRow("another loopback address") << QStringList{ "127.0.0.2" } << QStringList{ "127.0.0.2" };
        QTest::newRow("order kept") << QStringList{ "192.168.7.2", "10.81.0.5" }
                                    << QStringList{ "192.168.7.2", "10.81.0.5" };
    }
    void localIPv4AddressesLeaveOutLoopbackAndIPv6()
    {
        QFETCH(QStringList, machine);
        QFETCH(QStringList, expected);
        QList<QHostAddress> addresses;
        for (const QString &text : machine)
            addresses << QHostAddress(text);
        QStringList local;
        for (const QHostAddress &address : InterfaceSockets::localIPv4Addresses(addresses))
            local << address.toString();
        QCOMPARE(local, expected);
    }

    void interruptedWireOpensNothing()
    {
        CommandWire wire;
        wire.interrupt();
        QVERIFY(!wire.openListener(0));
        QVERIFY(!wire.openSender(QHostAddress::LocalHost, 0));
        QVERIFY(!wire.openSharedSender(QHostAddress::LocalHost, 0));
    }

    // The recorder's sender shares its port with a socket that holds it
    // already, where the plain sender is refused; an address that is not
    // this host's fails the bind.
    void sharedSenderSharesItsPort()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0,
                            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        const quint16 port = holder.localPort();
        CommandWire wire;
        QVERIFY(wire.openSharedSender(QHostAddress::LocalHost, port));
        wire.closeSender();
        QVERIFY(!wire.openSender(QHostAddress::LocalHost, port));
        QVERIFY(!wire.openSharedSender(QHostAddress(QStringLiteral("192.0.2.1")), port));
    }

    // Tests replace the wires that dialogs create.
    void factoryMakesTheWires()
    {
        struct Marked : CommandWire
        {
        };
        CommandWire::setFactory([] { return std::make_unique<Marked>(); });
        const std::unique_ptr<CommandWire> replaced = CommandWire::create();
        CommandWire::setFactory({});
        const std::unique_ptr<CommandWire> real = CommandWire::create();
        QVERIFY(dynamic_cast<Marked *>(replaced.get()));
        QVERIFY(!dynamic_cast<Marked *>(real.get()));
    }
};

QTEST_GUILESS_MAIN(TestCommandWire)
#include "tst_command_wire.moc"
