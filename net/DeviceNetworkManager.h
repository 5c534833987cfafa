#pragma once

#include <QNetworkAccessManager>

class QNetworkReply;

// The network access manager for requests to devices. A request that does
// not name an encoding itself makes Qt ask for gzip and deflate and inflate
// the answer before the program sees a byte, so the body cap would count
// inflated bytes already in memory: a device's small compressed answer could
// inflate a thousandfold first. Every request made here asks for the body as
// it is ("Accept-Encoding: identity"), whatever its caller set, and the cap
// counts what came over the wire.
class DeviceNetworkManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit DeviceNetworkManager(QObject *parent = nullptr);

    // Whether the reply's body came in an encoding other than the body as
    // it is (a device that compresses unasked). Such a body is no readable
    // answer: nothing here inflates it, and its bytes mean nothing as text.
    static bool bodyEncoded(const QNetworkReply *reply);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
