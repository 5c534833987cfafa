#include "HangingHttp.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "DeviceWeb.h"

#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace {

const char *const kHeadProperty = "devicesimHead";
const char *const kSeenProperty = "devicesimSeen";
const char *const kBytesProperty = "devicesimBytes";

} // namespace

HangingHttp::~HangingHttp()
{
    // Families outlive the simulator and its log. A connection still held
    // at exit says "disconnected" while it is destroyed: let it go quietly.
    for (const auto &server : m_listeners) {
        for (QTcpSocket *socket : server->findChildren<QTcpSocket *>())
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
    }
}

QString HangingHttp::name() const
{
    return QStringLiteral("HANG");
}

QStringList HangingHttp::deviceKinds() const
{
    return {}; // a behaviour of other kinds' web ports
}

QList<quint16> HangingHttp::udpPorts() const
{
    return {};
}

bool HangingHttp::hangs(const Device &device)
{
    const QVariant v = device.value(QStringLiteral("httpHang"));
    return v.type() == QVariant::Bool && v.toBool();
}

bool HangingHttp::activeFor(const Site &site) const
{
    for (const auto &device : site.devices()) {
        if (!device->value(QStringLiteral("httpHang")).isNull())
            return true;
    }
    return false;
}

bool HangingHttp::prepareDevice(Device &, QString *) const
{
    return true;
}

QJsonObject HangingHttp::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return {};
}

void HangingHttp::handleDatagram(quint16, const QNetworkDatagram &, SimContext &)
{
}

bool HangingHttp::start(SimContext &context, QString *error)
{
    for (const auto &entry : context.site.devices()) {
        Device *device = entry.get();
        const QVariant flag = device->value(QStringLiteral("httpHang"));
        if (flag.isNull())
            continue;
        if (flag.type() != QVariant::Bool) {
            *error = device->label() + QStringLiteral(": \"httpHang\" must be true or false");
            return false;
        }
        if (!flag.toBool())
            continue;
        if (!device->value(QStringLiteral("http")).isNull()) {
            *error = device->label() + QStringLiteral(": \"httpHang\" takes the place of \"http\"; give one of them");
            return false;
        }
        const int port = DeviceWeb::advertisedPort(*device);
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(device->siteIp, quint16(port))) {
            *error = QStringLiteral("%1: cannot listen on %2:%3 for \"httpHang\": %4")
                         .arg(device->label(), device->siteIp.toString())
                         .arg(port)
                         .arg(server->errorString());
            return false;
        }
        QTcpServer *raw = server.get();
        QObject::connect(raw, &QTcpServer::newConnection, raw,
                         [this, raw, device, &context] { accept(raw, device, context); });
        m_listeners.push_back(std::move(server));
    }
    return true;
}

void HangingHttp::accept(QTcpServer *server, Device *device, SimContext &context)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        const qint64 since = context.nowMs();
        const QString from = socket->peerAddress().toString();
        const auto closed = [&context, device, socket, since, from](const QString &reason) {
            if (socket->property("devicesimClosed").toBool())
                return;
            socket->setProperty("devicesimClosed", true);
            context.log.write({{QStringLiteral("event"), QStringLiteral("http-hang")},
                               {QStringLiteral("stage"), QStringLiteral("closed")},
                               {QStringLiteral("device"), device->macText},
                               {QStringLiteral("family"), device->family},
                               {QStringLiteral("from"), from},
                               {QStringLiteral("heldMs"), double(context.nowMs() - since)},
                               {QStringLiteral("reason"), reason}});
        };

        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, closed] {
            closed(QStringLiteral("client closed"));
            socket->deleteLater();
        });
        auto *hold = new QTimer(socket);
        hold->setSingleShot(true);
        QObject::connect(hold, &QTimer::timeout, socket, [socket, closed] {
            closed(QStringLiteral("held too long"));
            socket->abort();
            socket->deleteLater();
        });
        hold->start(kHoldMs);

        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&context, device, socket, from, closed] {
            const QByteArray data = socket->readAll();
            const qint64 total = socket->property(kBytesProperty).toLongLong() + data.size();
            socket->setProperty(kBytesProperty, total);
            if (total > kMaxBytes) {
                closed(QStringLiteral("request too large"));
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (socket->property(kSeenProperty).toBool())
                return;
            const QByteArray head = socket->property(kHeadProperty).toByteArray() + data;
            if (!head.contains("\r\n\r\n") && !head.contains("\n\n")) {
                socket->setProperty(kHeadProperty, head);
                return;
            }
            socket->setProperty(kSeenProperty, true);
            socket->setProperty(kHeadProperty, QByteArray());
            // Only the method and the path: the query may carry an account.
            const QList<QByteArray> start = head.left(head.indexOf('\n')).trimmed().split(' ');
            const QByteArray target = start.value(1);
            const int query = target.indexOf('?');
            context.log.write({{QStringLiteral("event"), QStringLiteral("http-hang")},
                               {QStringLiteral("stage"), QStringLiteral("request")},
                               {QStringLiteral("device"), device->macText},
                               {QStringLiteral("family"), device->family},
                               {QStringLiteral("from"), from},
                               {QStringLiteral("method"), QString::fromLatin1(start.value(0).left(16))},
                               {QStringLiteral("path"), QString::fromUtf8(QByteArray::fromPercentEncoding(
                                                            (query < 0 ? target : target.left(query)).left(1024)))}});
        });
        if (socket->bytesAvailable() > 0)
            emit socket->readyRead();
    }
}
