#pragma once

// Helpers for integration tests that run inside the lab built by
// scripts/labnet: a private network namespace on the pc side, joined by a veth
// pair to a second namespace where the device simulator serves a site.
//
// The program under test broadcasts to 255.255.255.255, so a lab test must
// refuse to run anywhere else: start initTestCase with VEXTRA_REQUIRE_LAB().

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest/QTest>

#include <functional>

namespace lab {

// True when this process's network namespace is not the host's. Compares
// with PID 1's namespace; where that cannot be read (PID 1 owned by a more
// privileged supervisor), with the namespace labnet started in and the one it
// says it put us in. On false, *why says what was found.
bool inPrivateNetworkNamespace(QString *why = nullptr);

// Empty unless VEXTRA_LAB is set and the namespace is private; otherwise the
// reason this process must not run lab tests.
QString refusalReason();

// Points the process-wide interface selection at the named interface (the
// lab's pc-side veth); false when it is not among the usable interfaces.
bool selectLabInterface(const QString &name);

QString simLogPath();        // the simulator's JSON-lines event log
QStringList pcAddresses();   // the pc side's IPv4 addresses, no prefix
QString interfaceName();     // the pc side's veth
QString siteFile();          // the site the simulator serves
QStringList siteAddresses(); // every simulated device's IPv4 address
// The TVT SDK stand-in's script, kept by the simulator from its TVT devices'
// current state (point VEXTRA_STANDIN_TVT_SITE at it).
QString tvtSdkScript();

// One object per complete line of a JSON-lines file. A last line without its
// newline may still be being written and is dropped unless it already parses.
QList<QJsonObject> parseJsonLines(const QByteArray &text);
QList<QJsonObject> readSimLog();

// Re-reads the simulator log until pred holds or timeoutMs passes, serving
// Qt events meanwhile so that the code under test keeps running.
bool waitForSimLog(const std::function<bool(const QList<QJsonObject> &)> &pred, int timeoutMs);

} // namespace lab

#define VEXTRA_REQUIRE_LAB()                                                                   \
    do {                                                                                       \
        const QString vextraLabRefusal = lab::refusalReason();                                 \
        if (!vextraLabRefusal.isEmpty())                                                       \
            QFAIL(qPrintable(QStringLiteral("not in a private lab network, refusing to run: ") \
                             + vextraLabRefusal                                                \
                             + QStringLiteral(" (run through scripts/labnet)")));              \
    } while (false)
