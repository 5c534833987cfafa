#pragma once

#include "base/ReplyParserSettings.h"
#include "base/camInfo.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUuid>

// WS-Discovery as the searcher speaks it: the Probe it broadcasts and the
// reading of a ProbeMatch. Replies are read by plain text search, never by an
// XML parser: a device's reply is untrusted input, and the few values taken
// from it do not need one (nor the entity handling that would come with it).
namespace Onvif {

constexpr quint16 Port = 3702;

// The Probe for ONVIF network video transmitters: no XML declaration, no
// white space between elements, single-quoted attributes. messageId becomes
// "uuid:" + its 8-4-4-4-12 text. Sent as its Latin-1 bytes.
QString buildProbe(const QUuid &messageId);

// Reads one datagram into *out. Returns false when it is to be ignored: it
// holds the whole probe text (our own broadcast coming back), or it names no
// http transport address. Missing scopes leave the model, name or MAC empty.
// The maker's OSTREL model is already marked "OSTREL" here, with its IP
// version; it and the pinned model come from settings (the built-in names
// when none are given).
bool parseProbeMatch(const QByteArray &datagram, const QByteArray &ownProbe, camInfo *out,
                     const ReplyParserSettings &settings = ReplyParserSettings());

// Gateway the table shows for an address text: the common rule of
// AssumedGateway::forAddress, "0.0.0.1" for a text that is not a dotted IPv4
// address.
QString gatewayFor(const QString &addressText);

enum class Verdict {
    Drop,
    Report,
    // A MERIDOX device (model tagged "-mrdx"): asked for its network
    // settings as a TONMIND device before it is reported.
    QueryTonmind,
};

// What becomes of a parsed record, by the page's device class and the
// only-ONVIF flag of this search.
Verdict verdictFor(const camInfo &record, bool onlyOnvif, int deviceClass);

// The camera account may only go to the device that answered: the record's
// address must be the address the reply came from. Otherwise a forged or
// relayed ProbeMatch could point the query, and the account in it, at any
// host.
bool answeredFromTransportHost(const camInfo &record, const QHostAddress &sender);

} // namespace Onvif
