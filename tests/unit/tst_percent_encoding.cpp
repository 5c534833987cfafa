/*
 * Checks percentEncodeSpecials() against a table of eighteen characters, which must come out as a
 * percent sign and two uppercase hex digits. Other characters have to pass through untouched.
 * encode_data() supplies the rows, and Qt Test runs encode() once for each.
 */
#include "net/PercentEncoding.h"

#include <QtTest>

class TestPercentEncoding : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
};

void TestPercentEncoding::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");

    // The table the cameras expect, one row per character.
    const struct { const char *character; const char *escape; } table[] = {
        { "~", "%7E" }, { "`", "%60" }, { "!", "%21" }, { "$", "%24" }, { "^", "%5E" }, { "(", "%28" },
        { ")", "%29" }, { "_", "%5F" }, { "-", "%2D" }, { "|", "%7C" }, { "{", "%7B" }, { "}", "%7D" },
        { "[", "%5B" }, { "]", "%5D" }, { ";", "%3B" }, { ".", "%2E" }, { "?", "%3F" }, { "/", "%2F" },
    };
    for (const auto &row : table)
        QTest::addRow("special %s", row.character) << QString::fromLatin1(row.character) << QString::fromLatin1(row.escape);

    // The input holds each table character once, in table order, so 18 characters become 54.
    QTest::newRow("all eighteen, three times the length")
        << "~`!$^()_-|{}[];.?/"
        << "%7E%60%21%24%5E%28%29%5F%2D%7C%7B%7D%5B%5D%3B%2E%3F%2F";
    QTest::newRow("repeated and mixed") << "P@ss_w.rd!!" << "P@ss%5Fw%2Erd%21%21";
    QTest::newRow("letters and digits") << "abcXYZ0189" << "abcXYZ0189";
    // The percent sign is not in the table, so encoding a text a second time changes nothing more.
    QTest::newRow("percent stays, even before hex") << "100%2E%" << "100%2E%";
    QTest::newRow("blank") << "a b" << "a b";
    QTest::newRow("characters outside the table") << "@:#&=+,*'\"<>\\" << "@:#&=+,*'\"<>\\";
    // These characters stay as they are and are not turned into escaped UTF-8 bytes.
    QTest::newRow("non-ASCII") << QString::fromUtf8("p\xc3\xa4ss\xe6\x97\xa5") << QString::fromUtf8("p\xc3\xa4ss\xe6\x97\xa5");
    QTest::newRow("empty") << "" << "";
}

void TestPercentEncoding::encode()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(percentEncodeSpecials(text), encoded);
}

QTEST_GUILESS_MAIN(TestPercentEncoding)
#include "tst_percent_encoding.moc"
