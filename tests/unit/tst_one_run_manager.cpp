// The network manager of one run of device requests: every reply bounded by
// the time-out, the replies and the manager freed after the last answer,
// and a dropped run silent. Against a server on 127.0.0.1.

#include "LoopbackHttpServer.h"

#include "net/OneRunManager.h"

#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// The tests hold managers and replies in QPointers, which turn null when the object is deleted.
// That makes the deletion itself something to wait for.
class TestOneRunManager : public QObject
{
    Q_OBJECT

private slots:
    void freedAfterTheLastReplyOnceClosed()
    {
        loopback::Server server([](const loopback::Request &) { return loopback::Response::ok("OK\r\n"); });
        QVERIFY(server.listen());
        QPointer<OneRunManager> manager = new OneRunManager(5000, 1024);
        QSignalSpy finished(manager.data(), &QNetworkAccessManager::finished);
        QPointer<QNetworkReply> first = manager->send(QNetworkRequest(QUrl(server.baseUrl() + "/a")));
        QPointer<QNetworkReply> second = manager->send(QNetworkRequest(QUrl(server.baseUrl() + "/b")));
        QCOMPARE(manager->outstanding(), 2);
        // Closed while two replies are still due: the manager has to stay until both have
        // finished, and then delete itself.
        manager->close();
        QTRY_COMPARE(finished.count(), 2);
        QTRY_VERIFY(manager.isNull());
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
    }

    void closedWithNothingOutstandingGoesAtOnce()
    {
        QPointer<OneRunManager> manager = new OneRunManager(5000, 1024);
        manager->close();
        QTRY_VERIFY(manager.isNull());
    }

    void silenceIsCutOffByTheTimeout()
    {
        loopback::Server server([](const loopback::Request &) { return loopback::Response::hang(); });
        QVERIFY(server.listen());
        QPointer<OneRunManager> manager = new OneRunManager(300, 1024);
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QVariant status;
        // The error and the status are copied inside the slot because the reply no longer exists
        // once the manager is gone.
        connect(manager.data(), &QNetworkAccessManager::finished, this, [&](QNetworkReply *reply) {
            error = reply->error();
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        });
        manager->send(QNetworkRequest(QUrl(server.baseUrl() + "/silent")));
        manager->close();
        // The 300 ms time-out has to end the silent request; the ten seconds only bound the wait
        // on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(manager.isNull(), 10000);
        QCOMPARE(error, QNetworkReply::OperationCanceledError);
        // No answer came, so there is no HTTP status to read.
        QVERIFY(!status.isValid());
    }

    void droppedRunTellsNobody()
    {
        loopback::Server server([](const loopback::Request &) { return loopback::Response::hang(); });
        QVERIFY(server.listen());
        QPointer<OneRunManager> manager = new OneRunManager(5000, 1024);
        int heard = 0;
        connect(manager.data(), &QNetworkAccessManager::finished, this, [&heard](QNetworkReply *) { ++heard; });
        QPointer<QNetworkReply> reply = manager->send(QNetworkRequest(QUrl(server.baseUrl() + "/x")));
        // Waits until the request has reached the server, so that drop() meets an exchange under
        // way.
        QTRY_COMPARE(server.requests().size(), 1);
        manager->drop();
        QTRY_VERIFY(manager.isNull());
        QVERIFY(reply.isNull());
        // Ending a running request normally emits finished(), which drop() has to keep from the
        // listener. The check comes after the manager's deletion, when no signal can follow.
        QCOMPARE(heard, 0);
    }
};

QTEST_GUILESS_MAIN(TestOneRunManager)
#include "tst_one_run_manager.moc"
