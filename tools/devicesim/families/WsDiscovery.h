#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// WS-Discovery (April 2005) as a network video transmitter speaks it: reading
// a Probe with a namespace-aware XML reader, deciding whether it asks for
// this kind of device, and writing the ProbeMatches answer. Written from the
// SOAP 1.2, WS-Addressing (August 2004), SOAP-over-UDP and WS-Discovery texts
// and the ONVIF discovery rules, not from any client: a probe that a real
// camera would not take is not taken here either.
namespace WsDiscovery {

constexpr quint16 kPort = 3702;
// The group real cameras join besides taking broadcasts.
inline QString multicastGroup() { return QStringLiteral("239.255.255.250"); }

QString soap12Namespace();
QString soap11Namespace();
QString addressingNamespace();
QString anonymousAddress();
QString discoveryNamespace();
QString discoveryUrn();
QString probeAction();
QString probeMatchesAction();
QString onvifNetworkNamespace();
QString onvifDeviceNamespace();
QString rfc3986MatchRule();
QString strcmp0MatchRule();

// A qualified name resolved against the namespaces in scope.
struct QualifiedName
{
    QString namespaceUri;
    QString localName;
    bool operator==(const QualifiedName &other) const
    {
        return namespaceUri == other.namespaceUri && localName == other.localName;
    }
    QString text() const { return QLatin1Char('{') + namespaceUri + QLatin1Char('}') + localName; }
};

// What one datagram said, as far as the reader got.
struct Probe
{
    bool isProbe = false;       // a well-formed SOAP Probe with the headers it needs
    QString problem;            // why it is not, for the log
    QString envelopeNamespace;  // SOAP 1.2 or 1.1
    QString messageId;
    QString action;
    QString to;
    QString replyTo;            // ReplyTo's Address, when present
    bool xmlDeclaration = false;
    bool singleQuotes = false;  // attribute values written in single quotes
    QStringList typesAsWritten; // the Types list's QNames as they stand
    QList<QualifiedName> types; // the same, resolved
    QStringList unresolvedTypes;
    QStringList scopes;
    QString scopeMatchBy;       // empty: the default RFC 3986 rule
};

// Reads one datagram. Never throws and never reads entities from outside:
// a DTD makes the probe unusable.
Probe parseProbe(const QByteArray &datagram);

// The types a network video transmitter answers for.
QList<QualifiedName> transmitterTypes();

// Whether a target with these types and scopes matches the probe: every
// type asked for is one of the target's, every scope asked for matches one
// of the target's by the probe's rule. An empty list asks for nothing.
// *why says what did not match.
bool matches(const Probe &probe, const QList<QualifiedName> &targetTypes, const QStringList &targetScopes,
             QString *why = nullptr);

// RFC 3986 prefix rule: scheme and authority without regard to case, the
// path segment by segment as a prefix; no query or fragment in the probe's.
bool scopeMatchesRfc3986(const QString &probeScope, const QString &targetScope);

// What a device puts into its ProbeMatch.
struct Target
{
    QString endpointAddress; // "urn:uuid:..."
    QStringList scopes;
    QStringList xaddrs;
    int metadataVersion = 1;
    quint32 instanceId = 1;
    quint32 messageNumber = 1;
};

// The endpoint reference address of a device with this MAC (six raw bytes):
// a UUID in URN form whose last group is the MAC in lower-case hexadecimal,
// its other groups fixed by the MAC too, so every run names it the same way.
QString endpointAddressFor(const QByteArray &mac);

// An ONVIF scope, e.g. scope("name", "Lobby Cam") ->
// "onvif://www.onvif.org/name/Lobby%20Cam" (the value percent-encoded as a
// path segment).
QString onvifScope(const QString &category, const QString &value);

// The whole ProbeMatches message, UTF-8 with its XML declaration, in the
// probe's envelope version, relating to the probe's MessageID.
QByteArray probeMatches(const Probe &probe, const Target &target, const QString &messageId);

} // namespace WsDiscovery
