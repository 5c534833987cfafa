#pragma once

#include "base/ReplyParserSettings.h"
#include "base/camInfo.h"
#include "protocol/QzPacket.h"
#include "protocol/QzSequence.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class COnvifSearcher;
class QNetworkDatagram;
class QUdpSocket;
class ReplyQueues;

// Runs one scan of the selected interface for one device class: binds the
// reply sockets of the class, broadcasts every family's probe from each IPv4
// address of the interface in two rounds, and turns the replies into records
// of the device table.
class CDiscoverDevices : public QObject
{
    Q_OBJECT
public:
    // One family's reply port and the parser that reads what arrives there.
    using ReplyParser = std::function<bool(const QNetworkDatagram &, int deviceClass, camInfo &)>;
    // Searches that are not UDP probes (the vendor libraries); they insert
    // records through the callback.
    using ExtraSearch = std::function<void(const QList<QHostAddress> &localAddresses, int deviceClass,
                                           const std::function<void(camInfo &)> &addDevice)>;

    static constexpr int RoundWaitMs = 1000;

    explicit CDiscoverDevices(QObject *parent = nullptr);
    ~CDiscoverDevices() override;

    // Runs one scan; returns when it is over. Emits finished() at its end,
    // except when the selected interface has no IPv4 address.
    void discover(int deviceClass);

    // Runs the ONVIF pass; its end is signalled through finished() as well.
    void startOnvifSearch(bool onlyOnvif);

    // Inserts the record under its MAC text, replacing an earlier one.
    void addDevice(camInfo &info);

    // The search probe as 2048 hexadecimal digits; advances the counter.
    QString buildDiscoveryPacketHex();

    // Installs the vendor-library searches, run by the classes that scan the
    // families they find ("All" and "QZ CAMERA").
    void setVendorSearch(ExtraSearch search) { m_vendorSearch = std::move(search); }

    // The counter of the maker's packets for the whole run; the page hands
    // it to the QZ setup dialog, which counts on from it.
    QzSequence packetSequence;
    QHash<QString, camInfo> *targetDevices = nullptr;

    QString sourceMacText() const { return m_sourceMacText; }
    // The WS-Discovery searcher of the ONVIF pass; null once closeDiscover()
    // has let it go.
    COnvifSearcher *onvifSearcher() const;
    // Datagrams dropped because a queue overflowed during the last scan.
    int droppedReplies() const { return m_droppedReplies; }
    // How long the serial-number pass of the last scan took.
    qint64 serialPassMs() const { return m_serialPassMs; }

signals:
    void finished();

public slots:
    void incrementQZSequence();
    void receiveONVIFCamera(camInfo info);
    void closeDiscover();

    // Serial numbers of the GLINT and RN records of targetDevices, asked
    // after the probe rounds; the table is written once all have answered.
    void getSN();
    // One device each: the serial number, or "EMPTY", "N/A" (and for RN
    // "Login Failed" or "Login Required").
    QString glintGetSN(camInfo *camera);
    QString zepoGetSN(camInfo *camera);

private:
    struct ReplyPort
    {
        quint16 port;
        QStringList families;
        ReplyParser parser;
    };

    const ReplyPort *replyPort(quint16 port) const;
    bool classUses(quint16 replyPort, int deviceClass) const;
    void bindReplyPort(quint16 port, const QHostAddress &firstAddress, const QString &interfaceName);
    void sendProbes(const QHostAddress &address, int deviceClass);
    QUdpSocket *bindSender(const QHostAddress &address, quint16 port, bool sharesReplyPort);
    void releaseSender(QUdpSocket *sender);
    void readPhase(int deviceClass);
    void waitMs(int ms);

    QList<ReplyPort> m_replyPorts;
    QHash<quint16, QUdpSocket *> m_firstAddressSockets;
    ReplyQueues *m_queues = nullptr;
    QString m_sourceMacText;
    QzPacket::QzPacketHeader m_packetHeader;
    ExtraSearch m_vendorSearch;
    // Read at the start of each scan and handed to the parsers.
    ReplyParserSettings m_parserSettings;
    QPointer<COnvifSearcher> m_onvifSearcher;
    bool m_running = false;
    int m_droppedReplies = 0;
    qint64 m_serialPassMs = 0;
};
