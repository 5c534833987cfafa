#pragma once

#include "protocol/OnvifProbe.h"
#include "base/camInfo.h"
#include "net/DeviceNetworkManager.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>

class QNetworkDatagram;
class QUdpSocket;

// Finds the devices that answer WS-Discovery: from every local address it
// broadcasts one Probe for ONVIF network video transmitters, reads the
// ProbeMatches for a short window, and reports each device the current device
// class keeps. MERIDOX devices are asked for their network settings as
// TONMIND devices first.
class COnvifSearcher : public QObject
{
    Q_OBJECT
public:
    // The reply window per local address, from the send: it ends once this
    // much time has passed with no reply waiting...
    static constexpr int ReplyWindowMs = 630;
    // ...and, however fast replies keep coming, never later than this.
    static constexpr int ReplyCapMs = 3000;
    // Records kept from one address's window; a flood of distinct forged
    // replies must not grow memory, or the queries after the window, without
    // bound.
    static constexpr int MaxRecordsPerAddress = 4096;

    explicit COnvifSearcher(const QList<QHostAddress> &addresses, QObject *parent = nullptr);
    ~COnvifSearcher() override;

    QList<QHostAddress> addresses() const { return m_addresses; }
    void setAddresses(const QList<QHostAddress> &addresses) { m_addresses = addresses; }

    // Class "ONVIF": every parsed device is reported, untouched.
    bool onlyOnvif() const { return m_onlyOnvif; }
    void setOnlyOnvif(bool onlyOnvif) { m_onlyOnvif = onlyOnvif; }

    // Tells whether whoever takes the reports would drop this record (its
    // MAC is listed already, or it has none). Such a MERIDOX record is still
    // reported, but not queried over HTTP: the answers would be thrown away
    // with it. A device answers the probe of every local address, so without
    // this each one would be queried once per address.
    using ListedCheck = std::function<bool(const camInfo &record)>;
    void setListedCheck(ListedCheck check) { m_listed = std::move(check); }

    bool isSearching() const { return m_searching; }
    // Time the last search spent in its TONMIND queries.
    qint64 queryTimeMs() const { return m_queryTimeMs; }
    // True while any of the operations below is on the stack (they wait in
    // local event loops, where a deleteLater() could otherwise be served).
    bool isBusy() const { return m_busy > 0; }

    // One local address's exchange: two sockets share (local, localPort) (a
    // localPort of 0 lets the system pick one for both); the probe leaves
    // from the first, which is then closed, and the replies are read from the
    // second, bound last so that the kernel hands it the unicast answers.
    // Accepted devices are reported before this returns. search() calls it
    // with the broadcast address and the WS-Discovery port.
    void probeFrom(const QByteArray &probe, const QHostAddress &local, quint16 localPort,
                   const QHostAddress &target, quint16 targetPort);

    // Waits on socket for replies and hands each to handle: until windowMs
    // after sinceSend has passed with nothing waiting, and never past capMs
    // after it. Blocks in the socket wait, not in a busy loop, and lets no
    // other event through. Returns the number of datagrams read.
    static int readReplies(QUdpSocket *socket, const QElapsedTimer &sinceSend, int windowMs, int capMs,
                           const std::function<void(const QNetworkDatagram &)> &handle);

    // What one window's replies become: each parsed and judged by the device
    // class, the MERIDOX ones queried (all of them together), then every
    // accepted record reported in reply order.
    void handleReplies(const QList<QNetworkDatagram> &replies, const QByteArray &ownProbe);

    // Network and status query of one TONMIND record, with the common camera
    // account (the default one when it is incomplete). Blocks in a local
    // event loop, bounded by the HTTP time-out.
    void queryTonmindNetwork(camInfo *camera);

public slots:
    // Probes from every address in turn, then emits finished(). An empty
    // address list emits finished() at once.
    void search();

signals:
    void sendCameraDiscovery(camInfo camera);
    void finished();

protected:
    bool event(QEvent *event) override;

private:
    struct Candidate
    {
        camInfo record;
        Onvif::Verdict verdict = Onvif::Verdict::Drop;
        QHostAddress sender;
    };

    // One address's replies. The parser's settings are read once for all of
    // them, not once per datagram.
    struct Window
    {
        ReplyParserSettings parserSettings;
        QList<Candidate> candidates;
        QSet<QString> seen;
        bool overflowLogged = false;
    };

    void consider(const QNetworkDatagram &datagram, const QByteArray &ownProbe, Window *window);
    void report(Window *window);

    // Marks the searcher busy for one operation; the outermost one carries
    // out a deletion that was asked for meanwhile.
    class BusyScope
    {
    public:
        explicit BusyScope(COnvifSearcher *searcher);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        COnvifSearcher *m_searcher;
    };

    QList<QHostAddress> m_addresses;
    ListedCheck m_listed;
    bool m_onlyOnvif = false;
    DeviceNetworkManager m_manager;
    bool m_searching = false;
    qint64 m_queryTimeMs = 0;
    int m_busy = 0;
    bool m_deleteWhenDone = false;
};
