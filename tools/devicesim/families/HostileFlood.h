#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRandomGenerator>
#include <QTimer>

class Device;
class SimContext;

// Junk for the PC's reply ports. Every call gives the next datagram of a
// fixed rotation of kinds (plain random, oversized, the family's exact size
// with a believable head, a believable head cut short, text that baits the
// text parsers, a maximum-size block), so that a short flood already holds
// every kind.
class HostileDatagrams
{
public:
    explicit HostileDatagrams(quint32 seed, int maxBytes);

    QByteArray next(quint16 port);

    // The largest UDP payload over IPv4.
    static constexpr int kMaxUdpPayload = 65507;

private:
    QByteArray randomBytes(int size);
    QByteArray believableHead(quint16 port, int size);
    QByteArray textBait(quint16 port);
    int familySize(quint16 port);

    QRandomGenerator m_random;
    int m_maxBytes;
    quint64 m_count = 0;
};

// Keeps at most `perSecond` sends inside any one-second window (sliding, not
// aligned), spread over the ticks instead of spent at the start of a second.
class SendBudget
{
public:
    explicit SendBudget(int perSecond);

    // How many sends the tick at nowMs may make.
    int allowance(qint64 nowMs, int ticksPerSecond);
    // Records sends made at nowMs.
    void spent(qint64 nowMs, int count);
    int perSecond() const { return m_perSecond; }

private:
    void forgetBefore(qint64 nowMs);

    int m_perSecond;
    // Sends of the last second as (time, count), oldest first.
    QList<QPair<qint64, int>> m_recent;
    int m_inWindow = 0;
};

// One hostile device's flood: armed by every probe the device sees, stopped
// by silence or by its run limit. Sends through the simulator's transport
// from the device's address only, so it never leaves the lab.
class HostileFlood : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        int perSecond = 300;
        int maxBytes = HostileDatagrams::kMaxUdpPayload;
        int quietStopMs = 10000;
        int maxRunMs = 60000;
    };

    HostileFlood(Device &device, SimContext &context, const Settings &settings, QObject *parent = nullptr);

    // A probe from `from` reached the device: (re)arm, and aim at `from` too.
    void probeSeen(const QHostAddress &from);
    bool running() const { return m_timer.isActive(); }

private:
    static constexpr int kTickMs = 10;
    static constexpr int kMaxTargets = 8;

    void tick();
    void stop(const QString &why);

    Device &m_device;
    SimContext &m_context;
    Settings m_settings;
    HostileDatagrams m_datagrams;
    SendBudget m_budget;
    QTimer m_timer;
    QList<QHostAddress> m_targets;
    qint64 m_lastProbeMs = 0;
    qint64 m_startMs = 0;
    quint64 m_portTurn = 0;
    qint64 m_sent = 0;
    qint64 m_failed = 0;
    qint64 m_bytes = 0;
};
