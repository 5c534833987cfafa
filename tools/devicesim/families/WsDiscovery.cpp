/*
 * Turns a datagram into a Probe, decides whether a target fits it, and writes the reply.
 * parseProbe() walks the XML once, keeping a stack of open elements and a parallel stack of
 * namespace declarations, and records the first problem it meets instead of failing. matches()
 * then works only on the parsed fields, and probeMatches() takes the envelope version and
 * MessageID from the same Probe. The functions share no changing state, so the caller carries the
 * Probe from one step to the next.
 */
#include "WsDiscovery.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace WsDiscovery {

QString soap12Namespace() { return QStringLiteral("http://www.w3.org/2003/05/soap-envelope"); }
QString soap11Namespace() { return QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"); }
QString addressingNamespace() { return QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing"); }
QString anonymousAddress()
{
    return QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous");
}
QString discoveryNamespace() { return QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery"); }
QString discoveryUrn() { return QStringLiteral("urn:schemas-xmlsoap-org:ws:2005:04:discovery"); }
// Built from the namespace, so the action that parseProbe() compares with and the namespace it
// expects on the elements stay in step.
QString probeAction() { return discoveryNamespace() + QStringLiteral("/Probe"); }
QString probeMatchesAction() { return discoveryNamespace() + QStringLiteral("/ProbeMatches"); }
QString onvifNetworkNamespace() { return QStringLiteral("http://www.onvif.org/ver10/network/wsdl"); }
QString onvifDeviceNamespace() { return QStringLiteral("http://www.onvif.org/ver10/device/wsdl"); }
QString rfc3986MatchRule() { return discoveryNamespace() + QStringLiteral("/rfc3986"); }
QString strcmp0MatchRule() { return discoveryNamespace() + QStringLiteral("/strcmp0"); }

namespace {

// Whether any attribute value of any tag is written between single quotes.
// Only tags are looked at: a quote in text content says nothing.
bool usesSingleQuotes(const QByteArray &text)
{
    // Works on the raw bytes because the XML reader does not tell which quote character enclosed a
    // value. The XML declaration counts as a tag too, since it also starts with an opening angle
    // bracket.
    bool inTag = false;
    char quote = 0;
    for (const char c : text) {
        if (!inTag) {
            inTag = c == '<';
            continue;
        }
        // Within double quotes an apostrophe or a closing angle bracket is plain text: name="it's"
        // is no single-quoted value. The variable only ever holds a double quote, as a single one
        // ends the scan at once.
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'')
            return true;
        if (c == '"')
            quote = c;
        else if (c == '>')
            inTag = false;
    }
    return false;
}

// The namespace declarations in scope while the reader walks the tree, so
// that QNames inside text (the Types list) resolve the way the element names
// around them do.
class NamespaceScopes
{
public:
    // Called for each start element, even one that declares nothing, so that each end element can
    // pop exactly one entry.
    void push(const QXmlStreamNamespaceDeclarations &declarations) { m_stack.append(declarations); }
    void pop()
    {
        if (!m_stack.isEmpty())
            m_stack.removeLast();
    }

    // Splits at the first colon: "dn:Device" gives prefix "dn" and local name "Device". A name
    // that ends in its colon has no local part and does not resolve.
    bool resolve(const QString &qname, QualifiedName *out) const
    {
        const int colon = qname.indexOf(QLatin1Char(':'));
        const QString prefix = colon < 0 ? QString() : qname.left(colon);
        out->localName = colon < 0 ? qname : qname.mid(colon + 1);
        if (out->localName.isEmpty())
            return false;
        // XML binds this prefix by definition, so documents need not declare it.
        if (prefix == QLatin1String("xml")) {
            out->namespaceUri = QStringLiteral("http://www.w3.org/XML/1998/namespace");
            return true;
        }
        // Searched from the innermost element outwards, so a prefix declared again on a nested
        // element hides the outer meaning.
        for (int i = m_stack.size() - 1; i >= 0; --i) {
            for (const QXmlStreamNamespaceDeclaration &declaration : m_stack.at(i)) {
                if (declaration.prefix() == prefix) {
                    out->namespaceUri = declaration.namespaceUri().toString();
                    return true;
                }
            }
        }
        // An unprefixed name outside any default namespace has none; an
        // undeclared prefix is an error.
        out->namespaceUri.clear();
        return prefix.isEmpty();
    }

private:
    QList<QXmlStreamNamespaceDeclarations> m_stack;
};

bool isElement(const QXmlStreamReader &reader, const QString &ns, const char *name)
{
    return reader.namespaceUri() == ns && reader.name() == QLatin1String(name);
}

QStringList whiteSpaceList(const QString &text)
{
    // Skipping empty parts makes leading, trailing and repeated white space harmless; blank text
    // gives an empty list.
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

// The depth of the open-element stack decides what an element means: 1 is the envelope, 2 Header
// or Body, 3 a header block or the Probe, 4 their children. A problem ends the loop, but the
// fields read before it stay filled in. Unknown header blocks and unknown children of the Probe
// are passed over.
Probe parseProbe(const QByteArray &datagram)
{
    Probe probe;
    probe.xmlDeclaration = datagram.trimmed().startsWith("<?xml");
    probe.singleQuotes = usesSingleQuotes(datagram);

    QXmlStreamReader reader(datagram);
    NamespaceScopes scopes;
    // Names of the open elements, outermost first.
    QList<QualifiedName> path;
    bool sawProbe = false;

    // Reads a text-only element; a child element inside it raises a reader error, which is
    // reported after the loop. The main loop never sees the end tag consumed here, so without the
    // two removals later siblings would appear one level too deep.
    const auto readText = [&reader, &scopes, &path]() {
        const QString text = reader.readElementText().trimmed();
        // readElementText() consumed the end tag.
        scopes.pop();
        path.removeLast();
        return text;
    };

    while (!reader.atEnd() && probe.problem.isEmpty()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            probe.problem = QStringLiteral("carries a DTD");
            break;
        }
        if (token == QXmlStreamReader::EndElement) {
            scopes.pop();
            if (!path.isEmpty())
                path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;

        scopes.push(reader.namespaceDeclarations());
        path.append({reader.namespaceUri().toString(), reader.name().toString()});
        const int depth = path.size();
        const QString envelope = probe.envelopeNamespace;

        if (depth == 1) {
            if (isElement(reader, soap12Namespace(), "Envelope") || isElement(reader, soap11Namespace(), "Envelope"))
                probe.envelopeNamespace = reader.namespaceUri().toString();
            else
                probe.problem = QStringLiteral("the root is not a SOAP envelope but %1").arg(path.last().text());
            continue;
        }
        // The element directly below the envelope; from depth 2 on it is present and tells header
        // content from body content.
        const QualifiedName &section = path.at(1);
        if (depth == 2) {
            // Compared with the envelope's own namespace, so a SOAP 1.1 Body inside a SOAP 1.2
            // envelope is refused.
            if (section.namespaceUri != envelope
                || (section.localName != QLatin1String("Header") && section.localName != QLatin1String("Body")))
                probe.problem = QStringLiteral("the envelope holds %1").arg(section.text());
            continue;
        }

        if (section.localName == QLatin1String("Header")) {
            // If a header is repeated, the last one read stays.
            if (depth == 3 && reader.namespaceUri() == addressingNamespace()) {
                if (reader.name() == QLatin1String("Action"))
                    probe.action = readText();
                else if (reader.name() == QLatin1String("MessageID"))
                    probe.messageId = readText();
                else if (reader.name() == QLatin1String("To"))
                    probe.to = readText();
            } else if (depth == 4 && path.at(2).namespaceUri == addressingNamespace()
                       && path.at(2).localName == QLatin1String("ReplyTo")
                       && isElement(reader, addressingNamespace(), "Address")) {
                probe.replyTo = readText();
            }
            continue;
        }

        // Body
        if (depth == 3) {
            if (isElement(reader, discoveryNamespace(), "Probe"))
                sawProbe = true;
            else
                probe.problem = QStringLiteral("the body holds %1, not a Probe").arg(path.last().text());
            continue;
        }
        if (depth == 4 && isElement(reader, discoveryNamespace(), "Types")) {
            // Resolve with the Types element's own declarations in scope:
            // they are pushed already, and readText() pops them.
            const QStringList names = whiteSpaceList(reader.readElementText());
            // A name whose prefix is undeclared does not spoil the parse; it is set aside, and
            // matches() refuses the probe because of it.
            for (const QString &name : names) {
                QualifiedName resolved;
                probe.typesAsWritten << name;
                if (scopes.resolve(name, &resolved))
                    probe.types << resolved;
                else
                    probe.unresolvedTypes << name;
            }
            // The two removals readText() would have made, put off until the names are resolved.
            // Popping earlier would lose prefixes declared on the Types element itself.
            scopes.pop();
            path.removeLast();
        } else if (depth == 4 && isElement(reader, discoveryNamespace(), "Scopes")) {
            // The attribute has to be taken before readText() moves the reader past the start tag.
            probe.scopeMatchBy = reader.attributes().value(QStringLiteral("MatchBy")).toString().trimmed();
            probe.scopes = whiteSpaceList(readText());
        }
    }

    // The checks run from the broadest fault to the narrowest and each is skipped once a problem
    // is set, so the message names the first cause. A datagram cut short ends up here as a reader
    // error.
    if (probe.problem.isEmpty() && reader.hasError())
        probe.problem = QStringLiteral("not well-formed XML (line %1, column %2): %3")
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber())
                            .arg(reader.errorString());
    if (probe.problem.isEmpty() && probe.envelopeNamespace.isEmpty())
        probe.problem = QStringLiteral("no SOAP envelope");
    if (probe.problem.isEmpty() && probe.action != probeAction())
        probe.problem = QStringLiteral("the Action is \"%1\", not the Probe action").arg(probe.action);
    if (probe.problem.isEmpty() && probe.messageId.isEmpty())
        probe.problem = QStringLiteral("no MessageID");
    if (probe.problem.isEmpty() && probe.to != discoveryUrn())
        probe.problem = QStringLiteral("the To header is \"%1\", not the discovery URN").arg(probe.to);
    if (probe.problem.isEmpty() && !sawProbe)
        probe.problem = QStringLiteral("the body holds no Probe");
    probe.isProbe = probe.problem.isEmpty();
    return probe;
}

QList<QualifiedName> transmitterTypes()
{
    // probeMatches() writes these same two types as literal text, so a change here needs one
    // there.
    return {{onvifNetworkNamespace(), QStringLiteral("NetworkVideoTransmitter")},
            {onvifDeviceNamespace(), QStringLiteral("Device")}};
}

bool scopeMatchesRfc3986(const QString &probeScope, const QString &targetScope)
{
    const QUrl asked(probeScope, QUrl::StrictMode);
    const QUrl offered(targetScope, QUrl::StrictMode);
    if (!asked.isValid() || !offered.isValid() || asked.hasQuery() || asked.hasFragment())
        return false;
    if (asked.scheme().compare(offered.scheme(), Qt::CaseInsensitive) != 0
        || asked.authority(QUrl::FullyEncoded).compare(offered.authority(QUrl::FullyEncoded), Qt::CaseInsensitive) != 0)
        return false;
    // Empty segments are dropped, so "/name/" and "/name" ask for the same thing. A probe scope
    // without a path has no segments and matches any offered scope with its scheme and authority.
    const QStringList askedSegments = asked.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList offeredSegments = offered.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (askedSegments.size() > offeredSegments.size())
        return false;
    for (int i = 0; i < askedSegments.size(); ++i) {
        // Unlike scheme and authority, segments are compared with regard to case.
        if (askedSegments.at(i) != offeredSegments.at(i))
            return false;
    }
    return true;
}

bool matches(const Probe &probe, const QList<QualifiedName> &targetTypes, const QStringList &targetScopes,
             QString *why)
{
    // Returns false so that each refusal can be a single return statement; the reason is dropped
    // when the caller passed no string.
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!probe.unresolvedTypes.isEmpty())
        return fail(QStringLiteral("type prefix not declared: ") + probe.unresolvedTypes.join(QLatin1Char(' ')));
    for (const QualifiedName &type : probe.types) {
        if (!targetTypes.contains(type))
            return fail(QStringLiteral("type not offered: ") + type.text());
    }
    // An empty rule falls through to the RFC 3986 comparison. An unknown rule is refused even if
    // the probe lists no scopes.
    const bool exact = probe.scopeMatchBy == strcmp0MatchRule();
    if (!exact && !probe.scopeMatchBy.isEmpty() && probe.scopeMatchBy != rfc3986MatchRule())
        return fail(QStringLiteral("unsupported MatchBy: ") + probe.scopeMatchBy);
    for (const QString &scope : probe.scopes) {
        bool found = false;
        // One offered scope may satisfy several of the probe's scopes.
        for (const QString &offered : targetScopes) {
            if (exact ? scope == offered : scopeMatchesRfc3986(scope, offered)) {
                found = true;
                break;
            }
        }
        if (!found)
            return fail(QStringLiteral("scope not offered: ") + scope);
    }
    return true;
}

QString endpointAddressFor(const QByteArray &mac)
{
    // The fixed namespace of the name-based UUID. Changing it would change the endpoint address of
    // every device.
    static const QUuid space(QStringLiteral("{6f1c9a52-3d0e-4b7a-9c21-d5e8f0a4b317}"));
    QString uuid = QUuid::createUuidV5(space, mac).toString(QUuid::WithoutBraces);
    // Keeps everything up to the last hyphen and puts the MAC in place of the final group: bytes
    // 02 00 00 0a 0b 0c end the UUID in "-0200000a0b0c". Six bytes give exactly the twelve digits
    // that group needs.
    uuid = uuid.left(uuid.lastIndexOf(QLatin1Char('-')) + 1) + QString::fromLatin1(mac.toHex());
    return QStringLiteral("urn:uuid:") + uuid;
}

QString onvifScope(const QString &category, const QString &value)
{
    // Encoding keeps a value in one piece: a slash becomes %2F and adds no segment, and a space
    // becomes %20 and does not split the space-separated Scopes list. The category is inserted as
    // it is.
    return QStringLiteral("onvif://www.onvif.org/%1/%2").arg(category, QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

QByteArray probeMatches(const Probe &probe, const Target &target, const QString &messageId)
{
    // A Probe without a recorded envelope is answered in SOAP 1.2.
    const QString soap = probe.envelopeNamespace.isEmpty() ? soap12Namespace() : probe.envelopeNamespace;
    const QString wsa = addressingNamespace();
    const QString d = discoveryNamespace();

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(soap, QStringLiteral("Envelope"));
    w.writeNamespace(soap, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(wsa, QStringLiteral("wsa"));
    w.writeNamespace(d, QStringLiteral("d"));
    // The Types text below uses the prefixes dn and tds. The writer does not look for names inside
    // text, so they must be declared here by hand or a reader could not resolve them.
    w.writeNamespace(onvifNetworkNamespace(), QStringLiteral("dn"));
    w.writeNamespace(onvifDeviceNamespace(), QStringLiteral("tds"));

    w.writeStartElement(soap, QStringLiteral("Header"));
    w.writeTextElement(wsa, QStringLiteral("MessageID"), messageId);
    w.writeTextElement(wsa, QStringLiteral("RelatesTo"), probe.messageId);
    w.writeTextElement(wsa, QStringLiteral("To"), anonymousAddress());
    w.writeTextElement(wsa, QStringLiteral("Action"), probeMatchesAction());
    // An empty element takes its attributes right after this call and needs no end call; the next
    // writeEndElement() closes the Header.
    w.writeEmptyElement(d, QStringLiteral("AppSequence"));
    w.writeAttribute(QStringLiteral("InstanceId"), QString::number(target.instanceId));
    w.writeAttribute(QStringLiteral("MessageNumber"), QString::number(target.messageNumber));
    w.writeEndElement(); // Header

    w.writeStartElement(soap, QStringLiteral("Body"));
    w.writeStartElement(d, QStringLiteral("ProbeMatches"));
    w.writeStartElement(d, QStringLiteral("ProbeMatch"));
    w.writeStartElement(wsa, QStringLiteral("EndpointReference"));
    w.writeTextElement(wsa, QStringLiteral("Address"), target.endpointAddress);
    w.writeEndElement(); // EndpointReference
    w.writeTextElement(d, QStringLiteral("Types"), QStringLiteral("dn:NetworkVideoTransmitter tds:Device"));
    // Both lists are joined by spaces, so an entry that contains a space would be read as two.
    w.writeTextElement(d, QStringLiteral("Scopes"), target.scopes.join(QLatin1Char(' ')));
    w.writeTextElement(d, QStringLiteral("XAddrs"), target.xaddrs.join(QLatin1Char(' ')));
    w.writeTextElement(d, QStringLiteral("MetadataVersion"), QString::number(target.metadataVersion));
    w.writeEndElement(); // ProbeMatch
    w.writeEndElement(); // ProbeMatches
    w.writeEndElement(); // Body
    w.writeEndElement(); // Envelope
    w.writeEndDocument();
    return out;
}

} // namespace WsDiscovery
