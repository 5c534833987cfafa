// The simulator appends to its log while tests read it, so the reader must
// cope with a line that is still being written.

#include "LabEnvironment.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest/QtTest>

// Works on fixed byte strings passed straight to the parser, so unlike the other integration tests
// it does not require the lab.
class LabEnvironmentTest : public QObject
{
    Q_OBJECT

private slots:
    void parseJsonLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The event names expected from the parser, in input order. The badLine column counts
        // lines from 1.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("badLine"); // 0: none

        QTest::newRow("complete lines")
            << QByteArray("{\"event\":\"a\"}\n{\"event\":\"b\"}\n") << QStringList{"a", "b"} << 0;
        // An unfinished tail is dropped without a warning, because the simulator may still
        // complete it.
        QTest::newRow("last line still being written")
            << QByteArray("{\"event\":\"a\"}\n{\"event\":\"b\",\"po") << QStringList{"a"} << 0;
        // A missing newline alone does not make the last line unfinished; what counts is whether
        // it parses.
        QTest::newRow("last line complete without newline")
            << QByteArray("{\"event\":\"a\"}\n{\"event\":\"b\"}") << QStringList{"a", "b"} << 0;
        QTest::newRow("blank lines and CRLF")
            << QByteArray("\n{\"event\":\"a\"}\r\n\r\n{\"event\":\"b\"}\r\n") << QStringList{"a", "b"} << 0;
        QTest::newRow("broken line in the middle")
            << QByteArray("{\"event\":\"a\"}\n{garbage\n{\"event\":\"b\"}\n") << QStringList{"a", "b"} << 2;
        // Valid JSON is not enough: a line that is no object gets the same warning.
        QTest::newRow("array is not an event")
            << QByteArray("[1,2]\n{\"event\":\"b\"}\n") << QStringList{"b"} << 1;
        QTest::newRow("empty") << QByteArray() << QStringList{} << 0;
    }

    void parseJsonLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, events);
        QFETCH(int, badLine);
        // Has to be set up before the parser runs. Qt Test also fails the row if the announced
        // warning never arrives, so this checks the line number too.
        if (badLine)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("simulator log line %1 is not a JSON object").arg(badLine)));

        QStringList parsed;
        for (const QJsonObject &object : lab::parseJsonLines(text))
            parsed << object.value("event").toString();
        QCOMPARE(parsed, events);
    }
};

QTEST_GUILESS_MAIN(LabEnvironmentTest)
#include "tst_lab_environment.moc"
