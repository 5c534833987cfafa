// The ONVIF pass, the TONMIND query and the serial-number pass against a
// site of WS-Discovery devices, MERIDOX cameras with their web interface,
// and recorders and RN cameras that answer their serial-number queries in
// every way a real unit does (or does not). Expected values are worked out
// here from the site file and the device class, and the simulator's log
// says what the devices were asked.

#include "LabEnvironment.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"

#include "app/MainWindow.h"
#include "devicelist/CDiscoverFilterModel.h"
#include "devicelist/UDiscoverForm.h"
#include "base/AppSettings.h"
#include "discovery/CDiscoverDevices.h"
#include "discovery/COnvifSearcher.h"
#include "base/ProcessState.h"
#include "platform/PlatformServices.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QtTest>

namespace {

const QString kPassword = QStringLiteral("Lab&Pass#7");
const QString kOnvifNetworkNs = QStringLiteral("http://www.onvif.org/ver10/network/wsdl");

QString text(const QJsonObject &device, const char *key, const QString &fallback = QString())
{
    return device.value(QLatin1String(key)).toString(fallback);
}

QJsonObject onvifOptions(const QJsonObject &device)
{
    return device.value(QStringLiteral("onvif")).toObject();
}

QString family(const QJsonObject &device)
{
    return text(device, "family");
}

bool speaksOnvif(const QJsonObject &device)
{
    const QJsonValue onvif = device.value(QStringLiteral("onvif"));
    return family(device) == QLatin1String("ONVIF") || onvif.isObject() || onvif.toBool();
}

bool hasHttp(const QJsonObject &device)
{
    return device.value(QStringLiteral("http")).isObject();
}

bool hangs(const QJsonObject &device)
{
    return device.value(QStringLiteral("httpHang")).toBool();
}

QString hardwareOf(const QJsonObject &device)
{
    return onvifOptions(device).value(QStringLiteral("hardware")).toString(text(device, "model"));
}

QString onvifNameOf(const QJsonObject &device)
{
    return onvifOptions(device).value(QStringLiteral("name")).toString(text(device, "name", hardwareOf(device)));
}

// The host in the device's transport address.
QString transportHost(const QJsonObject &device)
{
    return onvifOptions(device).value(QStringLiteral("xaddrHost")).toString(text(device, "ip"));
}

// This site states every web port other than 80 as onvif.httpPort or
// http.port.
QString transportPort(const QJsonObject &device)
{
    const int port = onvifOptions(device).value(QStringLiteral("httpPort"))
                         .toInt(device.value(QStringLiteral("http")).toObject().value(QStringLiteral("port")).toInt(80));
    return QString::number(port);
}

bool isTagged(const QJsonObject &device)
{
    return hardwareOf(device).contains(QLatin1String("-mrdx"), Qt::CaseInsensitive);
}

bool isOstrelModel(const QJsonObject &device)
{
    return hardwareOf(device) == AppSettings::onvifOstrelModel();
}

QString upperMac(const QJsonObject &device)
{
    return text(device, "mac").toUpper();
}

QString gatewayOf(const QString &ip)
{
    QStringList octets = ip.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return QStringLiteral("0.0.0.1");
    octets.last() = QStringLiteral("1");
    return octets.join(QLatin1Char('.'));
}

// "IPC_V2.4.1-20230115" -> "2.4.1": the firmware number the table shows.
QString dottedVersion(const QString &firmware)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("_V([0-9.]+)-")).match(firmware);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Whether the MERIDOX web interface at this device takes the account.
bool cgiAnswers(const QJsonObject &device)
{
    return family(device) == QLatin1String("ONVIF") && hasHttp(device) && isTagged(device);
}

bool accountMatches(const QJsonObject &device, const AppSettings::Account &account)
{
    const QJsonObject stored = device.value(QStringLiteral("account")).toObject();
    return stored.value(QStringLiteral("user")).toString(QStringLiteral("admin")) == account.user
           && stored.value(QStringLiteral("password")).toString(QStringLiteral("1234")) == account.password;
}

struct ScanAccount
{
    AppSettings::Account account;
    bool isDefault = false;
};

ScanAccount accountInUse()
{
    if (!commonUsername.isEmpty() && !commonPassword.isEmpty())
        return {{commonUsername, commonPassword}, false};
    return {AppSettings::defaultCameraAccount(), true};
}

// The serial-number column after a scan, from what the device is set to do.
QString expectedSerial(const QJsonObject &device, const ScanAccount &scan)
{
    if (!hasHttp(device) || hangs(device))
        return QStringLiteral("N/A");
    const QString mac = text(device, "mac").remove(QLatin1Char(':')).toUpper();
    if (family(device) == QLatin1String("GLINT")) {
        if (device.contains(QStringLiteral("missingParameter")) && !device.value(QStringLiteral("missingParameter")).toBool())
            return QStringLiteral("N/A");
        const QString serial = text(device, "serial", QStringLiteral("GL") + mac);
        return serial.isEmpty() ? QStringLiteral("EMPTY") : serial;
    }
    if (device.value(QStringLiteral("http")).toObject().value(QStringLiteral("auth")).toString(QStringLiteral("none"))
        == QLatin1String("none"))
        return QStringLiteral("N/A");
    if (!accountMatches(device, scan.account))
        return scan.isDefault ? QStringLiteral("Login Required") : QStringLiteral("Login Failed");
    const QString serial = text(device, "serial", QStringLiteral("RN") + mac);
    const QString lower = serial.toLower();
    if (serial.isEmpty() || lower.contains(QLatin1String("n/a")) || lower.contains(QLatin1String("ffffff")))
        return QStringLiteral("EMPTY");
    return serial;
}


QList<QJsonObject> httpEvents(const QList<QJsonObject> &log, const QString &mac, const QString &path)
{
    QList<QJsonObject> out;
    for (const QJsonObject &event : eventsOf(log, QStringLiteral("http"), mac)) {
        if (event.value(QStringLiteral("path")).toString() == path)
            out << event;
    }
    return out;
}

QList<QJsonObject> hangRequests(const QList<QJsonObject> &log, const QString &mac)
{
    QList<QJsonObject> out;
    for (const QJsonObject &event : eventsOf(log, QStringLiteral("http-hang"), mac)) {
        if (event.value(QStringLiteral("stage")).toString() == QLatin1String("request"))
            out << event;
    }
    return out;
}

// The probes the ONVIF pass sent, as the devices read them.
QList<QJsonObject> onvifProbes(const QList<QJsonObject> &log)
{
    QList<QJsonObject> out;
    for (const QJsonObject &event : log) {
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("rx")
            && event.value(QStringLiteral("family")).toString() == QLatin1String("ONVIF"))
            out << event;
    }
    return out;
}

class RecordingPlatform : public PlatformServices
{
public:
    void clearArpCache(const QString &, int) override {}
};

} // namespace

class TestScanOnvif : public QObject
{
    Q_OBJECT

private:
    QList<QJsonObject> m_site;
    RecordingPlatform m_platform;

    // One ONVIF pass on a fresh engine, after a probe scan unless the class
    // runs the pass alone, as the main window does.
    QHash<QString, camInfo> scan(int deviceClass, QList<QJsonObject> *log, int *finished = nullptr)
    {
        const int logBefore = lab::readSimLog().size();
        deviceFilterIndex = deviceClass;
        CDiscoverDevices engine;
        engine.setVendorSearch({});
        QHash<QString, camInfo> table;
        engine.targetDevices = &table;
        QSignalSpy finishedSpy(&engine, &CDiscoverDevices::finished);
        if (deviceClass == ClassOnvif || deviceClass == ClassMeridox) {
            engine.startOnvifSearch(deviceClass == ClassOnvif);
        } else {
            engine.discover(deviceClass);
            engine.startOnvifSearch(false);
        }
        if (finished)
            *finished = finishedSpy.count();
        if (log)
            *log = lab::readSimLog().mid(logBefore);
        return table;
    }

    // The probe-round scan alone, with its serial-number pass.
    QHash<QString, camInfo> probeScan(QList<QJsonObject> *log)
    {
        const int logBefore = lab::readSimLog().size();
        deviceFilterIndex = ClassAll;
        CDiscoverDevices engine;
        engine.setVendorSearch({});
        QHash<QString, camInfo> table;
        engine.targetDevices = &table;
        engine.discover(ClassAll);
        // Held connections are logged when the client lets go.
        lab::waitForSimLog([&](const QList<QJsonObject> &all) {
            int open = 0;
            for (int i = logBefore; i < all.size(); ++i) {
                if (all.at(i).value("event").toString() == QLatin1String("http-hang"))
                    open += all.at(i).value("stage").toString() == QLatin1String("request") ? 1 : -1;
            }
            return open <= 0;
        }, 10000);
        *log = lab::readSimLog().mid(logBefore);
        return table;
    }

    QList<QJsonObject> onvifDevices() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &device : m_site) {
            if (speaksOnvif(device))
                out << device;
        }
        return out;
    }

    void checkPasswordNeverLogged()
    {
        QFile file(lab::simLogPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        for (const QByteArray &form : {kPassword.toUtf8(), QUrl::toPercentEncoding(kPassword), QByteArray("admin1234")})
            QVERIFY2(!all.contains(form), form.constData());
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        // Devices that hang are waited for up to the HTTP time-out; a short
        // one keeps the many scans of this test quick.
        testsupport::useTestSettings(QStringLiteral("tst_scan_onvif"));
        QSettings().setValue(QStringLiteral("http/timeoutMs"), 2000);
        QVERIFY2(lab::selectLabInterface(lab::interfaceName()), "the lab interface is not among the usable interfaces");
        QVERIFY2(lab::pcAddresses().size() >= 2, "this test needs two pc addresses");
        PlatformServices::setInstance(&m_platform);
        m_site = siteDevices(lab::siteFile());
        QVERIFY(!m_site.isEmpty());
        commonUsername = QStringLiteral("admin");
        commonPassword = kPassword;
    }

    void cleanupTestCase()
    {
        PlatformServices::setInstance(nullptr);
        commonUsername.clear();
        commonPassword.clear();
    }

    // Class "ONVIF": every device that answers is listed as it described
    // itself, none is asked anything further.
    void classOnvifListsEveryDevice()
    {
        QList<QJsonObject> log;
        int finished = 0;
        const QHash<QString, camInfo> table = scan(ClassOnvif, &log, &finished);
        QCOMPARE(finished, 1);

        QStringList expected;
        for (const QJsonObject &device : onvifDevices()) {
            const bool ipv6 = transportHost(device).startsWith(QLatin1Char('['));
            if (isOstrelModel(device) && ipv6)
                continue; // no IPv4 gateway to show: dropped
            expected << upperMac(device);
            QVERIFY2(table.contains(upperMac(device)), qPrintable(upperMac(device)));
            const camInfo info = table.value(upperMac(device));
            const bool ostrel = isOstrelModel(device);
            const bool pinned = hardwareOf(device).contains(AppSettings::onvifPinnedModel());
            QCOMPARE(info.type, ostrel ? QStringLiteral("OSTREL") : QStringLiteral("ONVIF"));
            QCOMPARE(info.mac, upperMac(device));
            QCOMPARE(info.ip, transportHost(device));
            QCOMPARE(info.name, onvifNameOf(device));
            QCOMPARE(info.model, pinned ? AppSettings::onvifPinnedModel() : hardwareOf(device));
            const QString port = ostrel || pinned ? QStringLiteral("80") : transportPort(device);
            QCOMPARE(info.httpPort, port);
            QCOMPARE(info.webPort, port);
            QCOMPARE(info.dataPort, port);
            QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
            QCOMPARE(info.gateway, gatewayOf(transportHost(device)));
            QCOMPARE(info.version, QStringLiteral("-"));
            QCOMPARE(info.dhcp, QString());
            QCOMPARE(info.ipVersion, ostrel ? QStringLiteral("IPV4") : QString());
        }
        QStringList found = table.keys();
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);

        // Tagged devices stay ONVIF here: their web interface is not asked.
        for (const QJsonObject &event : log)
            QVERIFY2(event.value("event").toString() != QLatin1String("tonmind-cgi"), "a TONMIND query in class 6");
    }

    // One Probe per local address, all of one search under one MessageID,
    // written so that a namespace-aware reader finds what it asks for.
    void probeIsOneMessagePerSearch()
    {
        QList<QJsonObject> first;
        QList<QJsonObject> second;
        scan(ClassOnvif, &first);
        scan(ClassOnvif, &second);

        QString previousId;
        for (const QList<QJsonObject> &log : {first, second}) {
            const QList<QJsonObject> probes = onvifProbes(log);
            QStringList senders;
            QSet<QString> ids;
            for (const QJsonObject &probe : probes) {
                senders << probe.value("from").toString();
                ids.insert(probe.value("messageId").toString());
                QCOMPARE(probe.value("command").toString(), QStringLiteral("probe"));
                QCOMPARE(probe.value("fromPort").toInt(), 3702);
                QCOMPARE(probe.value("to").toString(), QStringLiteral("255.255.255.255"));
                QCOMPARE(probe.value("envelope").toString(), QStringLiteral("http://www.w3.org/2003/05/soap-envelope"));
                QCOMPARE(probe.value("xmlDeclaration").toBool(), false);
                QCOMPARE(probe.value("singleQuotes").toBool(), true);
                QCOMPARE(probe.value("typesResolved").toArray(),
                         QJsonArray{QStringLiteral("{%1}NetworkVideoTransmitter").arg(kOnvifNetworkNs)});
                // Every device took it for a probe meant for it.
                QCOMPARE(probe.value("answering").toInt(), onvifDevices().size());
                QVERIFY(!probe.contains("declined"));
            }
            senders.sort();
            QStringList pc = lab::pcAddresses();
            pc.sort();
            QCOMPARE(senders, pc);
            QCOMPARE(ids.size(), 1);
            const QString id = *ids.begin();
            QVERIFY2(QRegularExpression(QStringLiteral("^uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                         .match(id).hasMatch(),
                     qPrintable(id));
            QVERIFY(id != previousId);
            previousId = id;
        }
    }

    // Classes "All" and "MERIDOX": only the tagged devices come from the
    // ONVIF pass, as TONMIND devices with what their web interface says; a
    // record found by another family's probe stays as it was.
    void meridoxDevicesAsTonmind_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::newRow("0 All") << int(ClassAll);
        QTest::newRow("2 MERIDOX") << int(ClassMeridox);
    }
    void meridoxDevicesAsTonmind()
    {
        QFETCH(int, deviceClass);
        QList<QJsonObject> log;
        int finished = 0;
        const QHash<QString, camInfo> table = scan(deviceClass, &log, &finished);
        QCOMPARE(finished, deviceClass == ClassAll ? 2 : 1);
        const AppSettings::Account account = accountInUse().account;
        // "MERIDOX" runs the ONVIF pass alone: no other probe goes out.
        QVERIFY(!onvifProbes(log).isEmpty());
        if (deviceClass == ClassMeridox) {
            for (const QJsonObject &event : log) {
                if (event.value("event").toString() == QLatin1String("rx"))
                    QCOMPARE(event.value("family").toString(), QStringLiteral("ONVIF"));
            }
        }

        QMap<QString, int> queryPairs;
        for (const QJsonObject &device : onvifDevices()) {
            const QString mac = upperMac(device);
            const bool ownProtocol = family(device) != QLatin1String("ONVIF");
            if (deviceClass == ClassAll && ownProtocol) {
                // Found by its own probe first: the ONVIF pass must not replace it.
                QVERIFY2(table.contains(mac), qPrintable(mac));
                QCOMPARE(table.value(mac).type, family(device));
                if (family(device) == QLatin1String("RN"))
                    QCOMPARE(table.value(mac).serialNumber, expectedSerial(device, accountInUse()));
                continue;
            }
            if (!isTagged(device)) {
                QVERIFY2(!table.contains(mac), qPrintable(mac + QStringLiteral(" listed without the tag")));
                continue;
            }
            QVERIFY2(table.contains(mac), qPrintable(mac));
            const camInfo info = table.value(mac);
            QCOMPARE(info.type, QStringLiteral("TONMIND"));
            QCOMPARE(info.ip, transportHost(device));
            QCOMPARE(info.model, hardwareOf(device));
            QCOMPARE(info.name, onvifNameOf(device));

            QString dhcp;
            QString version = QStringLiteral("-");
            const bool asked = transportHost(device) == text(device, "ip");
            if (asked && cgiAnswers(device)) {
                if (accountMatches(device, account)) {
                    dhcp = device.value("dhcp").toBool() ? QStringLiteral("true") : QStringLiteral("false");
                    version = dottedVersion(text(device, "firmware"));
                } else {
                    dhcp = QStringLiteral("false"); // refused, but a readable answer
                }
            }
            QCOMPARE(info.dhcp, dhcp);
            QCOMPARE(info.version, version);

            // The account goes in the query, network before status, at most
            // once per local address.
            const QList<QJsonObject> cgi = eventsOf(log, QStringLiteral("tonmind-cgi"), text(device, "mac"));
            if (!cgiAnswers(device)) {
                QVERIFY(cgi.isEmpty());
                continue;
            }
            QStringList objects;
            for (const QJsonObject &event : cgi) {
                objects << event.value("object").toString();
                QCOMPARE(event.value("type").toString(), QStringLiteral("get"));
                QCOMPARE(event.value("user").toString(), account.user);
                QCOMPARE(event.value("accountOk").toBool(), accountMatches(device, account));
            }
            const int pairs = objects.size() / 2;
            QVERIFY2(pairs >= 1 && pairs <= lab::pcAddresses().size(), qPrintable(objects.join(QLatin1Char(' '))));
            QStringList inPairs;
            for (int i = 0; i < pairs; ++i)
                inPairs << QStringLiteral("network") << QStringLiteral("status");
            QCOMPARE(objects, inPairs);
            queryPairs.insert(text(device, "mac"), pairs);
        }

        // A device that answers twice is asked as often as one that answers
        // once, and one that named another device's address as its own gets
        // that device asked no more often either.
        const QList<int> counts = queryPairs.values();
        QVERIFY(!counts.isEmpty());
        for (int count : counts)
            QVERIFY2(count == counts.first(), qPrintable(QStringLiteral("TONMIND queries per device differ")));

        // Everything else in the table came from the probe rounds.
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (it->type == QLatin1String("TONMIND"))
                continue;
            QVERIFY2(deviceClass == ClassAll, qPrintable(it.key()));
            QVERIFY2(it->type != QLatin1String("ONVIF") && it->type != QLatin1String("TONMIND"), qPrintable(it.key()));
        }
        checkPasswordNeverLogged();
    }

    // Classes whose scan keeps no MERIDOX device: the ONVIF pass runs and
    // adds nothing.
    void otherClassesGetNothingFromOnvif_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::newRow("1 QZ CAMERA") << int(ClassQzCamera);
        QTest::newRow("3 Kestra") << int(ClassKestra);
        QTest::newRow("4 VIDEV") << int(ClassVidev);
        QTest::newRow("5 REREZE") << int(ClassRereze);
    }
    void otherClassesGetNothingFromOnvif()
    {
        QFETCH(int, deviceClass);
        QList<QJsonObject> log;
        const QHash<QString, camInfo> table = scan(deviceClass, &log);
        QVERIFY2(!onvifProbes(log).isEmpty(), "the ONVIF pass sent no probe");
        for (const camInfo &info : table) {
            QVERIFY2(info.type != QLatin1String("ONVIF") && info.type != QLatin1String("TONMIND"), qPrintable(info.mac));
        }
        for (const QJsonObject &device : onvifDevices()) {
            if (family(device) == QLatin1String("ONVIF"))
                QVERIFY2(!table.contains(upperMac(device)), qPrintable(upperMac(device)));
        }
    }

    // Serial numbers of the recorders and RN cameras, with the common
    // account and with none (the default account then).
    void serialNumbers_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("common account") << QStringLiteral("admin") << kPassword;
        QTest::newRow("no common account") << QString() << QString();
    }
    void serialNumbers()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        commonUsername = user;
        commonPassword = password;
        const ScanAccount account = accountInUse();

        QList<QJsonObject> log;
        const QHash<QString, camInfo> table = probeScan(&log);
        commonUsername = QStringLiteral("admin");
        commonPassword = kPassword;

        int checked = 0;
        for (const QJsonObject &device : m_site) {
            const QString kind = family(device);
            if (kind != QLatin1String("GLINT") && kind != QLatin1String("RN"))
                continue;
            ++checked;
            const QString mac = text(device, "mac");
            QVERIFY2(table.contains(mac), qPrintable(mac));
            QCOMPARE(table.value(mac).serialNumber, expectedSerial(device, account));

            if (kind == QLatin1String("GLINT")) {
                const QList<QJsonObject> commands = eventsOf(log, QStringLiteral("glint-cmd"), mac);
                if (hangs(device)) {
                    const QList<QJsonObject> held = hangRequests(log, mac);
                    QCOMPARE(held.size(), 1);
                    QCOMPARE(held.first().value("method").toString(), QStringLiteral("POST"));
                    QCOMPARE(held.first().value("path").toString(), QStringLiteral("/api/publicCmd"));
                    continue;
                }
                if (!hasHttp(device)) {
                    QVERIFY(commands.isEmpty());
                    continue;
                }
                const bool twoSteps = !device.contains(QStringLiteral("missingParameter"))
                                      || device.value(QStringLiteral("missingParameter")).toBool();
                QCOMPARE(commands.size(), twoSteps ? 2 : 1);
                QCOMPARE(commands.at(0).value("stage").toString(), QStringLiteral("first"));
                QVERIFY(commands.at(0).value("exactFirstBody").toBool());
                if (twoSteps) {
                    // The second body, built from the first answer, is JSON
                    // and carries the session the recorder handed out.
                    QCOMPARE(commands.at(1).value("stage").toString(), QStringLiteral("second"));
                    QVERIFY(commands.at(1).value("wellFormed").toBool());
                    QVERIFY(commands.at(1).value("sessionOk").toBool());
                    QCOMPARE(commands.at(1).value("answer").toString(), QStringLiteral("serial"));
                }
                continue;
            }

            // RN: one plain request, and one Digest retry when it was refused.
            if (hangs(device)) {
                QCOMPARE(hangRequests(log, mac).size(), 1);
                QCOMPARE(hangRequests(log, mac).first().value("path").toString(), QStringLiteral("/brand.xml"));
                continue;
            }
            const QList<QJsonObject> requests = httpEvents(log, mac, QStringLiteral("/brand.xml"));
            const bool digest = device.value("http").toObject().value("auth").toString() == QLatin1String("digest");
            QCOMPARE(requests.size(), digest ? 2 : 1);
            QCOMPARE(requests.at(0).value("authScheme").toString(), QString());
            QCOMPARE(requests.at(0).value("status").toInt(), digest ? 401 : 200);
            if (digest) {
                const bool accepted = accountMatches(device, account.account);
                QCOMPARE(requests.at(1).value("authScheme").toString(), QStringLiteral("Digest"));
                QCOMPARE(requests.at(1).value("authUser").toString(), account.account.user);
                QCOMPARE(requests.at(1).value("authOk").toBool(), accepted);
                QCOMPARE(requests.at(1).value("status").toInt(), accepted ? 200 : 401);
            }
        }
        QVERIFY(checked > 0);
        checkPasswordNeverLogged();
    }

    // Through the main window: the probe scan's end rebuilds the table, and
    // the ONVIF pass's end rebuilds it again with the MERIDOX devices; the
    // classes that run the ONVIF pass alone rebuild it once.
    void mainWindowRebuildsTheTable_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<int>("rebuilds");
        QTest::newRow("0 All") << int(ClassAll) << 2;
        QTest::newRow("1 QZ CAMERA") << int(ClassQzCamera) << 2;
        QTest::newRow("2 MERIDOX") << int(ClassMeridox) << 1;
        QTest::newRow("3 Kestra") << int(ClassKestra) << 2;
        QTest::newRow("4 VIDEV") << int(ClassVidev) << 2;
        QTest::newRow("5 REREZE") << int(ClassRereze) << 2;
        QTest::newRow("6 ONVIF") << int(ClassOnvif) << 1;
    }
    void mainWindowRebuildsTheTable()
    {
        QFETCH(int, deviceClass);
        QFETCH(int, rebuilds);

        MainWindow window;
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        commonUsername = QStringLiteral("admin");
        commonPassword = kPassword;
        window.discoveryEngine().setVendorSearch({});
        UDiscoverForm *page = window.discoverPage();

        // Rows the page shows each time the table was rebuilt (this runs
        // after the window's own handler, connected first).
        QList<int> rowsAtRebuild;
        QList<int> onvifRowsAtRebuild;
        connect(&window.discoveryEngine(), &CDiscoverDevices::finished, this, [&] {
            rowsAtRebuild << page->proxyModel->rowCount();
            int onvifRows = 0;
            for (const camInfo &info : window.devices())
                onvifRows += info.type == QLatin1String("TONMIND") || info.type == QLatin1String("ONVIF");
            onvifRowsAtRebuild << onvifRows;
        });

        page->ucomboBoxDevices->setCurrentIndex(deviceClass);
        QCOMPARE(deviceFilterIndex, deviceClass);
        page->upushBtnSearch->click();

        QCOMPARE(rowsAtRebuild.size(), rebuilds);
        QCOMPARE(rowsAtRebuild.last(), window.devices().size());
        QVERIFY(page->isEnabled());
        // The first rebuild of a two-step scan shows no ONVIF pass result yet.
        if (rebuilds == 2)
            QCOMPARE(onvifRowsAtRebuild.first(), 0);
        if (deviceClass == ClassAll || deviceClass == ClassMeridox) {
            int tagged = 0;
            // In class 0 a tagged device of another family is listed by its own probe.
            for (const QJsonObject &device : onvifDevices())
                tagged += isTagged(device) && (deviceClass == ClassMeridox || family(device) == QLatin1String("ONVIF"));
            QCOMPARE(onvifRowsAtRebuild.last(), tagged);
            if (deviceClass == ClassAll)
                QVERIFY(rowsAtRebuild.last() > rowsAtRebuild.first());
        }
    }

    // The probe rounds' end rebuilds the table, but the scan goes on: the
    // ONVIF pass's TONMIND queries wait in local event loops, where the
    // user's clicks are served. "Scan Devices" clicked there must start
    // nothing and leave the table alone; the page comes back once the pass
    // has ended.
    void pageStaysDisabledUntilTheOnvifPassEnds()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        commonUsername = QStringLiteral("admin");
        commonPassword = kPassword;
        window.discoveryEngine().setVendorSearch({});
        CDiscoverDevices &engine = window.discoveryEngine();
        UDiscoverForm *page = window.discoverPage();
        // A new page starts on "All" without saying so; the class that the
        // ONVIF pass reads is the one an earlier test left.
        deviceFilterIndex = ClassAll;
        page->ucomboBoxDevices->setCurrentIndex(ClassAll);
        QSignalSpy scanRequests(page, &UDiscoverForm::notifyDiscoverDevices);

        struct InPass
        {
            bool clicked = false;
            bool pageEnabled = true;
            int requestsAfterClick = 0;
            int tableResets = 0;
            int engineEnds = 0;
            int devicesBefore = -1;
            int devicesAfter = -1;
        } inPass;
        QList<bool> enabledAtEnd;

        // Fires only when an event loop turns, as a user's click would.
        QTimer clicker;
        clicker.setInterval(5);
        connect(&clicker, &QTimer::timeout, this, [&] {
            COnvifSearcher *searcher = engine.onvifSearcher();
            if (inPass.clicked || !searcher || !searcher->isSearching())
                return;
            clicker.stop();
            inPass.clicked = true;
            inPass.pageEnabled = page->isEnabled();
            inPass.devicesBefore = window.devices().size();
            QSignalSpy resets(page->tableModel, SIGNAL(modelReset()));
            QSignalSpy ends(&engine, &CDiscoverDevices::finished);
            QTest::mouseClick(page->upushBtnSearch, Qt::LeftButton);
            inPass.requestsAfterClick = scanRequests.count();
            inPass.tableResets = resets.count();
            inPass.engineEnds = ends.count();
            inPass.devicesAfter = window.devices().size();
        });
        // Runs after the window's own handler, connected first.
        connect(&engine, &CDiscoverDevices::finished, this, [&] {
            enabledAtEnd << page->isEnabled();
            if (enabledAtEnd.size() == 1)
                clicker.start();
        });

        page->upushBtnSearch->click();
        clicker.stop();

        QCOMPARE(scanRequests.count(), 1);
        QCOMPARE(enabledAtEnd, QList<bool>({ false, true }));
        QVERIFY2(inPass.clicked, "the ONVIF pass never turned the event loop");
        QVERIFY(!inPass.pageEnabled);
        // The spy hears the first request only once the window has run it.
        QCOMPARE(inPass.requestsAfterClick, 0);
        QCOMPARE(inPass.tableResets, 0);
        QCOMPARE(inPass.engineEnds, 0);
        QVERIFY(inPass.devicesBefore > 0);
        QCOMPARE(inPass.devicesAfter, inPass.devicesBefore);
        QVERIFY(page->isEnabled());
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Completed scan!"));
        QCOMPARE(page->proxyModel->rowCount(), window.devices().size());

        // Once it has ended, the button starts the next scan.
        QSignalSpy ends(&engine, &CDiscoverDevices::finished);
        QTest::mouseClick(page->upushBtnSearch, Qt::LeftButton);
        QCOMPARE(scanRequests.count(), 2);
        QCOMPARE(ends.count(), 2);
        QVERIFY(page->isEnabled());
    }
};

QTEST_MAIN(TestScanOnvif)
#include "tst_scan_onvif.moc"
