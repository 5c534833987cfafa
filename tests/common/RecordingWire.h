#pragma once

// A CommandWire that sends nothing: it writes down every step a setup dialog
// takes on the wire (binds, sends, pauses, reads) and hands the dialog the
// answers a test scripted. Install with RecordingWire::install(); every
// dialog built afterwards gets a wire that records into the same log.

#include "net/CommandWire.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

struct WireLog
{
    // The steps in order, as short texts: "open 127.0.0.1:1000" (with
    // " shared" for a sender bound with address sharing), "send 1000",
    // "close sender", "listen 40014", "pause 200", "take", "close listener".
    QStringList steps;
    // The datagrams sent, in order.
    QList<QByteArray> sent;
    // What the listener hands out at the next take (then emptied).
    QList<QByteArray> answers;
    // Whether binding a sender succeeds.
    bool senderBinds = true;
    // What the wire reports as the machine's addresses.
    QList<QHostAddress> machineAddresses;
    // Called at each pause with its length, before the pause returns; the
    // test may close the dialog from here.
    std::function<void(int ms)> onPause;

    void clear()
    {
        steps.clear();
        sent.clear();
        answers.clear();
        senderBinds = true;
        machineAddresses.clear();
        onPause = nullptr;
    }
};

class RecordingWire : public CommandWire
{
public:
    explicit RecordingWire(std::shared_ptr<WireLog> log)
        : m_log(std::move(log))
    {
    }

    static std::shared_ptr<WireLog> install()
    {
        auto log = std::make_shared<WireLog>();
        CommandWire::setFactory([log] { return std::make_unique<RecordingWire>(log); });
        return log;
    }
    static void uninstall() { CommandWire::setFactory({}); }

    bool openSender(const QHostAddress &local, quint16 port) override
    {
        if (interrupted())
            return false;
        m_log->steps << QStringLiteral("open %1:%2%3")
                            .arg(local.toString())
                            .arg(port)
                            .arg(sharedSender() ? QStringLiteral(" shared") : QString());
        m_senderOpen = m_log->senderBinds;
        if (!m_senderOpen)
            m_log->steps << QStringLiteral("bind failed");
        return m_senderOpen;
    }
    // Like the real wire, a shared sender whose bind failed is no sender:
    // nothing can be sent until one is opened anew.
    bool openSharedSender(const QHostAddress &local, quint16 port) override
    {
        if (interrupted())
            return false;
        m_log->steps << QStringLiteral("open shared %1:%2").arg(local.toString()).arg(port);
        m_senderOpen = m_log->senderBinds;
        if (!m_senderOpen)
            m_log->steps << QStringLiteral("bind failed");
        return m_senderOpen;
    }
    bool broadcast(const QByteArray &datagram, quint16 port) override
    {
        if (!m_senderOpen)
            return false;
        m_log->steps << QStringLiteral("send %1").arg(port);
        m_log->sent << datagram;
        return true;
    }
    QList<QHostAddress> machineAddresses() override { return m_log->machineAddresses; }
    void closeSender() override
    {
        if (m_senderOpen)
            m_log->steps << QStringLiteral("close sender");
        m_senderOpen = false;
    }
    bool openListener(quint16 port) override
    {
        if (interrupted())
            return false;
        m_log->steps << QStringLiteral("listen %1").arg(port);
        m_listenerOpen = true;
        return true;
    }
    QList<QByteArray> takeDatagrams() override
    {
        if (!m_listenerOpen)
            return {};
        m_log->steps << QStringLiteral("take");
        const QList<QByteArray> answers = m_log->answers;
        m_log->answers.clear();
        return answers;
    }
    void closeListener() override
    {
        if (m_listenerOpen)
            m_log->steps << QStringLiteral("close listener");
        m_listenerOpen = false;
    }
    bool pause(int ms) override
    {
        if (interrupted())
            return false;
        m_log->steps << QStringLiteral("pause %1").arg(ms);
        if (m_log->onPause)
            m_log->onPause(ms);
        return !interrupted();
    }

private:
    std::shared_ptr<WireLog> m_log;
    bool m_senderOpen = false;
    bool m_listenerOpen = false;
};
