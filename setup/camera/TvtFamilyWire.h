#pragma once

#include "protocol/TvtIpsetMessage.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <functional>
#include <memory>

class Pacer;

// The UDP side of the TVT family's setup dialog: the TVT settings message
// (apply, with its answer, and the factory reset) and the TRUEN settings
// packet. Each goes out from every local address it is given (the dialog
// gives the ones that carry the account only the selected interface's); the
// pauses between sends wait on the dialog's pacer, so a closed dialog stops
// them.
//
// One wire per operation. Tests replace it through setFactory and record
// what would go on the wire, answering as a scripted device would.
class TvtFamilyWire
{
public:
    using Factory = std::function<std::unique_ptr<TvtFamilyWire>()>;

    static std::unique_ptr<TvtFamilyWire> create();
    // An empty factory restores the real network.
    static void setFactory(Factory factory);

    virtual ~TvtFamilyWire();

    // IPSET_SET: up to three sends from each local address, 200 ms apart,
    // reading every datagram that waits after each pause; the first answer
    // naming one of the local addresses as requester and coming from the
    // device asked (the request's MAC, or deviceAddress for an answer that
    // names no MAC) ends it.
    virtual TvtIpsetExchange::Result exchangeIpset(const QByteArray &request, const QHostAddress &deviceAddress,
                                                   const QList<QHostAddress> &locals, Pacer &pacer);

    // IPSET_FACTORY_RESET: three sends from each local address, 200 ms apart;
    // no answer is read. Returns how many datagrams the system took.
    virtual int sendIpsetReset(const QByteArray &request, const QList<QHostAddress> &locals, Pacer &pacer);

    // The TRUEN settings packet: with N local addresses, N sweeps that each
    // send it once from every address (port 64988, shared); then two passes
    // over the answer sockets, each followed by a 200 ms pause. What answers
    // is only logged. Returns how many datagrams the system took; -1 when
    // the pacer stopped it.
    virtual int sendTruenSettings(const QByteArray &packet, const QList<QHostAddress> &locals, Pacer &pacer);
};
