#pragma once

// The check that ends the bulk dialogs' lab tests: the password of the lab
// sites' devices, "Lab~Pass!(7)", reached no diagnostic line of the run,
// neither as typed nor as a request's query or header would carry it.

#include <QString>
#include <QStringList>
#include <QtTest>

namespace labpassword {

// lines: what the whole run wrote; more than `logged` of them show that
// the devices' answers were logged at all.
inline void verifyNeverLogged(const QStringList &lines, int logged = 10)
{
    QVERIFY(lines.size() > logged); // the answers were logged
    for (const QString &line : lines) {
        QVERIFY2(!line.contains("Pass!(7)") && !line.contains("Pass%21%287%29") && !line.contains("Pass%21(7)"),
                 qPrintable(line));
    }
}

} // namespace labpassword
