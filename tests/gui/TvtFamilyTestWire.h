#pragma once

// A TvtFamilyWire that sends nothing: it records the requests and packets the
// dialog hands it and answers as a scripted device would. Install with
// RecordingTvtWire::install(); every wire made afterwards records into the
// same log.

#include "setup/camera/TvtFamilyWire.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>

#include <memory>

struct TvtWireLog
{
    QStringList calls;                 // "ipset", "reset", "truen", each with the local addresses
    QList<QByteArray> sent;            // the request or packet of each call
    TvtIpsetExchange::Result ipsetResult;
    int resetSent = 6;                 // what sendIpsetReset reports
    int truenSent = 1;                 // what sendTruenSettings reports

    void clear()
    {
        calls.clear();
        sent.clear();
        ipsetResult = TvtIpsetExchange::Result();
        resetSent = 6;
        truenSent = 1;
    }
};

class RecordingTvtWire : public TvtFamilyWire
{
public:
    explicit RecordingTvtWire(std::shared_ptr<TvtWireLog> log)
        : m_log(std::move(log))
    {
    }

    static std::shared_ptr<TvtWireLog> install()
    {
        auto log = std::make_shared<TvtWireLog>();
        TvtFamilyWire::setFactory([log] { return std::make_unique<RecordingTvtWire>(log); });
        return log;
    }
    static void uninstall() { TvtFamilyWire::setFactory({}); }

    TvtIpsetExchange::Result exchangeIpset(const QByteArray &request, const QList<QHostAddress> &locals,
                                           Pacer &) override
    {
        record("ipset", request, locals);
        return m_log->ipsetResult;
    }
    int sendIpsetReset(const QByteArray &request, const QList<QHostAddress> &locals, Pacer &) override
    {
        record("reset", request, locals);
        return m_log->resetSent;
    }
    int sendTruenSettings(const QByteArray &packet, const QList<QHostAddress> &locals, Pacer &) override
    {
        record("truen", packet, locals);
        return m_log->truenSent;
    }

private:
    void record(const char *what, const QByteArray &bytes, const QList<QHostAddress> &locals)
    {
        QStringList addresses;
        for (const QHostAddress &address : locals)
            addresses << address.toString();
        m_log->calls << QStringLiteral("%1 %2").arg(QLatin1String(what), addresses.join(QLatin1Char(',')));
        m_log->sent << bytes;
    }

    std::shared_ptr<TvtWireLog> m_log;
};
