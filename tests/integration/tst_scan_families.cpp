// Scans a site with a device of every UDP family and checks, class by
// class, which families each scan keeps, what it lists for each device, and
// the probe bytes the simulated devices received. The expectations are
// written here from the protocols' tables, not taken from the parsers.

#include "LabEnvironment.h"
#include "ScanTestSupport.h"

#include "base/AppSettings.h"
#include "discovery/CDiscoverDevices.h"
#include "base/ProcessState.h"

#include <QCryptographicHash>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

namespace {

// Expectations are keyed by wire protocol rather than by family name, because several families
// share one protocol and RN uses two. protocolOf() maps a site device to one of these values, and
// the tables below and checkDevice() switch on it. A new protocol needs an entry in each of them.
enum class Protocol { Maker, Record, Encoder, Hitron, Omv, Truen, Ostrel };

QString text(const QJsonObject &device, const char *key, const QString &fallback = QString())
{
    return device.value(QLatin1String(key)).toString(fallback);
}

int number(const QJsonObject &device, const char *key, int fallback = 0)
{
    return device.value(QLatin1String(key)).toInt(fallback);
}

QString family(const QJsonObject &device)
{
    return text(device, "family");
}

QString siteMac(const QJsonObject &device)
{
    return text(device, "mac");
}

// The MAC is upper-cased first, so the prefix matches however the site file writes it. The
// trailing colon makes the match cover three whole octets.
bool isEncoderMac(const QJsonObject &device)
{
    return siteMac(device).toUpper().startsWith(QLatin1String("00:0A:61:"));
}

// Picks the protocol from the family and, for RN, from the MAC as well.
Protocol protocolOf(const QJsonObject &device)
{
    const QString f = family(device);
    if (f == QLatin1String("QZ") || f == QLatin1String("GLINT"))
        return Protocol::Maker;
    // Must come before the Record test, which takes every RN device left over. An RN camera at
    // 00:0A:61:... is Encoder, while one at 00:1C:A8:31:00:01 falls through to Record.
    if (f == QLatin1String("ETRO") || (f == QLatin1String("RN") && isEncoderMac(device)))
        return Protocol::Encoder;
    if (f == QLatin1String("RN") || f == QLatin1String("MOLT") || f == QLatin1String("MINI") || f == QLatin1String("iSCSI"))
        return Protocol::Record;
    if (f == QLatin1String("HITRON"))
        return Protocol::Hitron;
    if (f == QLatin1String("OMV"))
        return Protocol::Omv;
    if (f == QLatin1String("TRUEN"))
        return Protocol::Truen;
    // This is the fallback, not a check for OSTREL: a family name that none of the tests above
    // know also ends up here and would be checked against the OSTREL rules.
    return Protocol::Ostrel;
}

// The device table's key: the maker's packet, the device record and the OMV
// text carry the MAC as the device writes it; the other parsers build it from
// raw bytes in upper case.
QString listedMac(const QJsonObject &device)
{
    switch (protocolOf(device)) {
    case Protocol::Maker:
    case Protocol::Record:
    case Protocol::Omv:
        return siteMac(device);
    default:
        return siteMac(device).toUpper();
    }
}

// Classes whose scan binds the family's reply socket.
QList<int> replySocketClasses(Protocol protocol)
{
    // Classes 2 and 6 stand in none of these lists, so expectedMacs() is empty for them and their
    // scans must list no device of the UDP families.
    switch (protocol) {
    case Protocol::Omv: return {0, 1};
    case Protocol::Maker: return {0, 1, 3};
    case Protocol::Record: return {0, 1, 4, 5};
    case Protocol::Encoder: return {0, 1};
    case Protocol::Hitron: return {0, 1, 3};
    case Protocol::Ostrel: return {0, 3};
    case Protocol::Truen: return {0, 1};
    }
    return {};
}

// Each parser's own class filter.
bool parserKeeps(const QJsonObject &device, int deviceClass)
{
    // Answers only for the parser; expectedMacs() also requires the reply socket to be open. A
    // GLINT recorder shows the difference: class 1 binds the Maker socket, yet the filter keeps
    // only QZ there, so GLINT is expected in classes 0 and 3 alone.
    if (deviceClass == 0)
        return true;
    const QString f = family(device);
    switch (protocolOf(device)) {
    case Protocol::Maker:
        return (deviceClass == 1 && f == QLatin1String("QZ")) || (deviceClass == 3 && f == QLatin1String("GLINT"));
    case Protocol::Record:
        return (deviceClass == 1 && f == QLatin1String("RN"))
               || (deviceClass == 4 && (f == QLatin1String("MOLT") || f == QLatin1String("iSCSI")))
               || (deviceClass == 5 && f == QLatin1String("MINI"));
    // HITRON devices are sorted by model text, since they share one family name. A model with
    // neither "QZC" nor "QZ-TRK16E" in it is expected in class 0 only.
    case Protocol::Hitron:
        return (deviceClass == 1 && text(device, "model").contains(QLatin1String("QZC")))
               || (deviceClass == 3 && text(device, "model").contains(QLatin1String("QZ-TRK16E")));
    default:
        return true; // no class filter; the socket decides
    }
}

// A TRUEN device whose search reply carries another command than the probe's:
// replies on that port are not checked for their command, so it is listed,
// but it is checked in a test of its own.
bool hasOtherTruenReplyCommand(const QJsonObject &device)
{
    return protocolOf(device) == Protocol::Truen && device.contains(QLatin1String("replyCommand"));
}

// UDP ports the scan of each class sends probes to.
QList<quint16> probePorts(int deviceClass)
{
    // Class 4, for example, gives only 40013, class 3 gives 1000, 1089 and 20000, and classes 2
    // and 6 give an empty list, meaning that no probe at all may arrive.
    QList<quint16> ports;
    const auto add = [&](quint16 port, const QList<int> &classes) {
        if (classes.contains(deviceClass))
            ports << port;
    };
    add(20000, {0, 1, 3});
    add(1000, {0, 1, 3});
    add(40013, {0, 1, 4, 5});
    add(32154, {0, 1});
    add(1089, {0, 3});
    add(42221, {0, 1});
    add(64988, {0, 1});
    // classTable() compares this list with the sorted ports from the simulator's log, so both
    // sides need the same order.
    std::sort(ports.begin(), ports.end());
    return ports;
}

// The first match wins: a registered device has no platform text, then the model codes are tried,
// and only then the firmware prefix. A model with an en2M code therefore stays en2M even when its
// firmware starts with "A1".
QString recordPlatform(const QJsonObject &device)
{
    if (device.value(QLatin1String("registered")).toBool())
        return QString();
    const QString model = text(device, "model");
    for (const QString &code : AppSettings::rnPlatformModelCodesEn2M()) {
        // The empty check matters because contains() is true for an empty string: one blank entry
        // in the settings list would otherwise match every model.
        if (!code.isEmpty() && model.contains(code))
            return QStringLiteral("en2M");
    }
    for (const QString &code : AppSettings::rnPlatformModelCodesEn1M()) {
        if (!code.isEmpty() && model.contains(code))
            return QStringLiteral("en1M");
    }
    const QString firmware = text(device, "firmware");
    if (firmware.startsWith(QLatin1String("A1")))
        return QStringLiteral("amba2M");
    if (firmware.startsWith(QLatin1String("A2")))
        return QStringLiteral("amba4M");
    if (firmware.startsWith(QLatin1String("A4")))
        return QStringLiteral("ambaCaas");
    if (firmware.startsWith(QLatin1String("S")))
        return QStringLiteral("surround");
    if (firmware.startsWith(QLatin1String("P")))
        return QStringLiteral("vorpex");
    // Reached by every other firmware text, including an empty one or a prefix between the known
    // ones such as "A3".
    return QStringLiteral("zepo");
}

QString lastOctetOne(const QString &ip)
{
    QStringList parts = ip.split(QLatin1Char('.'));
    parts.last() = QStringLiteral("1");
    return parts.join(QLatin1Char('.'));
}

QString sha1Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Probes as the protocols lay them out, byte by byte.
QByteArray recordProbe()
{
    // 4 + 367 = 371 bytes, the same length as the record an unregistered device sends back. The
    // first four bytes are the command word, low byte first, as in recordCommands().
    return QByteArray::fromHex("03000000") + QByteArray(367, '\0');
}

QByteArray hitronProbe()
{
    // 4 + 736 = 740 bytes. This probe and recordProbe() are longer than 128 bytes, so
    // probesAsLaidOut() compares them by hash instead of by hex text.
    return QByteArray::fromHex("e8030000") + QByteArray(736, '\0');
}

QByteArray ostrelProbe()
{
    return QByteArray::fromHex("5a3f000040000000") + QByteArray(104, '\0');
}

QByteArray encoderProbe()
{
    return QByteArray::fromHex("41444354050c0003ffe00000");
}

QByteArray truenProbe()
{
    // Adjacent literals are joined before fromHex() sees them, so the split only marks the groups:
    // 4 + 4 + 12 + 4 = 24 bytes.
    return QByteArray::fromHex("34523487" "01050000" "000000000000000000000000" "00000000");
}

QByteArray omvProbe()
{
    return QByteArrayLiteral("source=127.0.0.1&action=discovery");
}

// Takes the list by value so that callers can pass a temporary. Both MAC lists go through it
// because QHash::keys() comes in no fixed order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the later ones depend on it:
// classAllListsEveryFamily() fills m_classAll and m_classAllLog, which three other tests read.
// Each of those checks first that the data is there, so running one of them alone fails with a
// message rather than passing on nothing. classTable() makes its own scans.
class TestScanFamilies : public QObject
{
    Q_OBJECT

private:
    QList<QJsonObject> m_site;
    QHash<QString, camInfo> m_classAll;
    QList<QJsonObject> m_classAllLog; // the simulator's events during that scan
    // Kept in a member because scan() already returns the table; it holds the count of the latest
    // scan only, so it must be read before the next one.
    int m_lastFinishedCount = 0;

    // Runs one scan with a fresh engine and an empty table, so nothing carries over between
    // classes. The table, the signal count and the log are read as soon as discover() returns,
    // which means the whole scan has to take place inside that call.
    QHash<QString, camInfo> scan(int deviceClass, QList<QJsonObject> *log)
    {
        // The simulator's log grows over the whole run. Remembering its length here lets mid()
        // below cut out just the events that came after this point.
        const int logBefore = lab::readSimLog().size();
        CDiscoverDevices engine;
        // Only the UDP families: the vendor libraries are not part of the lab.
        engine.setVendorSearch({});
        QHash<QString, camInfo> table;
        engine.targetDevices = &table;
        // The spy has to be connected before discover() runs, or the signal would go uncounted.
        QSignalSpy finished(&engine, &CDiscoverDevices::finished);
        engine.discover(deviceClass);
        m_lastFinishedCount = finished.count();
        if (log)
            *log = lab::readSimLog().mid(logBefore);
        return table;
    }

    QStringList expectedMacs(int deviceClass) const
    {
        QStringList macs;
        for (const QJsonObject &device : m_site) {
            if (hasOtherTruenReplyCommand(device))
                continue;
            // A device is expected only if both conditions hold: the class opens the socket its
            // reply arrives on, and the parser does not filter it out.
            if (replySocketClasses(protocolOf(device)).contains(deviceClass) && parserKeeps(device, deviceClass))
                macs << listedMac(device);
        }
        return sorted(macs);
    }

    // Leaves out the same TRUEN devices as expectedMacs(), so the comparison of the two lists does
    // not depend on whether they were listed. Any other unexpected row stays in and makes the
    // comparison fail.
    QStringList foundMacs(const QHash<QString, camInfo> &table) const
    {
        QStringList macs = table.keys();
        for (const QJsonObject &device : m_site) {
            if (hasOtherTruenReplyCommand(device))
                macs.removeAll(listedMac(device));
        }
        return sorted(macs);
    }

    // A failed QCOMPARE in here returns from this helper only, not from the test that called it;
    // the caller has to ask currentTestFailed() and stop by itself.
    void checkDevice(const QJsonObject &device, const camInfo &info);

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY2(lab::selectLabInterface(lab::interfaceName()), "the lab interface is not among the usable interfaces");
        // The probe counts in probesAsLaidOut() are worked out from pcAddresses(), so the scan
        // must be using the same number of addresses.
        QCOMPARE(selectedNicIPv4Addresses().size(), lab::pcAddresses().size());
        // With a single address, a probe sent from the first address only could not be told from
        // one sent from every address.
        QVERIFY2(lab::pcAddresses().size() >= 2, "this test needs two pc addresses");
        m_site = siteDevices(lab::siteFile());
        QVERIFY(!m_site.isEmpty());
    }

    void classAllListsEveryFamily()
    {
        m_classAll = scan(ClassAll, &m_classAllLog);
        QCOMPARE(m_lastFinishedCount, 1);
        // Comparing whole lists catches extra rows as well as missing ones; the loop below then
        // checks the fields of each device.
        QCOMPARE(foundMacs(m_classAll), expectedMacs(ClassAll));
        for (const QJsonObject &device : m_site) {
            if (hasOtherTruenReplyCommand(device))
                continue;
            const QString mac = listedMac(device);
            QVERIFY2(m_classAll.contains(mac), qPrintable(mac));
            checkDevice(device, m_classAll.value(mac));
            // Without this, the loop would go on after a failed device and bury the first failure
            // under later ones.
            if (QTest::currentTestFailed())
                return;
        }
    }

    void probesAsLaidOut_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("probe");
        QTest::addColumn<int>("fromPort");
        QTest::addColumn<bool>("firstAddressOnly");

        // HITRON and the encoder protocol probe from their reply sockets,
        // bound to the interface's first address.
        QTest::newRow("device record") << 40013 << recordProbe() << 40013 << false;
        QTest::newRow("HITRON") << 20000 << hitronProbe() << 20001 << true;
        QTest::newRow("encoder protocol") << 32154 << encoderProbe() << 32153 << true;
        QTest::newRow("OSTREL") << 1089 << ostrelProbe() << 1089 << false;
        QTest::newRow("OMV") << 42221 << omvProbe() << 42221 << false;
        QTest::newRow("TRUEN") << 64988 << truenProbe() << 64988 << false;
    }
    void probesAsLaidOut()
    {
        QFETCH(int, port);
        QFETCH(QByteArray, probe);
        QFETCH(int, fromPort);
        QFETCH(bool, firstAddressOnly);

        QVERIFY2(!m_classAllLog.isEmpty(), "needs the class-0 scan of classAllListsEveryFamily");
        // Counts probes per sender address. If no probe reached the port, the loop checks nothing,
        // but the map stays empty and the comparisons after it fail.
        QMap<QString, int> probesFrom;
        for (const QJsonObject &event : m_classAllLog) {
            if (event.value("event") != "rx" || event.value("port").toInt() != port)
                continue;
            QCOMPARE(event.value("size").toInt(), probe.size());
            if (probe.size() <= 128)
                QCOMPARE(event.value("hex").toString(), QString::fromLatin1(probe.toHex()));
            else
                QCOMPARE(event.value("sha1").toString(), sha1Hex(probe));
            QCOMPARE(event.value("fromPort").toInt(), fromPort);
            probesFrom[event.value("from").toString()]++;
        }
        // Two rounds, each sending once per pc address; the probes that
        // leave from a reply socket go out that often from the first address.
        const QStringList pc = lab::pcAddresses();
        // With two pc addresses, the first branch expects one sender with 2 * 2 = 4 probes, the
        // other two senders with 2 probes each. Both add up to 4, so only the sender addresses
        // tell the cases apart.
        if (firstAddressOnly) {
            QCOMPARE(probesFrom.keys(), QStringList{pc.first()});
            QCOMPARE(probesFrom.value(pc.first()), 2 * pc.size());
        } else {
            QCOMPARE(probesFrom.size(), pc.size());
            for (const QString &address : pc)
                QCOMPARE(probesFrom.value(address), 2);
        }
    }

    void classTable_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::newRow("0 All") << int(ClassAll);
        QTest::newRow("1 QZ CAMERA") << int(ClassQzCamera);
        QTest::newRow("2 MERIDOX") << int(ClassMeridox);
        QTest::newRow("3 Kestra") << int(ClassKestra);
        QTest::newRow("4 VIDEV") << int(ClassVidev);
        QTest::newRow("5 REREZE") << int(ClassRereze);
        QTest::newRow("6 ONVIF") << int(ClassOnvif);
    }
    void classTable()
    {
        QFETCH(int, deviceClass);
        QList<QJsonObject> log;
        const QHash<QString, camInfo> table = scan(deviceClass, &log);
        QCOMPARE(m_lastFinishedCount, 1);
        QCOMPARE(foundMacs(table), expectedMacs(deviceClass));
        // The MAC comparison above does not look at the type, so every row is matched back to its
        // site device here to check the family it is listed under.
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            for (const QJsonObject &device : m_site) {
                if (listedMac(device) == it.key())
                    QCOMPARE(it->type, family(device));
            }
        }

        QList<quint16> probed;
        for (const QJsonObject &event : log) {
            const quint16 port = quint16(event.value("port").toInt());
            // Each port is noted once however many devices, rounds and addresses hit it, since
            // only the set of ports is compared.
            if (event.value("event") == "rx" && !probed.contains(port))
                probed << port;
        }
        std::sort(probed.begin(), probed.end());
        QCOMPARE(probed, probePorts(deviceClass));
    }

    void truenOnlySearchRepliesAreListed()
    {
        // Port 64988 also carries other PCs' settings packets, which hold a
        // password: only a search reply becomes a row. A device whose answer
        // carries another command word is therefore not listed.
        QVERIFY2(!m_classAll.isEmpty(), "needs the class-0 scan of classAllListsEveryFamily");
        int checked = 0;
        for (const QJsonObject &device : m_site) {
            if (!hasOtherTruenReplyCommand(device))
                continue;
            ++checked;
            const QString mac = listedMac(device);
            QVERIFY2(!m_classAll.contains(mac),
                     qPrintable(QStringLiteral("TRUEN %1 answered with command %2 and was listed")
                                    .arg(mac, text(device, "replyCommand"))));
        }
        // A site file without such a device would let the loop pass without checking anything.
        QVERIFY(checked > 0);
    }

    // The device record's commands, sent as a PC would: a copy of the
    // device's own reply with the command, the account and the changed
    // fields written over it. The device answers with its record, the
    // command echoed and a status.
    void recordCommands_data()
    {
        // QFETCH needs the exact column type, hence 5u for quint32 and an explicit QByteArray for
        // the address; a plain literal becomes a QString.
        QTest::addColumn<quint32>("command");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("ip");
        QTest::addColumn<int>("webPort");
        QTest::addColumn<int>("size");
        QTest::addColumn<quint32>("status");

        // The row order matters. This one moves the camera's web port to 8088; the later rows ask
        // for 8089, 0 or 80, so a refused port showing up in the answer would be noticed.
        QTest::newRow("set-network accepted") << 5u << "1234" << QByteArray() << 8088 << 371 << 0u;
        QTest::newRow("wrong password") << 5u << "4321" << QByteArray() << 8089 << 371 << 5u;
        QTest::newRow("port 0") << 5u << "1234" << QByteArray() << 0 << 371 << 3u;
        QTest::newRow("address of three numbers") << 5u << "1234" << QByteArray("10.81.3") << 80 << 371 << 2u;
        // The size is that of a record with registration data, so the 371-byte reply of an
        // unregistered camera is filled up with 288 zero bytes.
        QTest::newRow("a camera keeps no registration") << 2000u << "1234" << QByteArray() << 80 << 659 << 1u;
    }
    void recordCommands()
    {
        QFETCH(quint32, command);
        QFETCH(QString, password);
        QFETCH(QByteArray, ip);
        QFETCH(int, webPort);
        QFETCH(int, size);
        QFETCH(quint32, status);

        const QString mac = QStringLiteral("00:1C:A8:31:00:01"); // an RN camera answering by broadcast
        QVERIFY2(m_classAll.contains(mac), "needs the class-0 scan of classAllListsEveryFamily");
        QByteArray request = m_classAll.value(mac).rawReply.left(size);
        request.append(QByteArray(size - request.size(), '\0'));
        // leftJustified() with truncation returns exactly the given width, so replace() never
        // shifts the fields behind it, and zeros wipe what is left of a longer old text.
        auto put = [&](int offset, const QByteArray &bytes, int width) {
            request.replace(offset, width, bytes.leftJustified(width, '\0', true));
        };
        // Writes a number low byte first: 8088 is 0x1f98 and becomes 98 1f, and command 5 in four
        // bytes becomes 05 00 00 00.
        auto le = [](quint32 v, int bytes) {
            QByteArray out;
            for (int i = 0; i < bytes; ++i)
                out.append(char((v >> (8 * i)) & 0xff));
            return out;
        };
        put(0, le(command, 4), 4);
        // Clears the status word, the field in which the device returns its result.
        put(4, le(0, 4), 4);
        put(8, "admin", 32);
        // The field takes the 16 raw bytes of the MD5 hash, not hex text, and the other 16 bytes
        // are zero.
        put(40, QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5), 32);
        put(328, "10.81.0.53", 32);
        put(360, le(quint32(webPort), 2), 2);
        // An empty value leaves the camera's own address from the copied reply in place, so only
        // the row about the address changes it.
        if (!ip.isEmpty())
            put(232, ip, 32);

        QUdpSocket replies;
        // Bound before the request goes out, so that a quick answer is not lost. The shared bind
        // lets other sockets use port 40014 at the same time.
        QVERIFY(replies.bind(QHostAddress::AnyIPv4, 40014, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress(lab::pcAddresses().first()), 40013, QUdpSocket::ShareAddress));
        const int logBefore = lab::readSimLog().size();
        QCOMPARE(sender.writeDatagram(request, QHostAddress::Broadcast, 40013), qint64(size));

        QByteArray answer;
        // Waits at most 30 * 100 ms, about three seconds, and stops at the first round that brings
        // a match.
        for (int i = 0; i < 30 && answer.isEmpty(); ++i) {
            replies.waitForReadyRead(100);
            while (replies.hasPendingDatagrams()) {
                const QByteArray d = replies.receiveDatagram().data();
                // Other devices may answer on this port too, so a datagram counts only with this
                // camera's MAC at offset 72 and the command echoed. The size check comes first, so
                // a short datagram is never taken for a record.
                if (d.size() >= 371 && d.mid(72, mac.size()) == mac.toLatin1() && d.left(4) == le(command, 4))
                    answer = d;
            }
        }
        QVERIFY2(!answer.isEmpty(), "no answer with the request's command and the device's MAC");
        QCOMPARE(answer.mid(4, 4), le(status, 4));
        const bool accepted = status == 0;
        // The answer is the device's record as it stands afterwards: the
        // new port only when the change was taken.
        QCOMPARE(answer.mid(360, 2) == le(quint32(webPort), 2), accepted);

        const QString expectedEvent = accepted ? QStringLiteral("state") : QStringLiteral("rejected");
        // The log is polled because the event need not be written by the time the answer arrives.
        // The search starts at logBefore, so an event of an earlier row cannot satisfy it.
        QVERIFY(lab::waitForSimLog([&](const QList<QJsonObject> &log) {
            for (int i = logBefore; i < log.size(); ++i) {
                if (log.at(i).value("event").toString() == expectedEvent && log.at(i).value("device").toString() == mac
                    && (accepted || log.at(i).value("status").toInt() == int(status)))
                    return true;
            }
            return false;
        }, 5000));
        if (accepted) {
            for (const QJsonObject &event : lab::readSimLog().mid(logBefore)) {
                if (event.value("event") != "state")
                    continue;
                QCOMPARE(event.value("changed").toObject().value("ports.web").toInt(), webPort);
                QCOMPARE(event.value("changed").toObject().value("dns").toString(), QStringLiteral("10.81.0.53"));
                QVERIFY(event.value("identityEchoed").toBool());
            }
        }
    }
};

// The defaults passed to text(), number() and toInt() are the values expected when the site file
// leaves a key out, so changing one changes what is demanded of every device without that key.
void TestScanFamilies::checkDevice(const QJsonObject &d, const camInfo &info)
{
    const QString mac = listedMac(d);
    const QString ip = text(d, "ip");
    QCOMPARE(info.mac, mac);
    QCOMPARE(info.ip, ip);
    const QString netmask = text(d, "netmask", QStringLiteral("255.255.0.0"));
    const QString dhcp = d.value(QLatin1String("dhcp")).toBool() ? QStringLiteral("true") : QStringLiteral("false");

    switch (protocolOf(d)) {
    case Protocol::Maker:
        QCOMPARE(info.type, family(d));
        QCOMPARE(info.version, text(d, "firmware"));
        QCOMPARE(info.httpPort, QString::number(d.value("ports").toObject().value("http").toInt(80)));
        break;

    case Protocol::Record: {
        const QString f = family(d);
        const bool registered = d.value(QLatin1String("registered")).toBool();
        QCOMPARE(info.type, f);
        QCOMPARE(info.model, text(d, "model"));
        QCOMPARE(info.product, text(d, "product"));
        QCOMPARE(info.name, f == QLatin1String("MOLT")   ? QStringLiteral("Halvard NAS")
                            : f == QLatin1String("MINI")  ? QStringLiteral("Halvard MINI")
                            : f == QLatin1String("iSCSI") ? QStringLiteral("Halvard NAS RACK")
                                                          : text(d, "model"));
        QCOMPARE(info.version, text(d, "firmware"));
        QCOMPARE(info.netmask, netmask);
        QCOMPARE(info.gateway, text(d, "gateway"));
        QCOMPARE(info.dns, text(d, "dns"));
        QCOMPARE(info.dhcp, dhcp);
        const QJsonObject ports = d.value("ports").toObject();
        QCOMPARE(info.webPort, QString::number(ports.value("web").toInt(80)));
        QCOMPARE(info.httpPort, info.webPort);
        QCOMPARE(info.controlPort, QString::number(ports.value("control").toInt(30001)));
        QCOMPARE(info.videoPort, QString::number(ports.value("video").toInt(30002)));
        QCOMPARE(info.audioRxPort, QString::number(ports.value("audioRx").toInt(30003)));
        QCOMPARE(info.audioTxPort, QString::number(ports.value("audioTx").toInt(30004)));
        QCOMPARE(info.fwPlatform, recordPlatform(d));
        QCOMPARE(info.rawReply.size(), registered ? 659 : 371);
        // The same site value is expected in different places. MOLT and MINI show it as linkState;
        // for RN and iSCSI linkState stays 0 and the value selects the IP version. An iSCSI device
        // without the key defaults to 0 and must therefore read IPv6.
        const int linkState = number(d, "linkState", f == QLatin1String("RN") ? 1 : 0);
        if (f == QLatin1String("MOLT") || f == QLatin1String("MINI")) {
            QCOMPARE(info.linkState, linkState);
        } else {
            QCOMPARE(info.linkState, 0);
            QCOMPARE(info.ipVersion, linkState != 0 ? QStringLiteral("IPv4") : QStringLiteral("IPv6"));
        }
        // The reply travels back whole in later requests: its last byte too.
        QCOMPARE(int(quint8(info.rawReply.at(370))), number(d, "reserved"));
        if (registered) {
            const QJsonObject r = d.value("registration").toObject();
            QCOMPARE(info.registrantType, r.value("registrantType").toString());
            QCOMPARE(info.company, r.value("company").toString());
            QCOMPARE(info.registrantName, r.value("fullName").toString());
            QCOMPARE(info.email, r.value("email").toString());
            QCOMPARE(info.phone, r.value("phone").toString());
        }
        break;
    }

    case Protocol::Hitron: {
        const bool https = d.value(QLatin1String("https")).toBool();
        // Only one port is listed: with HTTPS on, both httpPort and webPort carry the HTTPS port,
        // 443 unless the site says otherwise.
        const QString port = QString::number(https ? number(d, "httpsPort", 443) : number(d, "httpPort", 80));
        QCOMPARE(info.type, QStringLiteral("HITRON"));
        QCOMPARE(info.name, text(d, "model"));
        QCOMPARE(info.model, text(d, "model"));
        QCOMPARE(info.version, text(d, "firmware"));
        QCOMPARE(info.netmask, netmask);
        QCOMPARE(info.gateway, lastOctetOne(ip));
        QCOMPARE(info.dhcp, dhcp);
        QCOMPARE(info.httpsEnabled, https);
        QCOMPARE(info.httpPort, port);
        QCOMPARE(info.webPort, port);
        break;
    }

    case Protocol::Omv:
        QCOMPARE(info.type, QStringLiteral("OMV"));
        QCOMPARE(info.fwPlatform, QStringLiteral("omv"));
        QCOMPARE(info.name, text(d, "name"));
        QCOMPARE(info.model, text(d, "model"));
        QCOMPARE(info.version, text(d, "firmware"));
        QCOMPARE(info.netmask, netmask);
        QCOMPARE(info.gateway, text(d, "gateway"));
        QCOMPARE(info.dhcp, dhcp);
        QCOMPARE(info.authRequired, d.value(QLatin1String("authRequired")).toBool());
        QCOMPARE(info.httpPort, QString::number(number(d, "httpPort", 80)));
        break;

    case Protocol::Truen: {
        const QString httpPort = QString::number(
            d.contains(QLatin1String("http")) ? d.value("http").toObject().value("port").toInt() : number(d, "httpPort", 80));
        QCOMPARE(info.type, QStringLiteral("TRUEN"));
        QCOMPARE(info.name, text(d, "name"));
        QCOMPARE(info.model, text(d, "name"));
        QCOMPARE(info.version, text(d, "firmware"));
        QCOMPARE(info.netmask, netmask);
        QCOMPARE(info.gateway, text(d, "gateway"));
        QCOMPARE(info.dhcp, dhcp);
        QCOMPARE(info.httpPort, httpPort);
        QCOMPARE(info.webPort, httpPort);
        // The site's "dataPort" is expected in livePort, while info.dataPort repeats the web port.
        QCOMPARE(info.dataPort, httpPort);
        QCOMPARE(info.livePort, QString::number(number(d, "dataPort")));
        break;
    }

    case Protocol::Ostrel: {
        const QStringList v = text(d, "firmware").split(QLatin1Char('.'));
        const QString model = text(d, "model");
        QCOMPARE(info.type, QStringLiteral("OSTREL"));
        QCOMPARE(info.model, model.contains(QLatin1String("VELTRUNE")) ? QStringLiteral("QZ-TRK16C") : model);
        QCOMPARE(info.name, info.model);
        QCOMPARE(info.version, QStringList({v.at(0), v.at(1), QStringLiteral("0"), v.at(2), v.at(3)}).join('.'));
        const int mode = number(d, "addressMode");
        // Modes 4 to 6 count as DHCP; a missing key reads as 0 and gives "false". The encoder
        // protocol below works differently: there 0 means DHCP and a missing key counts as 1.
        QCOMPARE(info.dhcp, mode >= 4 && mode <= 6 ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(info.webPort, QString::number(number(d, "webPort")));
        QCOMPARE(info.httpPort, info.webPort);
        QCOMPARE(info.gateway, lastOctetOne(ip));
        QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
        break;
    }

    case Protocol::Encoder: {
        // For an RN camera on this protocol the name repeats the model and the version is listed
        // as "-"; other devices show the name and firmware from the site file.
        const bool rn = family(d) == QLatin1String("RN");
        const QJsonObject ports = d.value("ports").toObject();
        const QJsonObject pppoe = d.value("pppoe").toObject();
        QCOMPARE(info.type, family(d));
        QCOMPARE(info.model, text(d, "model"));
        QCOMPARE(info.name, rn ? text(d, "model") : text(d, "name"));
        QCOMPARE(info.version, rn ? QStringLiteral("-") : text(d, "firmware"));
        QCOMPARE(info.dhcp, number(d, "addressMode", 1) == 0 ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(info.netmask, netmask);
        QCOMPARE(info.gateway, text(d, "gateway", QStringLiteral("0.0.0.0")));
        QCOMPARE(info.dns, text(d, "dns", QStringLiteral("0.0.0.0")));
        QCOMPARE(info.dns2, text(d, "dns2", QStringLiteral("0.0.0.0")));
        QCOMPARE(info.dnsManual, number(d, "dnsManual"));
        QCOMPARE(info.guestAllow, d.value(QLatin1String("guestAllow")).toBool());
        QCOMPARE(info.pppoeUser, pppoe.value("user").toString());
        QCOMPARE(info.pppoePassword, pppoe.value("password").toString());
        QCOMPARE(info.pppoeService, pppoe.value("service").toString());
        QCOMPARE(info.videoPort, QString::number(ports.value("video").toInt(9000)));
        QCOMPARE(info.httpPort, QString::number(ports.value("http").toInt(80)));
        break;
    }
    }
}

QTEST_GUILESS_MAIN(TestScanFamilies)
#include "tst_scan_families.moc"
