// Scans a site on which a few devices misbehave (the simulator's HOSTILE
// kind): one floods every reply port and WS-Discovery with random, half-valid
// and oversized datagrams and answers searches with other devices' MACs in
// both cases; others are listed as RN, GLINT or QZ devices and then answer
// HTTP with a body that never ends, half a body and silence, or nothing at
// all. The scan must end in bounded time, list every honest device, make no
// row of random bytes where a MAC text can tell, and keep the window's event
// loop turning while it waits.
//
// The time bounds here are generous guards against a hang, not performance
// figures; the figures themselves are printed.

#include "EventLoopWatchdog.h"
#include "LabEnvironment.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"

#include "app/MainWindow.h"
#include "devicelist/UDiscoverForm.h"
#include "base/AppSettings.h"
#include "discovery/CDiscoverDevices.h"
#include "discovery/COnvifSearcher.h"
#include "base/ProcessState.h"
#include "platform/PlatformServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kHttpTimeoutMs = 2000;
// How long the window may go without serving its event loop outside the
// parts that are designed to block (vendor searches, the WS-Discovery poll,
// the table rebuild).
constexpr qint64 kMaxGapMs = 2000;

const QString kWaitsPhase = QStringLiteral("probe rounds and serial pass");
const QString kBlockingPhase = QStringLiteral("table rebuild and ONVIF pass");
const QString kAfterPhase = QStringLiteral("after the scan (pictures loading)");

QString family(const QJsonObject &device)
{
    return device.value(QStringLiteral("family")).toString();
}

bool isHostile(const QJsonObject &device)
{
    return family(device) == QLatin1String("HOSTILE");
}

// The device table's key: the maker's packet, the device record and the OMV
// text carry the MAC as the device writes it; the other parsers upper-case it.
QString listedMac(const QJsonObject &device)
{
    const QString f = family(device);
    const QString mac = device.value(QStringLiteral("mac")).toString();
    const bool encoder = mac.toUpper().startsWith(QLatin1String("00:0A:61:"));
    const bool keepsCase = f == QLatin1String("QZ") || f == QLatin1String("GLINT") || f == QLatin1String("OMV")
        || f == QLatin1String("MOLT") || f == QLatin1String("MINI") || f == QLatin1String("iSCSI")
        || (f == QLatin1String("RN") && !encoder);
    return keepsCase ? mac : mac.toUpper();
}

QString listedType(const QJsonObject &device)
{
    if (family(device) == QLatin1String("ONVIF")
        && device.value(QStringLiteral("model")).toString().toLower().contains(QLatin1String("-mrdx")))
        return QStringLiteral("TONMIND");
    return family(device);
}

// A scan's floor: the two fixed waits, the WS-Discovery window of every pc
// address, and one HTTP time-out for the serial numbers that the hostile
// devices hold back.
qint64 floorMs()
{
    return 2 * CDiscoverDevices::RoundWaitMs + qint64(COnvifSearcher::ReplyWindowMs) * lab::pcAddresses().size()
        + kHttpTimeoutMs;
}

QList<QJsonObject> eventsSince(int mark, const QString &event)
{
    QList<QJsonObject> out;
    const QList<QJsonObject> log = lab::readSimLog();
    for (int i = mark; i < log.size(); ++i) {
        if (log.at(i).value(QStringLiteral("event")).toString() == event)
            out << log.at(i);
    }
    return out;
}

} // namespace

class TestHostileScan : public QObject
{
    Q_OBJECT

private:
    QuietPlatform m_platform;
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_workDir;
    QString m_previousDir;
    QList<QJsonObject> m_honest;
    QList<QJsonObject> m_hostile;
    QStringList m_echoed; // honest MACs the hostile device repeats

    // Every honest device is listed; those whose MAC nobody forges are listed
    // as themselves.
    void checkHonestDevicesListed(const QHash<QString, camInfo> &table)
    {
        for (const QJsonObject &device : qAsConst(m_honest)) {
            const QString mac = listedMac(device);
            QVERIFY2(table.contains(mac), qPrintable(QStringLiteral("honest %1 %2 is not listed").arg(family(device), mac)));
            if (m_echoed.contains(mac, Qt::CaseInsensitive))
                continue;
            const camInfo &info = table[mac];
            QCOMPARE(info.type, listedType(device));
            QCOMPARE(info.ip, device.value(QStringLiteral("ip")).toString());
        }
    }

    // The flood's random datagrams make no row with a random MAC, except
    // where nothing in the format can tell noise from a device: TRUEN and
    // encoder-protocol replies, whose magic the flood writes in front of
    // random bytes, carry their MAC as six raw bytes and are kept however
    // inconsistent. The encoder protocol's rows take the sender's address,
    // a hostile device's. A datagram of zeros on the OSTREL port, which has
    // no magic and lists a cut reply, reads as the zero MAC.
    void checkNoRandomMacRows(const QHash<QString, camInfo> &table)
    {
        QSet<QString> known;
        QSet<QString> hostileAddresses;
        for (const QJsonObject &device : qAsConst(m_honest))
            known << listedMac(device).toUpper();
        for (const QJsonObject &device : qAsConst(m_hostile)) {
            known << device.value(QStringLiteral("mac")).toString().toUpper();
            hostileAddresses << device.value(QStringLiteral("ip")).toString();
        }
        for (const QString &mac : qAsConst(m_echoed))
            known << mac.toUpper();

        int forgedMagic = 0;
        for (const camInfo &row : table) {
            if (known.contains(row.mac.toUpper()))
                continue;
            const bool encoderProtocol = (row.type == QLatin1String("ETRO") || row.type == QLatin1String("RN"))
                && hostileAddresses.contains(row.ip);
            if (row.type == QLatin1String("TRUEN") || encoderProtocol) {
                ++forgedMagic;
                continue;
            }
            if (row.type == QLatin1String("OSTREL") && row.mac == QLatin1String("00:00:00:00:00:00"))
                continue;
            QFAIL(qPrintable(QStringLiteral("a %1 row with the random MAC %2 (address %3)")
                                 .arg(row.type, row.mac, row.ip)));
        }
        qInfo().noquote() << QStringLiteral("rows from forged TRUEN and encoder-protocol magic: %1").arg(forgedMagic);
    }

    int extraRows(const QHash<QString, camInfo> &table) const
    {
        int honest = 0;
        for (const QJsonObject &device : m_honest)
            honest += table.contains(listedMac(device)) ? 1 : 0;
        return table.size() - honest;
    }

    // The hostile devices that pose as RN or GLINT devices keep "N/A": no
    // part of a body that stalled or never ended becomes a serial number.
    void checkPersonasHaveNoSerial(const QHash<QString, camInfo> &table)
    {
        for (const QJsonObject &device : qAsConst(m_hostile)) {
            const QString looksLike = device.value(QStringLiteral("looksLike")).toString();
            if (looksLike != QLatin1String("RN") && looksLike != QLatin1String("GLINT"))
                continue;
            const QString mac = device.value(QStringLiteral("mac")).toString();
            QVERIFY2(table.contains(mac), qPrintable(QStringLiteral("the %1 look-alike %2 is not listed").arg(looksLike, mac)));
            QCOMPARE(table[mac].type, looksLike);
            QCOMPARE(table[mac].serialNumber, QStringLiteral("N/A"));
        }
    }

    // What the hostile devices saw: proof that the scan met each misbehaviour.
    void checkMisbehavioursWereMet(int mark, bool withPictures)
    {
        QVERIFY2(!eventsSince(mark, QStringLiteral("hostile-flood")).isEmpty() || floodAlreadyRunning(mark),
                 "the flooder never started");
        const QList<QJsonObject> requests = eventsSince(mark, QStringLiteral("hostile-http"));
        auto met = [&](const QString &mac, const QString &path, const QString &answer, bool authorized) {
            for (const QJsonObject &r : requests) {
                if (r.value(QStringLiteral("device")).toString() == mac && r.value(QStringLiteral("path")).toString() == path
                    && r.value(QStringLiteral("answer")).toString() == answer
                    && r.value(QStringLiteral("authorization")).toBool() == authorized)
                    return true;
            }
            return false;
        };
        // The Digest retry of the RN serial query meets the endless body.
        QVERIFY(met(QStringLiteral("02:BA:D0:00:00:02"), QStringLiteral("/brand.xml"), QStringLiteral("endless"), true));
        QVERIFY(met(QStringLiteral("02:BA:D0:00:00:03"), QStringLiteral("/api/publicCmd"), QStringLiteral("stall"), false));
        QVERIFY(met(QStringLiteral("02:BA:D0:00:00:05"), QStringLiteral("/brand.xml"), QStringLiteral("silent"), false));
        QVERIFY(met(QStringLiteral("02:BA:D0:00:00:06"), QStringLiteral("/api/publicCmd"), QStringLiteral("endless"), false));
        if (withPictures)
            QVERIFY(met(QStringLiteral("02:BA:D0:00:00:04"), QStringLiteral("/image2/jpeg"), QStringLiteral("endless"), false));
    }

    bool floodAlreadyRunning(int mark) const
    {
        // Started by an earlier scan and not stopped since.
        const QList<QJsonObject> log = lab::readSimLog();
        QString lastPhase;
        for (int i = 0; i < mark && i < log.size(); ++i) {
            if (log.at(i).value(QStringLiteral("event")).toString() == QLatin1String("hostile-flood"))
                lastPhase = log.at(i).value(QStringLiteral("phase")).toString();
        }
        return lastPhase == QLatin1String("start");
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        QVERIFY(m_settingsDir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_hostile_scan"), m_settingsDir.path());
        {
            QSettings settings;
            settings.setValue(QStringLiteral("http/timeoutMs"), kHttpTimeoutMs);
        }
        // The login box writes its settings file into the working folder.
        QVERIFY(m_workDir.isValid());
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_workDir.path()));
        PlatformServices::setInstance(&m_platform);

        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        for (const QJsonObject &device : siteDevices(lab::siteFile())) {
            if (isHostile(device)) {
                m_hostile << device;
                for (const QJsonValue &mac : device.value(QStringLiteral("echoMacs")).toArray())
                    m_echoed << mac.toString();
            } else {
                m_honest << device;
            }
        }
        QVERIFY(!m_honest.isEmpty());
        QVERIFY2(m_hostile.size() >= 5, "the site needs the flooder and the four web misbehaviours");
    }

    void cleanupTestCase()
    {
        PlatformServices::setInstance(nullptr);
        QDir::setCurrent(m_previousDir);
    }

    // The user's road: the page's scan button, with the account logged in and
    // pictures on, so that the pictures' requests meet the hostile web
    // servers too.
    void scanThroughTheWindow()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        window.discoveryEngine().setVendorSearch({}); // no vendor libraries in the lab
        UDiscoverForm *page = window.discoverPage();
        page->editUser->setText(QStringLiteral("admin"));
        page->editPassword->setText(QStringLiteral("Lab~Pass!(7)"));
        page->clickedLogin();
        page->uckBoxThumbnail->setChecked(true);
        page->ucomboBoxDevices->setCurrentIndex(ClassAll);

        EventLoopWatchdog watchdog;
        // The engine says "finished" once when the probe rounds and the serial
        // pass have ended; the table rebuild and the ONVIF pass follow.
        bool marked = false;
        QObject::connect(&window.discoveryEngine(), &CDiscoverDevices::finished, &window, [&] {
            if (!marked) {
                marked = true;
                watchdog.mark(kBlockingPhase);
            }
        });

        const int mark = lab::readSimLog().size();
        QElapsedTimer clock;
        watchdog.start(kWaitsPhase);
        clock.start();
        page->upushBtnSearch->click();
        const qint64 scanMs = clock.elapsed();
        watchdog.mark(kAfterPhase);
        // The pictures load asynchronously; the window must keep turning
        // while the hostile servers hold their connections.
        QTest::qWait(kHttpTimeoutMs + 1000);
        watchdog.stop();

        const QHash<QString, camInfo> &table = window.devices();
        qInfo().noquote() << QStringLiteral("scan through the window: %1 ms (floor %2 ms, bound %3 ms), %4 rows, "
                                            "%5 not honest devices")
                                 .arg(scanMs).arg(floorMs()).arg(3 * floorMs()).arg(table.size()).arg(extraRows(table));
        qInfo().noquote() << watchdog.report();

        QVERIFY2(marked, "the engine never said the probe rounds had ended");
        QVERIFY2(scanMs < 3 * floorMs(), qPrintable(QStringLiteral("the scan took %1 ms").arg(scanMs)));
        QVERIFY2(watchdog.phase(kWaitsPhase).largestGapMs < kMaxGapMs, qPrintable(watchdog.report()));
        QVERIFY2(watchdog.phase(kAfterPhase).largestGapMs < kMaxGapMs, qPrintable(watchdog.report()));
        QVERIFY(watchdog.phase(kWaitsPhase).ticks > 0);
        QVERIFY(watchdog.phase(kAfterPhase).ticks > 0);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Completed scan!"));
        QVERIFY(page->isEnabled());

        checkHonestDevicesListed(table);
        checkNoRandomMacRows(table);
        checkPersonasHaveNoSerial(table);
        checkMisbehavioursWereMet(mark, true);
    }

    // The engine and the ONVIF pass directly, started while the flood of the
    // first scan is still going: the flood now reaches the sockets from the
    // first bind on.
    void scanIntoAnOngoingFlood()
    {
        const int mark = lab::readSimLog().size();
        CDiscoverDevices engine;
        engine.setVendorSearch({});
        QHash<QString, camInfo> table;
        engine.targetDevices = &table;
        deviceFilterIndex = ClassAll;

        EventLoopWatchdog watchdog;
        QElapsedTimer clock;
        watchdog.start(kWaitsPhase);
        clock.start();
        engine.discover(ClassAll);
        watchdog.mark(kBlockingPhase);
        engine.startOnvifSearch(false);
        const qint64 scanMs = clock.elapsed();
        watchdog.stop();

        qInfo().noquote() << QStringLiteral("scan into an ongoing flood: %1 ms (floor %2 ms), %3 rows, %4 not honest, "
                                            "%5 replies dropped by a full queue")
                                 .arg(scanMs).arg(floorMs()).arg(table.size()).arg(extraRows(table))
                                 .arg(engine.droppedReplies());
        qInfo().noquote() << watchdog.report();

        QVERIFY2(scanMs < 3 * floorMs(), qPrintable(QStringLiteral("the scan took %1 ms").arg(scanMs)));
        QVERIFY2(watchdog.phase(kWaitsPhase).largestGapMs < kMaxGapMs, qPrintable(watchdog.report()));
        checkHonestDevicesListed(table);
        checkNoRandomMacRows(table);
        checkPersonasHaveNoSerial(table);
        checkMisbehavioursWereMet(mark, false);
    }

    // The hostile device is part of the lab, and the lab must stay safe: its
    // flood ends by itself once nobody probes, and never exceeded its rate.
    void theFloodEndsByItself()
    {
        const QJsonObject flooder = m_hostile.first();
        const int perSecond = flooder.value(QStringLiteral("flood")).toObject().value(QStringLiteral("perSecond")).toInt();
        const int quietMs = flooder.value(QStringLiteral("flood")).toObject().value(QStringLiteral("quietStopMs")).toInt();
        QVERIFY(perSecond > 0 && quietMs > 0);
        QList<QJsonObject> stops;
        QVERIFY2(lab::waitForSimLog([&](const QList<QJsonObject> &log) {
                     stops.clear();
                     for (const QJsonObject &event : log) {
                         if (event.value(QStringLiteral("event")).toString() == QLatin1String("hostile-flood")
                             && event.value(QStringLiteral("phase")).toString() == QLatin1String("stop"))
                             stops << event;
                     }
                     return !stops.isEmpty() && !floodAlreadyRunning(log.size());
                 }, quietMs + 3000),
                 "the flood did not stop after the probes ended");
        for (const QJsonObject &stop : qAsConst(stops)) {
            const double sent = stop.value(QStringLiteral("sent")).toDouble();
            const double ranMs = stop.value(QStringLiteral("ranMs")).toDouble();
            qInfo().noquote() << QStringLiteral("flood: %1 datagrams (%2 MB) in %3 ms, %4 refused by the kernel, reason: %5")
                                     .arg(sent).arg(stop.value(QStringLiteral("bytes")).toDouble() / 1e6, 0, 'f', 1)
                                     .arg(ranMs).arg(stop.value(QStringLiteral("failed")).toDouble())
                                     .arg(stop.value(QStringLiteral("reason")).toString());
            QVERIFY(sent > 0);
            QVERIFY(sent + stop.value(QStringLiteral("failed")).toDouble() <= perSecond * (ranMs / 1000.0 + 1));
            QCOMPARE(stop.value(QStringLiteral("reason")).toString(), QStringLiteral("no probe"));
        }
    }
};

QTEST_MAIN(TestHostileScan)
#include "tst_hostile_scan.moc"
