// The escaping of device, file and user texts for the places where Qt reads
// HTML: shown through a rich-text document, each text comes out as its own
// characters and names nothing that would be loaded.

#include "ShownText.h"

#include "base/PlainText.h"

#include <QtTest>

class TestPlainText : public QObject
{
    Q_OBJECT

private:
    static void texts()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("image") << QStringLiteral("<img src=/dev/zero>");
        QTest::newRow("bold") << QStringLiteral("<b>x</b>");
        QTest::newRow("entity") << QStringLiteral("&amp;");
        QTest::newRow("escaped tag") << QStringLiteral("&lt;b&gt;");
        QTest::newRow("quotes") << QStringLiteral("Cam \"A\" & 'B'");
        QTest::newRow("document type") << QStringLiteral("<!DOCTYPE html><html><body>x</body></html>");
        QTest::newRow("10000 characters")
            << QStringLiteral("<i>") + QString(9993, QLatin1Char('y')) + QStringLiteral("</i>");
        QTest::newRow("plain") << QStringLiteral("QZ-N4200 Yard");
    }

private slots:
    // The fixture itself: the raw text would load the image.
    void rawTextLoadsTheImage()
    {
        const shown::Rendering raw = shown::renderToolTip(QStringLiteral("<img src=/dev/zero>"));
        QCOMPARE(raw.loaded, QStringList{ QStringLiteral("/dev/zero") });
        QCOMPARE(raw.text, QString(QChar::ObjectReplacementCharacter));
    }

    void escapedInsideTheProgramsMarkup_data() { texts(); }
    void escapedInsideTheProgramsMarkup()
    {
        QFETCH(QString, text);
        const shown::Rendering r
            = shown::render(QStringLiteral("<p>Devices:</p><p>") + PlainText::escaped(text) + QStringLiteral("</p>"),
                            Qt::RichText);
        QVERIFY(r.loaded.isEmpty());
        QCOMPARE(r.text, QStringLiteral("Devices:\n") + text);
    }

    void escapedForms()
    {
        QCOMPARE(PlainText::escaped(QStringLiteral("<img src=/dev/zero>")), QStringLiteral("&lt;img src=/dev/zero&gt;"));
        QCOMPARE(PlainText::escaped(QStringLiteral("&amp; \"x\"")), QStringLiteral("&amp;amp; &quot;x&quot;"));
    }

    void toolTipShowsTheText_data()
    {
        texts();
        QTest::newRow("blanks, tab and line break kept") << QStringLiteral("<b>a  b\tc\nd</b>  ");
        QTest::newRow("line break of a plain text") << QStringLiteral("a\nb");
    }
    void toolTipShowsTheText()
    {
        QFETCH(QString, text);
        const shown::Rendering r = shown::renderToolTip(PlainText::toolTip(text));
        QVERIFY(r.loaded.isEmpty());
        QCOMPARE(r.text, text);
    }

    // Ordinary texts stay as they are; an empty one gives no tooltip.
    void toolTipOfTextsQtNeverReadsAsMarkup()
    {
        QCOMPARE(PlainText::toolTip(QStringLiteral("QZ-N4200 Yard")), QStringLiteral("QZ-N4200 Yard"));
        QCOMPARE(PlainText::toolTip(QStringLiteral("a > b")), QStringLiteral("a > b"));
        QCOMPARE(PlainText::toolTip(QString()), QString());
        QCOMPARE(PlainText::toolTip(QStringLiteral("<b>")),
                 QStringLiteral("<p style=\"white-space:pre-wrap\">&lt;b&gt;</p>"));
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plain_text.moc"
