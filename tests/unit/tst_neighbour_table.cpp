// The kernel's neighbour list as the bulk address dialog reads and shows it.

#include "platform/NeighbourTable.h"

#include <QtTest>

class TestNeighbourTable : public QObject
{
    Q_OBJECT

private slots:
    void ipNeighOutput()
    {
        const QByteArray output = "10.81.1.10 lladdr 02:5a:00:00:00:01 REACHABLE\n"
                                  "10.81.1.105 lladdr 02:5A:00:00:00:02 STALE\n"
                                  "10.81.1.11  FAILED\n"
                                  "10.81.1.12 INCOMPLETE\n"
                                  "10.81.0.254 lladdr 02:56:58:00:00:02 PERMANENT\n"
                                  "fe80::1 lladdr 02:56:58:00:00:02 router STALE\n"
                                  "garbage\n";
        const QList<NeighbourTable::Entry> entries = NeighbourTable::parseIpNeighOutput(output);
        QCOMPARE(NeighbourTable::addresses(entries),
                 (QStringList{ "10.81.1.10", "10.81.1.105", "10.81.0.254" }));
        QCOMPARE(entries.at(1).hardware, QStringLiteral("02:5a:00:00:00:02"));
        QVERIFY(!entries.at(0).permanent);
        QVERIFY(entries.at(2).permanent);
    }

    void procNetArp()
    {
        const QByteArray contents =
            "IP address       HW type     Flags       HW address            Mask     Device\n"
            "10.81.1.10       0x1         0x2         02:5a:00:00:00:01     *        vxlab0\n"
            "10.81.1.11       0x1         0x0         00:00:00:00:00:00     *        vxlab0\n"
            "10.81.0.254      0x1         0x6         02:56:58:00:00:02     *        vxlab0\n"
            "192.0.2.1        0x1         0x2         02:fc:00:00:00:05     *        eth0\n";
        const QList<NeighbourTable::Entry> entries = NeighbourTable::parseProcNetArp(contents, QStringLiteral("vxlab0"));
        QCOMPARE(NeighbourTable::addresses(entries), (QStringList{ "10.81.1.10", "10.81.0.254" }));
        QVERIFY(entries.at(1).permanent);
    }

    void listingReadsLikeTheArpTool()
    {
        const QList<NeighbourTable::Entry> entries = {
            { QStringLiteral("10.81.1.10"), QStringLiteral("02:5a:00:00:00:01"), false },
            { QStringLiteral("10.81.0.254"), QStringLiteral("02:56:58:00:00:02"), true },
        };
        QCOMPARE(NeighbourTable::formatListing(QStringLiteral("10.81.0.1"), 11, entries),
                 QStringLiteral("\nInterface: 10.81.0.1 --- 0xb\n"
                                "  Internet Address      Physical Address      Type\n"
                                "  10.81.1.10            02-5a-00-00-00-01     dynamic\n"
                                "  10.81.0.254           02-56-58-00-00-02     static\n"));
    }
};

QTEST_GUILESS_MAIN(TestNeighbourTable)
#include "tst_neighbour_table.moc"
