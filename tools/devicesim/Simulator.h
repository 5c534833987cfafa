#pragma once

#include "EventLog.h"
#include "Family.h"
#include "ReplyScheduler.h"
#include "SimContext.h"
#include "Site.h"
#include "Transport.h"
#include "http/HttpHub.h"

#include <QObject>

// Serves one loaded site: binds the ports of the families present, hands
// every datagram from outside the site to the families listening on its
// port, and keeps the counters reported when it stops.
class Simulator : public QObject
{
    Q_OBJECT
public:
    Simulator(const FamilyRegistry &registry, Site &site, EventLog &log, QObject *parent = nullptr);

    // Binds every port and starts the families; false with a message when a
    // port cannot be bound.
    bool start(QString *error);
    void stop();

    // Keeps the TVT SDK stand-in's script at path up to date with the
    // site's TVT devices (written first by start()).
    void setTvtSdkScriptPath(const QString &path) { m_context.tvtSdkScriptPath = path; }

private:
    void dispatch(quint16 port, const QNetworkDatagram &datagram);

    const FamilyRegistry &m_registry;
    Site &m_site;
    EventLog &m_log;
    Transport m_transport;
    ReplyScheduler m_scheduler;
    SimContext m_context;
    HttpHub m_http;
    QList<Family *> m_active;
    qint64 m_received = 0;
    qint64 m_ownEchoes = 0;
};
