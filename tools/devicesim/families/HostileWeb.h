#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

class Device;
class QTcpSocket;
class QTimer;
class SimContext;

// The hostile device's web server: whatever the path, it reads the request
// and then misbehaves in one way. It is not the simulator's regular HTTP
// server on purpose: that one always answers whole, and these answers must
// not.
class HostileWeb : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Endless, Stall, Silent, Echo };

    struct Settings
    {
        quint16 port = 80;
        Mode mode = Mode::Silent;
        bool challengeFirst = false;
        int connectionMaxMs = 30000;
    };

    // "endless", "stall", "silent" or "echo"; false for anything else.
    static bool parseMode(const QString &text, Mode *mode);
    static QString modeName(Mode mode);

    HostileWeb(Device &device, SimContext &context, const Settings &settings, QObject *parent = nullptr);
    ~HostileWeb() override;

    bool listen(QString *error);

private:
    struct Connection
    {
        QByteArray buffer;
        bool answered = false;
        qint64 bytesSent = 0;
        QTimer *feeder = nullptr;
    };

    // A request larger than this is not read further; it is answered as it is.
    static constexpr int kMaxRequestBytes = 64 * 1024;
    // The endless body: a chunk every tick while the client keeps up.
    static constexpr int kChunkBytes = 16 * 1024;
    static constexpr int kFeedTickMs = 2;
    static constexpr qint64 kMaxQueuedBytes = 256 * 1024;

    void accept();
    void readFrom(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &head, const QByteArray &method, const QByteArray &path,
                 bool hadAuthorization);
    void feed(QTcpSocket *socket);
    void close(QTcpSocket *socket, const QString &why);
    void send(QTcpSocket *socket, const QByteArray &bytes);
    void logRequest(QTcpSocket *socket, const QByteArray &method, const QByteArray &path, bool hadAuthorization,
                    const QString &answer);

    Device &m_device;
    SimContext &m_context;
    Settings m_settings;
    QTcpServer m_server;
    QHash<QTcpSocket *, Connection> m_connections;
};
