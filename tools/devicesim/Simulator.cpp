/*
 * Brings up a loaded site and routes its traffic. start() binds the ports of the active families,
 * then starts the HTTP servers, then the families, and finally logs a summary. From then on the
 * transport's signal leads to dispatch(), which drops the site's own packets and passes the rest
 * to the active families. These answer through the shared context, whose scheduler and transport
 * live in this object. stop() only logs the counters; it neither closes sockets nor runs pending
 * jobs.
 */
#include "Simulator.h"

#include "families/TvtFamily.h"

#include <QJsonArray>
#include <QNetworkInterface>

Simulator::Simulator(const FamilyRegistry &registry, Site &site, EventLog &log, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_site(site)
    , m_log(log)
    , m_context(site, m_transport, m_scheduler, log)
{
    // m_http is constructed after m_context, so its address is handed over here, once all members
    // exist.
    m_context.http = &m_http;
    connect(&m_transport, &Transport::udpReceived, this, &Simulator::dispatch);
}

bool Simulator::start(QString *error)
{
    const QStringList present = m_site.kindsPresent();
    QJsonArray ports;
    for (const auto &family : m_registry.families()) {
        if (!family->activeFor(m_site))
            continue;
        for (quint16 port : family->udpPorts()) {
            if (!m_transport.listenUdp(port, error))
                return false;
            // Families may share a port; the log names it once.
            if (!ports.contains(port))
                ports.append(port);
        }
        // Added only after all its ports are bound. The registry's order is kept, and with it the
        // order in which dispatch() calls the families.
        m_active << family.get();
    }
    // Servers first, so that each family can add its paths to them.
    if (!m_http.start(m_site, m_context, error))
        return false;
    for (Family *family : m_active) {
        if (!family->start(m_context, error))
            return false;
    }

    if (!m_context.tvtSdkScriptPath.isEmpty() && !TvtFamily::writeSdkScript(m_context.tvtSdkScriptPath, m_site, error))
        return false;

    // Packets can only leave from addresses this host has; say so early
    // instead of failing on every answer.
    m_site.refreshLocalAddresses();
    // A missing address is logged and warned about but does not fail the start, so devices whose
    // addresses are present can still be used.
    QJsonArray missing;
    const QList<QHostAddress> local = QNetworkInterface::allAddresses();
    for (const QString &address : m_site.siteAddresses()) {
        if (!local.contains(QHostAddress(address)))
            missing.append(address);
    }
    m_log.write({{QStringLiteral("event"), QStringLiteral("start")},
                 {QStringLiteral("devices"), int(m_site.devices().size())},
                 {QStringLiteral("ports"), ports},
                 {QStringLiteral("httpServers"), m_http.count()},
                 {QStringLiteral("families"), QJsonArray::fromStringList(present)},
                 {QStringLiteral("missingAddresses"), missing}});
    if (!missing.isEmpty())
        qWarning("devicesim: %d device address(es) are not on this host, answers from them will fail (first: %s)",
                 int(missing.size()), qPrintable(missing.first().toString()));
    return true;
}

void Simulator::stop()
{
    // "received" leaves out the site's own echoes, which are counted separately; "pendingJobs"
    // shows answers and reboot ends that had not run yet.
    m_log.write({{QStringLiteral("event"), QStringLiteral("stop")},
                 {QStringLiteral("received"), double(m_received)},
                 {QStringLiteral("ownEchoesIgnored"), double(m_ownEchoes)},
                 {QStringLiteral("pendingJobs"), m_scheduler.pending()}});
}

void Simulator::dispatch(quint16 port, const QNetworkDatagram &datagram)
{
    // Every broadcast answer comes back to the shared socket; it is no request.
    if (m_site.isOwnAddress(datagram.senderAddress())) {
        ++m_ownEchoes;
        return;
    }
    ++m_received;
    // No family claims a datagram exclusively: all active ones listening on the port get it, and
    // each has to recognise its own protocol.
    for (Family *family : m_active) {
        if (family->udpPorts().contains(port))
            family->handleDatagram(port, datagram, m_context);
    }
}
