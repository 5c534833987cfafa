/*
 * Follows an address text on its way to a started terminal, at two levels. Calls to
 * UDiscoverForm::pingTest, some with a RecordingPlatform installed as the shared PlatformServices
 * instance, show which text the page passes on and when it opens a message box. Calls to
 * launchPing on a real PlatformServices start shell scripts that pose as terminals in a temporary
 * folder, and the arguments they write down are read back. The instance and PATH belong to the
 * whole process, so changes to them are undone when a test ends.
 */
#include "MessageBoxWatcher.h"

#include "devicelist/UDiscoverForm.h"
#include "platform/PlatformServices.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

// The page's ping launcher: which texts reach ping, how the terminal is
// started, and what the user sees when there is none. No ping ever runs:
// either the services are replaced, or PATH holds only fake terminals that
// write down their arguments.
namespace {

class RecordingPlatform : public PlatformServices
{
public:
    void clearArpCache(const QString &, int) override {}
    // Keeps the address even when it answers false, so a test can tell a failed launch from a call
    // that never came. False stands for a missing terminal only: the real launcher answers true
    // for a text it refuses.
    bool launchPing(const QString &address) override
    {
        pings << address;
        return terminalFound;
    }
    QStringList pings;
    bool terminalFound = true;
};

// Replaces PATH for the lifetime of the object.
class PathOverride
{
public:
    explicit PathOverride(const QString &path)
        : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(path));
    }
    // Runs on the early return of a failed check too. The tests declare this object after their
    // temporary folder, so PATH is back before the folder is deleted.
    ~PathOverride() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

void writeFakeTerminal(const QString &dir, const QString &name)
{
    const QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1/called-%2'\n").arg(dir, name);
    QFile file(QDir(dir).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList readCall(const QString &dir, const QString &name)
{
    QFile file(QDir(dir).filePath(QStringLiteral("called-") + name));
    // No file means no call so far; the empty list lets callers poll until the script has written.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Left in place, the last newline would add an empty fourth entry to a call with three
    // arguments.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

} // namespace

class TestPingLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(images);
    }

    void cleanup()
    {
        // The installed platform was a local of the test and is gone by now, so the pointer must
        // not stay set. Qt Test calls this after each data row too, also after a failed one.
        PlatformServices::setInstance(nullptr);
    }

    void onlyPlainAddressesReachPing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("pinged"); // "" when nothing may start
        QTest::newRow("address") << "10.0.0.1" << "10.0.0.1";
        QTest::newRow("zeros") << "0.0.0.0" << "0.0.0.0";
        QTest::newRow("broadcast") << "255.255.255.255" << "255.255.255.255";
        // Leading zeros mean octal to ping; the decimal reading is what the table shows.
        QTest::newRow("leading zeros") << "192.168.001.010" << "192.168.1.10";
        QTest::newRow("octet too large") << "256.1.1.1" << "";
        QTest::newRow("three parts") << "1.2.3" << "";
        QTest::newRow("five parts") << "1.2.3.4.5" << "";
        QTest::newRow("empty part") << "1..2.3" << "";
        QTest::newRow("four digits") << "1.2.3.0004" << "";
        QTest::newRow("blank before") << " 1.2.3.4" << "";
        QTest::newRow("blank after") << "1.2.3.4 " << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("option") << "-c1" << "";
        QTest::newRow("shell text") << "1.2.3.4;reboot" << "";
        QTest::newRow("prefix") << "1.2.3.4/24" << "";
        QTest::newRow("host name") << "camera.local" << "";
        QTest::newRow("negative") << "1.2.3.-4" << "";
        // U+FF11, which QChar::isDigit accepts as a digit; only 0 to 9 may pass.
        QTest::newRow("full-width digit") << QString::fromUtf8("\xef\xbc\x91.2.3.4") << "";
    }
    void onlyPlainAddressesReachPing()
    {
        QFETCH(QString, address);
        QFETCH(QString, pinged);
        RecordingPlatform platform;
        PlatformServices::setInstance(&platform);
        UDiscoverForm page;
        page.pingTest(address);
        // A refused text must leave the list empty, which is not the same as a list holding one
        // empty string.
        QCOMPARE(platform.pings, pinged.isEmpty() ? QStringList() : QStringList{ pinged });
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void noTerminalIsReported()
    {
        RecordingPlatform platform;
        platform.terminalFound = false;
        PlatformServices::setInstance(&platform);
        UDiscoverForm page;
        MessageBoxWatcher boxes;
        page.pingTest("10.0.0.1");
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Ping"));
        QVERIFY2(boxes.last().text.contains(QLatin1String("terminal")), qPrintable(boxes.last().text));
        QCOMPARE(platform.pings, QStringList{ "10.0.0.1" });
    }

    // The system launcher with PATH reduced to fakes: each terminal gets ping
    // behind its own command switch, as separate arguments.
    void terminalsGetPingAsArguments_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("x-terminal-emulator") << "x-terminal-emulator" << QStringList{ "-e", "ping", "10.1.2.3" };
        QTest::newRow("gnome-terminal") << "gnome-terminal" << QStringList{ "--", "ping", "10.1.2.3" };
        QTest::newRow("konsole") << "konsole" << QStringList{ "-e", "ping", "10.1.2.3" };
        QTest::newRow("xfce4-terminal") << "xfce4-terminal" << QStringList{ "-x", "ping", "10.1.2.3" };
        QTest::newRow("xterm") << "xterm" << QStringList{ "-e", "ping", "10.1.2.3" };
    }
    void terminalsGetPingAsArguments()
    {
        QFETCH(QString, terminal);
        QFETCH(QStringList, arguments);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        writeFakeTerminal(bin.path(), terminal);
        PathOverride path(bin.path());

        PlatformServices system;
        QVERIFY(system.launchPing("10.1.2.3"));
        // The terminal is a process of its own and may write its file after launchPing has
        // returned, hence the polling.
        QTRY_COMPARE(readCall(bin.path(), terminal), arguments);
    }

    void firstTerminalInOrderIsUsed()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        // xterm is written first, so konsole can win only by the launcher's own order.
        writeFakeTerminal(bin.path(), "xterm");
        writeFakeTerminal(bin.path(), "konsole");
        PathOverride path(bin.path());

        PlatformServices system;
        QVERIFY(system.launchPing("10.1.2.3"));
        QTRY_COMPARE(readCall(bin.path(), "konsole"), QStringList({ "-e", "ping", "10.1.2.3" }));
        QVERIFY(!QFile::exists(QDir(bin.path()).filePath("called-xterm")));
    }

    void systemLauncherRefusesOtherTexts()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        writeFakeTerminal(bin.path(), "xterm");
        PathOverride path(bin.path());

        PlatformServices system;
        // The page drops leading zeros before it calls the launcher; the launcher itself does not
        // take 010.0.0.1.
        for (const QString text : { "-c1", "010.0.0.1", "10.0.0.1 ", "::1", "localhost" })
            QVERIFY(system.launchPing(text)); // refused, but not for want of a terminal
        // A good address afterwards: once its call is written, it must be the only one.
        QVERIFY(system.launchPing("10.9.9.9"));
        QTRY_VERIFY(!readCall(bin.path(), "xterm").isEmpty());
        QCOMPARE(readCall(bin.path(), "xterm"), QStringList({ "-e", "ping", "10.9.9.9" }));
    }

    void noTerminalInstalled()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        // An empty folder, so there is no terminal to find. PATH stays like this for the page's
        // call further down.
        PathOverride path(bin.path());
        PlatformServices system;
        QVERIFY(!system.launchPing("10.1.2.3"));

        // Through the page, the user is told.
        UDiscoverForm page;
        MessageBoxWatcher boxes;
        page.pingTest("10.1.2.3");
        QCOMPARE(boxes.count(), 1);
    }
};

QTEST_MAIN(TestPingLauncher)
#include "tst_pinglauncher.moc"
