// The iSCSI auto-connect: only a plain dotted address ever reaches the
// script, as its one argument; a missing script is told apart from one that
// cannot start. The shipped script is run with a stand-in iscsiadm that
// writes down its calls.

#include "platform/PlatformServices.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeScript(const QString &path, const QByteArray &text, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    return file.setPermissions(permissions);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(PlatformServices::AutoConnect)

class TestIscsiAutoConnect : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void onlyADottedAddressStartsTheScript_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("masked edit left empty") << QStringLiteral("...");
        QTest::newRow("leading zeros") << QStringLiteral("010.081.004.004");
        QTest::newRow("an option") << QStringLiteral("-p");
        QTest::newRow("shell text") << QStringLiteral("10.0.0.1; rm -rf ~");
        QTest::newRow("host name") << QStringLiteral("nas.example");
    }
    void onlyADottedAddressStartsTheScript()
    {
        QFETCH(QString, address);
        const QString script = m_dir.filePath(QStringLiteral("refused.sh"));
        const QString marker = m_dir.filePath(QStringLiteral("refused-ran"));
        QVERIFY(writeScript(script, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n", true));
        QCOMPARE(PlatformServices::startScriptForAddress(script, address), PlatformServices::AutoConnect::NotAnAddress);
        QVERIFY(!QFile::exists(marker));
    }

    void missingAndUnstartableScriptsAreTold()
    {
        QCOMPARE(PlatformServices::startScriptForAddress(m_dir.filePath(QStringLiteral("absent.sh")),
                                                         QStringLiteral("10.81.4.4")),
                 PlatformServices::AutoConnect::ScriptMissing);
        QCOMPARE(PlatformServices::startScriptForAddress(m_dir.path(), QStringLiteral("10.81.4.4")),
                 PlatformServices::AutoConnect::ScriptMissing);
        const QString notExecutable = m_dir.filePath(QStringLiteral("plain.sh"));
        QVERIFY(writeScript(notExecutable, "#!/bin/sh\nexit 0\n", false));
        QCOMPARE(PlatformServices::startScriptForAddress(notExecutable, QStringLiteral("10.81.4.4")),
                 PlatformServices::AutoConnect::StartFailed);
    }

    void theAddressIsTheScriptsOneArgument()
    {
        const QString script = m_dir.filePath(QStringLiteral("args.sh"));
        const QString out = m_dir.filePath(QStringLiteral("args.txt"));
        QVERIFY(writeScript(script,
                            "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + out.toUtf8() + ".tmp'\nmv '" + out.toUtf8()
                                + ".tmp' '" + out.toUtf8() + "'\n",
                            true));
        QCOMPARE(PlatformServices::startScriptForAddress(script, QStringLiteral("10.81.4.4")),
                 PlatformServices::AutoConnect::Started);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
        QCOMPARE(readAll(out), QByteArray("1|10.81.4.4|"));
    }

    // The shipped script with a stand-in iscsiadm first on the PATH.
    void shippedScriptDiscoversAndLogsIn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("calls");
        QTest::newRow("an address") << QStringList{ "10.81.4.4" } << 0
                                    << QByteArray("-m discovery -t sendtargets -p 10.81.4.4\n"
                                                  "-m node -p 10.81.4.4 --login\n");
        QTest::newRow("no argument") << QStringList() << 2 << QByteArray();
        QTest::newRow("two arguments") << QStringList{ "10.81.4.4", "10.81.4.5" } << 2 << QByteArray();
        QTest::newRow("an option") << QStringList{ "--help" } << 2 << QByteArray();
    }
    void shippedScriptDiscoversAndLogsIn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, calls);
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("calls.txt"));
        QVERIFY(writeScript(bin.filePath(QStringLiteral("iscsiadm")),
                            "#!/bin/sh\necho \"$*\" >> '" + log.toUtf8() + "'\n", true));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin.path() + QStringLiteral(":/usr/bin:/bin"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("/bin/sh"), QStringList{ QStringLiteral(VEXTRA_ISCSI_SCRIPT) } + arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QCOMPARE(readAll(log), calls);
    }
};

QTEST_GUILESS_MAIN(TestIscsiAutoConnect)
#include "tst_iscsi_auto_connect.moc"
