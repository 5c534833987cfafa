#pragma once

// A TvtFamilyWire that sends nothing: it records the requests and packets the
// dialog hands it and answers as a scripted device would. It goes through
// the real wire's sends and pauses (counting the datagrams, calling onPause
// at each pause) and stops as the real one does when the dialog's pacer is
// cancelled. Install with RecordingTvtWire::install(); every wire made
// afterwards records into the same log.

#include "net/Pacer.h"
#include "setup/camera/TvtFamilyWire.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

struct TvtWireLog
{
    QStringList calls;                 // "ipset", "reset", "truen", each with the local addresses
    QList<QByteArray> sent;            // the request or packet of each call
    TvtIpsetExchange::Result ipsetResult;
    QHostAddress ipsetDevice;          // the device address the last exchange was told
    int resetSent = 6;                 // what sendIpsetReset reports
    int truenSent = 1;                 // what sendTruenSettings reports
    int datagrams = 0;                 // what the real wire would have sent
    // Called at each pause with its length; the test may close the dialog
    // or click in it from here.
    std::function<void(int ms)> onPause;

    void clear()
    {
        calls.clear();
        sent.clear();
        ipsetResult = TvtIpsetExchange::Result();
        ipsetDevice.clear();
        resetSent = 6;
        truenSent = 1;
        datagrams = 0;
        onPause = nullptr;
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

    // Three sends from each local address, each followed by its 200 ms
    // pause; the scripted outcome comes after the last.
    TvtIpsetExchange::Result exchangeIpset(const QByteArray &request, const QHostAddress &deviceAddress,
                                           const QList<QHostAddress> &locals, Pacer &pacer) override
    {
        m_log->ipsetDevice = deviceAddress;
        record("ipset", request, locals);
        for (int i = 0; i < 3 * locals.size(); ++i) {
            ++m_log->datagrams;
            if (!pause(pacer, 200)) {
                TvtIpsetExchange::Result cancelled;
                cancelled.outcome = TvtIpsetExchange::Outcome::Cancelled;
                return cancelled;
            }
        }
        return m_log->ipsetResult;
    }
    int sendIpsetReset(const QByteArray &request, const QList<QHostAddress> &locals, Pacer &pacer) override
    {
        record("reset", request, locals);
        for (int i = 0; i < 3 * locals.size(); ++i) {
            ++m_log->datagrams;
            if (!pause(pacer, 200))
                return i + 1;
        }
        return m_log->resetSent;
    }
    // N x N sends, then two read passes, each followed by a 200 ms pause.
    int sendTruenSettings(const QByteArray &packet, const QList<QHostAddress> &locals, Pacer &pacer) override
    {
        record("truen", packet, locals);
        m_log->datagrams += locals.size() * locals.size();
        for (int pass = 0; pass < 2; ++pass) {
            if (!pause(pacer, 200))
                return -1;
        }
        return m_log->truenSent;
    }

private:
    bool pause(Pacer &pacer, int ms)
    {
        if (pacer.isCancelled())
            return false;
        if (m_log->onPause)
            m_log->onPause(ms);
        return !pacer.isCancelled();
    }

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
