/*
 * Compares text functions with tables of input and expected result; no device is involved and no
 * state passes between the tests. The codec functions follow a setting's round trip: a reply is
 * split into stream entries, an entry's codec becomes the text of a cell, and a cell's text
 * becomes the name written into the setting's body. The spelling changes on the way, h265 in the
 * reply, H.265 in the cell and h265 again in the body, so the two directions have to stay in step.
 */
#include "protocol/TvtCodec.h"
#include "protocol/TvtDeviceName.h"

#include <QtTest>

// The TVT stream configuration: codec names both ways, the setting's body
// and what a reply says about the two cells; and the placeholder name that
// the codec and date/time rows replace with the one a login reports.
class TestTvtCodec : public QObject
{
    Q_OBJECT

private slots:
    void placeholderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("factoryName"); // listed as "Corvane" by the scan
        QTest::addColumn<bool>("placeholder"); // a row that takes the reported name
        QTest::newRow("device name") << "device name" << true << false;
        QTest::newRow("Device Name") << "Device Name" << true << false;
        QTest::newRow("NAME") << "NAME" << true << false;
        // A factory name has to match whole: one trailing blank is enough to make it an ordinary
        // name.
        QTest::newRow("device name with a blank") << "device name " << false << false;
        QTest::newRow("devicename") << "devicename" << false << false;
        QTest::newRow("the placeholder") << "Corvane" << false << true;
        // The placeholder is found anywhere in the name and in any mixture of case, but only when
        // complete.
        QTest::newRow("in capitals, inside") << "CORVANE recorder" << false << true;
        QTest::newRow("mixed case, at the end") << "Lobby cOrVaNe" << false << true;
        QTest::newRow("cut short") << "Corvan" << false << false;
        QTest::newRow("own name") << "Lobby NVR" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void placeholderNames()
    {
        QFETCH(QString, name);
        QTEST(TvtDeviceName::isFactoryName(name), "factoryName");
        QTEST(TvtDeviceName::isPlaceholder(name), "placeholder");
        QCOMPARE(TvtDeviceName::placeholder(), QStringLiteral("Corvane"));
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        // An entry is the text after an opening encodeType tag, so the closing tag is still on it
        // and must not disturb the match.
        QTest::newRow("h264") << "h264</encodeType>" << "H.264";
        QTest::newRow("upper case") << "H265</encodeType>" << "H.265";
        QTest::newRow("mjpeg") << "MJPEG</encodeType>" << "MJPEG";
        // The dotted spelling belongs to the cell, not to the reply, and like an unknown codec
        // gives an empty text.
        QTest::newRow("dotted name") << "h.264</encodeType>" << "";
        QTest::newRow("other") << "svac</encodeType>" << "";
    }
    void displayNames()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QCOMPARE(TvtCodec::codecDisplayName(entry), text);
    }

    void namesFromCells_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("name");
        QTest::newRow("H.265") << "H.265" << "h265";
        QTest::newRow("MJPEG") << "MJPEG" << "mjpeg";
        QTest::newRow("H.264") << "H.264" << "h264";
        // A cell without a known codec falls back to h264, the empty one included, so the body
        // still gets a name.
        QTest::newRow("N/A") << "N/A" << "h264";
        QTest::newRow("Unknown") << "Unknown" << "h264";
        QTest::newRow("tab") << "\t" << "h264";
        QTest::newRow("empty") << "" << "h264";
    }
    void namesFromCells()
    {
        QFETCH(QString, cell);
        QFETCH(QString, name);
        QCOMPARE(TvtCodec::nameForCellText(cell), name);
    }

    void setBodyIsExactAndEscaped()
    {
        // The arguments go to items 1 and 2 in that order, and the text is compared byte for byte,
        // the count attribute included.
        QCOMPARE(TvtCodec::setStreamsBody("mjpeg", "h265"),
                 QByteArray("<streams type=\"list\" count=\"3\"><item id=\"1\"><encodeType>mjpeg</encodeType></item>"
                            "<item id=\"2\"><encodeType>h265</encodeType></item></streams>"));
        // A name is never the device's own text, but nothing put into the
        // body can open an element of its own.
        QCOMPARE(TvtCodec::setStreamsBody("a<b>", "c&\"d"),
                 QByteArray("<streams type=\"list\" count=\"3\"><item id=\"1\"><encodeType>a&lt;b&gt;</encodeType>"
                            "</item><item id=\"2\"><encodeType>c&amp;&quot;d</encodeType></item></streams>"));
        QCOMPARE(TvtCodec::nameForChoice(0), QStringLiteral("h264"));
        QCOMPARE(TvtCodec::nameForChoice(1), QStringLiteral("h265"));
    }

    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("enough");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("hasSecond");
        QTest::addColumn<QString>("second");
        // The first encodeType marker belongs to the list of types and is skipped; the second
        // gives the first cell, the third the second cell.
        QTest::newRow("types then two items")
            << "<types><encodeType><enum>h264</enum></encodeType></types><item id=\"1\"><encodeType>h265</encodeType>"
               "</item><item id=\"2\"><encodeType>mjpeg</encodeType></item>"
            << true << "H.265" << true << "MJPEG";
        // Here x is the skipped marker and h264 the first cell; that there is no second stream
        // shows in a flag of its own.
        QTest::newRow("two markers") << "<encodeType>x</encodeType><encodeType>h264</encodeType>" << true << "H.264"
                                     << false << "";
        QTest::newRow("one marker") << "<encodeType>h264</encodeType>" << false << "" << false << "";
        QTest::newRow("none") << "<config status=\"success\"/>" << false << "" << false << "";
    }
    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, enough);
        QFETCH(QString, first);
        QFETCH(bool, hasSecond);
        QFETCH(QString, second);
        const TvtCodec::StreamCodecs codecs = TvtCodec::parseStreamConfigReply(reply);
        QCOMPARE(codecs.enough, enough);
        QCOMPARE(codecs.hasSecond, hasSecond);
        // A text counts only when its flag is set, so rows without that cell leave it unchecked.
        if (enough)
            QCOMPARE(codecs.first, first);
        if (hasSecond)
            QCOMPARE(codecs.second, second);
    }
};

QTEST_GUILESS_MAIN(TestTvtCodec)
#include "tst_tvt_codec.moc"
