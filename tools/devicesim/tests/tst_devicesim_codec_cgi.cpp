/*
 * Calls the video CGI's handler directly with requests built by the route fixture, so no server or
 * socket is involved. The handler gets the device by reference and writes applied values into its
 * fields, which lets a later view, or the device itself, show whether an apply took effect. One
 * test follows that state through several requests in order; the other makes a new device for each
 * scripted behaviour.
 */
#include "RouteFixture.h"

#include "Device.h"
#include "families/CodecRoutes.h"
#include "http/HttpMessage.h"

#include <QJsonObject>
#include <QtTest>

// The RN cameras' video CGI as the simulator plays it: it keeps what an
// apply stored, and its scripted refusals, refused logins and silence.
namespace {

Device rnCamera(const QJsonObject &fields)
{
    return route::device(QStringLiteral("RN"), QStringLiteral("00:1C:A8:31:07:01"), fields);
}

HttpRequest cgi(const QByteArray &rawQuery)
{
    return route::get(QStringLiteral("/cgi-bin/admin/basic.cgi"), rawQuery);
}

} // namespace

class TestDevicesimCodecCgi : public QObject
{
    Q_OBJECT

private slots:
    void applyIsKept()
    {
        Device device = rnCamera({ { "codec", QJsonObject{ { "0", 1 }, { "1", 2 } } } });
        QJsonObject event;
        QCOMPARE(CodecRoutes::answer(cgi("msubmenu=video&action=view&profile_no=1"), device, &event).body,
                 QByteArray("profile_no=1\r\ncodec=2\r\nresolution=1920x1080\r\nframerate=30\r\n"));
        // The order matters: profile 0 starts with codec 1, and the view after this apply must
        // report 3.
        const HttpResponse applied =
            CodecRoutes::answer(cgi("msubmenu=video&action=apply&profile_no=0&codec=3"), device, &event);
        QCOMPARE(applied.body, QByteArray("OK\r\nresult : 1\r\n"));
        QCOMPARE(event.value("answer").toString(), QStringLiteral("stored"));
        QCOMPARE(CodecRoutes::answer(cgi("msubmenu=video&action=view&profile_no=0"), device, &event).body,
                 QByteArray("profile_no=0\r\ncodec=3\r\nresolution=1920x1080\r\nframerate=30\r\n"));
        // An unknown codec or profile is refused and changes nothing.
        QCOMPARE(CodecRoutes::answer(cgi("msubmenu=video&action=apply&profile_no=0&codec=9"), device, &event).body,
                 QByteArray("NG\r\nresult : 0\r\n"));
        QCOMPARE(CodecRoutes::answer(cgi("msubmenu=video&action=apply&profile_no=2&codec=1"), device, &event).body,
                 QByteArray("NG\r\nresult : 0\r\n"));
        // Still 3 after both refusals, so neither the unknown codec 9 nor the unknown profile 2
        // was stored.
        QCOMPARE(device.text("codec.0"), QStringLiteral("3"));
    }

    void scriptedBehaviour()
    {
        Device refusing = rnCamera({ { "codecApplyAnswer", "NG\r\nresult : 0\r\n" } });
        QJsonObject event;
        QCOMPARE(CodecRoutes::answer(cgi("msubmenu=video&action=apply&profile_no=0&codec=3"), refusing, &event).body,
                 QByteArray("NG\r\nresult : 0\r\n"));
        // The second argument is the fallback for a missing key. Getting it back shows that the
        // scripted refusal stored nothing, although codec 3 is accepted elsewhere.
        QCOMPARE(refusing.text("codec.0", "1"), QStringLiteral("1"));

        Device locked = rnCamera({ { "codecLoginRefused", true } });
        const HttpResponse challenge =
            CodecRoutes::answer(cgi("msubmenu=video&action=view&profile_no=0"), locked, &event);
        QCOMPARE(challenge.status, 401);
        QVERIFY(!challenge.headers.isEmpty());
        // Only the start of the challenge is compared; the nonce's value is left open.
        QVERIFY(challenge.headers.first().second.startsWith("Digest realm=\"IP Camera\", nonce=\""));

        Device silent = rnCamera({ { "codecSilent", true } });
        QVERIFY(CodecRoutes::answer(cgi("msubmenu=video&action=view&profile_no=0"), silent, &event).withholdAnswer);
    }
};

QTEST_GUILESS_MAIN(TestDevicesimCodecCgi)
#include "tst_devicesim_codec_cgi.moc"
