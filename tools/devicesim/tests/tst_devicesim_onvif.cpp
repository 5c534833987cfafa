// The simulator's WS-Discovery side, the MERIDOX cameras' CGI interface and
// the serial-number routes, checked without a network: probes as different
// clients write them, the reply read back with a namespace-aware reader, and
// the JSON and XML answers against the rules clients apply to them.

#include "RouteFixture.h"

#include "Device.h"
#include "Family.h"
#include "Site.h"
#include "families/OnvifFamily.h"
#include "families/SerialRoutes.h"
#include "families/TonmindCgi.h"
#include "families/WsDiscovery.h"
#include "http/HttpMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace WsDiscovery;

namespace {

// Both probe builders write this ID. The tests look for it again as the parsed message ID and as
// RelatesTo in the answer, and the row without a MessageID is made by cutting exactly this text
// out.
const QString kMessageId = QStringLiteral("uuid:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// A Probe as this program writes it: no declaration, single quotes, the
// ONVIF prefix declared on the Types element itself.
QByteArray compactProbe(const QString &types = QStringLiteral("dp0:NetworkVideoTransmitter"),
                        const QString &action = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe"),
                        const QString &to = QStringLiteral("urn:schemas-xmlsoap-org:ws:2005:04:discovery"))
{
    // The markers stand out of order: %2 (action) comes before %1 (message ID). All four values go
    // into one arg() call, which fills the markers in a single pass, so a percent sign inside a
    // value is never read as another marker. An empty types text still leaves an empty Types
    // element.
    return QStringLiteral(
               "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope' "
               "xmlns:a='http://schemas.xmlsoap.org/ws/2004/08/addressing'><s:Header>"
               "<a:Action s:mustUnderstand='1'>%2</a:Action><a:MessageID>%1</a:MessageID>"
               "<a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address></a:ReplyTo>"
               "<a:To s:mustUnderstand='1'>%3</a:To></s:Header><s:Body>"
               "<Probe xmlns='http://schemas.xmlsoap.org/ws/2005/04/discovery'>"
               "<d:Types xmlns:d='http://schemas.xmlsoap.org/ws/2005/04/discovery' "
               "xmlns:dp0='http://www.onvif.org/ver10/network/wsdl'>%4</d:Types></Probe></s:Body></s:Envelope>")
        .arg(kMessageId, action, to, types)
        .toLatin1();
}

// The style of many clients: a declaration, default namespaces, the ONVIF
// prefix declared on the envelope, an empty Scopes element.
QByteArray declaredProbe(const QString &envelopeNs = soap12Namespace(), const QString &scopes = QString(),
                         const QString &matchBy = QString())
{
    // With neither scopes nor a rule the element is empty; the MatchBy attribute appears only when
    // a rule is given. Scopes such as name/Lobby%20Cam contain text that looks like marker %20.
    // The two values are therefore passed to arg() together; chained calls would search the
    // inserted scope for markers.
    const QString scopesElement = scopes.isEmpty() && matchBy.isEmpty()
                                      ? QStringLiteral("<Scopes />")
                                      : QStringLiteral("<Scopes%1>%2</Scopes>")
                                            .arg(matchBy.isEmpty() ? QString() : QStringLiteral(" MatchBy=\"%1\"").arg(matchBy),
                                                 scopes);
    // The finished Scopes element is inserted in the same single pass as the other two values,
    // again because it may hold %20. This style has no ReplyTo, which the parsing test relies on.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Envelope xmlns=\"%1\" xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">\n"
               "  <Header>\n"
               "    <wsa:MessageID xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">%2</wsa:MessageID>\n"
               "    <wsa:To xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>\n"
               "    <wsa:Action xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>\n"
               "  </Header>\n"
               "  <Body><Probe xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">"
               "<Types>dn:NetworkVideoTransmitter</Types>%3</Probe></Body>\n"
               "</Envelope>\n")
        .arg(envelopeNs, kMessageId, scopesElement)
        .toUtf8();
}

Device onvifDevice(const QJsonObject &fields, const char *mac = "00:1D:50:60:00:2A", const char *kind = "ONVIF")
{
    return route::device(QLatin1String(kind), QLatin1String(mac), fields, QStringLiteral("10.81.6.42"));
}

HttpRequest cgiRequest(const QByteArray &rawQuery)
{
    // The query is handed over still percent-encoded, since decoding it is part of what the
    // account rows check.
    return route::get(TonmindCgi::path(), rawQuery);
}

HttpRequest post(const QByteArray &body)
{
    return route::request("POST", "/api/publicCmd", {}, body);
}

// The rule a PC applies to the recorder's first answer to build its second
// request: the text after "reply": and one more character, without blanks
// and braces, without the API version member and its 10-character value,
// appended to the query's members.
QByteArray secondBodyByTheRule(const QByteArray &firstAnswer)
{
    // The searched text is 8 characters long, so adding 9 also skips the one character after the
    // colon. What remains starts inside the reply value.
    QByteArray rest = firstAnswer.mid(firstAnswer.indexOf("\"reply\":") + 9);
    // Blanks go first: both the search below and its fixed length expect the version member
    // written without them. Dropping all braces lets the single brace added at the end close the
    // new object.
    rest.replace(" ", "").replace("{", "").replace("}", "");
    const int version = rest.indexOf(",\"apiVersion\":");
    if (version >= 0)
        rest.remove(version, 24);
    // The cut is 24 characters: 14 for the comma, the quoted name and the colon, and 10 for the
    // value. The remaining members follow a comma, so an empty rest would leave a trailing comma,
    // and the exchange test would fail when it parses the result as JSON.
    return "{\"command\": \"setup/general/system\",\"method\": \"get\"," + rest + "}";
}

// The namespace-aware reading of a ProbeMatches message: element texts by
// "{namespace}Name" paths below the envelope, and the QNames of Types
// resolved where they stand.
struct ReadBack
{
    // Empty when the message was read to its end as well-formed XML.
    QString error;
    QString envelopeNs;
    // The envelope itself is left out of the keys, so one starts with "{namespace}Header/" or
    // "{namespace}Body/". Elements that share a path have their texts joined.
    QHash<QString, QString> texts;
    // In the order the names stand in Types, each written as "{namespace}Name". A name whose
    // prefix is not declared there is missing, which makes a comparison with the expected list
    // fail.
    QStringList resolvedTypes;
    // Found by local name alone, in whatever namespace the element stands.
    QXmlStreamAttributes appSequence;
};

// Two stacks move in step with the open elements: one holds their names, the other the prefixes
// each declares. A start tag pushes on both and an end tag pops both, so at any text the stacks
// describe exactly where it stands.
ReadBack readBack(const QByteArray &message)
{
    ReadBack out;
    QXmlStreamReader reader(message);
    QStringList path;
    QList<QXmlStreamNamespaceDeclarations> scopes;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            scopes << reader.namespaceDeclarations();
            const QString name = QStringLiteral("{%1}%2").arg(reader.namespaceUri().toString(), reader.name().toString());
            // The path is empty only before the root element is pushed, so this records the SOAP
            // namespace of the answer and nothing deeper.
            if (path.isEmpty())
                out.envelopeNs = reader.namespaceUri().toString();
            path << name;
            if (reader.name() == QLatin1String("AppSequence"))
                out.appSequence = reader.attributes();
        } else if (token == QXmlStreamReader::Characters && !reader.isWhitespace()) {
            const QString key = path.mid(1).join(QLatin1Char('/'));
            // Appended rather than assigned, because the reader may deliver one element's text in
            // several pieces.
            out.texts[key] += reader.text().toString();
            if (path.last() == QStringLiteral("{%1}Types").arg(discoveryNamespace())) {
                // QNames in element text are plain characters to an XML reader, which resolves
                // prefixes only in element and attribute names. Each prefix is therefore looked up
                // by hand in the declarations of the elements open here, the Types element
                // included.
                for (const QString &qname : reader.text().toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                    const QString prefix = qname.section(QLatin1Char(':'), 0, 0);
                    for (const auto &declarations : scopes) {
                        for (const auto &declaration : declarations) {
                            if (declaration.prefix() == prefix)
                                out.resolvedTypes << QStringLiteral("{%1}%2").arg(
                                    declaration.namespaceUri().toString(), qname.section(QLatin1Char(':'), 1));
                        }
                    }
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
            // Dropping the declarations along with their element keeps a prefix from being
            // resolved outside the element that declares it.
            scopes.removeLast();
        }
    }
    // The loop also ends on a parse error, so a broken message returns what was read up to that
    // point. Callers must check the error before trusting the texts.
    if (reader.hasError())
        out.error = reader.errorString();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and, where a slot of the same name with _data exists,
// runs it once for each row of that table. The slots share no members: each builds its own device
// and calls the parsing, matching and answering functions directly, so rows can run alone or in
// any order.
class TestDeviceSimOnvif : public QObject
{
    Q_OBJECT

private slots:
    void probesAreRead_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        // Otherwise a fragment that the reported problem must contain.
        QTest::addColumn<QString>("problem"); // empty: a probe
        // The two style columns are checked for refused datagrams as well: a probe cut short must
        // still be recognised as written with single quotes.
        QTest::addColumn<bool>("declaration");
        QTest::addColumn<bool>("singleQuotes");
        QTest::addColumn<QStringList>("types");

        const QStringList nvt{QStringLiteral("{http://www.onvif.org/ver10/network/wsdl}NetworkVideoTransmitter")};
        QTest::newRow("compact, single quotes") << compactProbe() << QString() << false << true << nvt;
        QTest::newRow("declared, default namespaces") << declaredProbe() << QString() << true << false << nvt;
        QTest::newRow("SOAP 1.1 envelope") << declaredProbe(soap11Namespace()) << QString() << true << false << nvt;
        // An empty Types element is a valid probe that asks for no particular type, not an error.
        QTest::newRow("no types asked") << compactProbe(QString()) << QString() << false << true << QStringList();
        // From here on the rows are refused, and the test returns before it compares types, so the
        // last column has no effect on them.
        QTest::newRow("Resolve action")
            << compactProbe(QStringLiteral("dp0:NetworkVideoTransmitter"),
                            QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery/Resolve"))
            << "Action" << false << true << nvt;
        QTest::newRow("To another endpoint")
            << compactProbe(QStringLiteral("dp0:NetworkVideoTransmitter"), probeAction(), QStringLiteral("urn:other"))
            << "To header" << false << true << nvt;
        // Only the text is removed; the MessageID element stays, so an empty ID counts as a
        // missing one.
        QTest::newRow("no MessageID")
            << QByteArray(compactProbe()).replace(kMessageId.toLatin1(), "") << "MessageID" << false << true << nvt;
        // 300 bytes end inside the ReplyTo start tag. Action and MessageID are complete by then,
        // so only the broken XML can be the reason for the refusal.
        QTest::newRow("cut short") << compactProbe().left(300) << "well-formed" << false << true << QStringList();
        QTest::newRow("SOAP envelope of another namespace")
            << QByteArray(compactProbe()).replace("http://www.w3.org/2003/05/soap-envelope", "urn:not-soap")
            << "not a SOAP envelope" << false << true << QStringList();
        // The entity is declared but never used, and the envelope behind it is a good probe, so
        // the presence of the DTD alone must lead to the refusal.
        QTest::newRow("a DTD")
            << QByteArray("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>") + compactProbe() << "DTD"
            << false << true << QStringList();
        QTest::newRow("not XML") << QByteArray("\x01\x02probe") << "well-formed" << false << false << QStringList();
    }
    void probesAreRead()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, problem);
        QFETCH(bool, declaration);
        QFETCH(bool, singleQuotes);
        QFETCH(QStringList, types);

        const Probe probe = parseProbe(datagram);
        // A datagram is a probe exactly when the row names no problem. The next check then passes
        // for any text, because every string contains the empty one.
        QCOMPARE(probe.isProbe, problem.isEmpty());
        QVERIFY2(probe.problem.contains(problem), qPrintable(probe.problem));
        QCOMPARE(probe.xmlDeclaration, declaration);
        QCOMPARE(probe.singleQuotes, singleQuotes);
        if (!probe.isProbe)
            return;
        QCOMPARE(probe.messageId, kMessageId);
        // This holds because, among the accepted rows, those with a declaration come from the
        // builder without a ReplyTo and the others from the builder with one. A new accepted row
        // that mixes the two styles would need a column of its own.
        QCOMPARE(probe.replyTo.isEmpty(), declaration);
        QStringList resolved;
        for (const QualifiedName &name : probe.types)
            resolved << name.text();
        QCOMPARE(resolved, types);
    }

    // The target is the same for all rows: hardware VX-IPC3100, name Lobby Cam. Every datagram
    // must parse as a probe, so a false here means the target was not asked for.
    void targetsMatch_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("matches");

        QTest::newRow("NetworkVideoTransmitter") << compactProbe() << true;
        // Asks for two types in one probe. The second needs its own prefix, which is added to the
        // Types element because the builder declares only dp0.
        QTest::newRow("device type")
            << QByteArray(compactProbe(QStringLiteral("dp0:NetworkVideoTransmitter tds:Device")))
                   .replace("<d:Types ", "<d:Types xmlns:tds='http://www.onvif.org/ver10/device/wsdl' ")
            << true;
        QTest::newRow("a type it is not") << compactProbe(QStringLiteral("dp0:NetworkVideoDisplay")) << false;
        // The compact probe declares dp0 but not dn. Such a probe is still read, but the
        // unresolved name must not match on its local part.
        QTest::newRow("prefix never declared") << compactProbe(QStringLiteral("dn:NetworkVideoTransmitter")) << false;
        QTest::newRow("right name, other namespace")
            << QByteArray(compactProbe()).replace("http://www.onvif.org/ver10/network/wsdl", "urn:elsewhere") << false;
        QTest::newRow("no types") << compactProbe(QString()) << true;
        // The asked scope is the start of the target's scope, which continues with a slash and the
        // hardware name, so whole segments agree. The row with /hard agrees in characters too, but
        // stops in the middle of a segment.
        QTest::newRow("scope prefix by segments")
            << declaredProbe(soap12Namespace(), QStringLiteral("onvif://www.onvif.org/hardware")) << true;
        // Only scheme and host are compared without case; the path is written here exactly as the
        // target has it. The row with /Hardware shows the other half of the rule.
        QTest::newRow("scheme and host in capitals")
            << declaredProbe(soap12Namespace(), QStringLiteral("ONVIF://WWW.ONVIF.ORG/name/Lobby%20Cam")) << true;
        QTest::newRow("half a segment is no prefix")
            << declaredProbe(soap12Namespace(), QStringLiteral("onvif://www.onvif.org/hard")) << false;
        QTest::newRow("path compared with case")
            << declaredProbe(soap12Namespace(), QStringLiteral("onvif://www.onvif.org/Hardware")) << false;
        QTest::newRow("exact rule, whole scope")
            << declaredProbe(soap12Namespace(), QStringLiteral("onvif://www.onvif.org/name/Lobby%20Cam"), strcmp0MatchRule())
            << true;
        // The same scope would match by the prefix rule, so the refusal comes from the exact rule.
        QTest::newRow("exact rule, prefix")
            << declaredProbe(soap12Namespace(), QStringLiteral("onvif://www.onvif.org/name"), strcmp0MatchRule()) << false;
        // Again a scope that the default rule would accept: an unknown rule must not fall back to
        // it.
        QTest::newRow("unknown rule")
            << declaredProbe(soap12Namespace(), QStringLiteral("onvif://www.onvif.org/name"), QStringLiteral("urn:fuzzy"))
            << false;
    }
    void targetsMatch()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, matches);
        const Probe probe = parseProbe(datagram);
        // Stops a datagram that fails to parse from passing as a row that expects no match.
        QVERIFY2(probe.isProbe, qPrintable(probe.problem));
        // Filled by hand instead of through readOptions, so the scopes depend only on the two
        // values set here.
        OnvifFamily::Options options;
        options.hardware = QStringLiteral("VX-IPC3100");
        options.name = QStringLiteral("Lobby Cam");
        const Target target = OnvifFamily::target(onvifDevice({}), options);
        QString why;
        QCOMPARE(WsDiscovery::matches(probe, transmitterTypes(), target.scopes, &why), matches);
        // A refusal must give a reason and a match must leave it empty.
        QCOMPARE(why.isEmpty(), matches);
    }

    // The answer read back by a namespace-aware reader, in the probe's SOAP
    // version, with texts a plain-text reader finds too.
    void probeMatchReadsBack_data()
    {
        QTest::addColumn<QByteArray>("probe");
        QTest::addColumn<QString>("envelope");
        QTest::newRow("SOAP 1.2") << compactProbe() << soap12Namespace();
        QTest::newRow("SOAP 1.1") << declaredProbe(soap11Namespace()) << soap11Namespace();
    }
    void probeMatchReadsBack()
    {
        QFETCH(QByteArray, probe);
        QFETCH(QString, envelope);

        QString error;
        // The model and name hold blanks, quotes, angle brackets and an ampersand, characters that
        // would break the XML or the blank-separated scope list if they were written out as they
        // are.
        Device device = onvifDevice({{"model", "VX <PTZ> & Co"}, {"name", "Gate \"PTZ\""}, {"onvif", QJsonObject{{"httpPort", 8080}}}});
        OnvifFamily::Options options;
        QVERIFY2(OnvifFamily::readOptions(device, &options, &error), qPrintable(error));
        Target target = OnvifFamily::target(device, options);
        // Two different numbers, so that swapping them in the AppSequence attributes would show.
        target.instanceId = 77;
        target.messageNumber = 5;
        const QString id = QStringLiteral("urn:uuid:11111111-2222-3333-4444-555555555555");
        // The probe supplies the SOAP version of the envelope and the ID for RelatesTo; the
        // answer's own message ID is passed in, so it can be compared exactly.
        const QByteArray message = probeMatches(parseProbe(probe), target, id);

        QVERIFY(message.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        const ReadBack back = readBack(message);
        QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
        QCOMPARE(back.envelopeNs, envelope);
        const QString wsa = QStringLiteral("{%1}").arg(addressingNamespace());
        const QString d = QStringLiteral("{%1}").arg(discoveryNamespace());
        const QString header = QStringLiteral("{%1}Header/").arg(envelope);
        // Marker %2 occurs twice and both places receive the discovery namespace. The trailing
        // slash lets each check append the name of a child element.
        const QString match = QStringLiteral("{%1}Body/%2ProbeMatches/%2ProbeMatch/").arg(envelope, d);
        QCOMPARE(back.texts.value(header + wsa + "RelatesTo"), kMessageId);
        QCOMPARE(back.texts.value(header + wsa + "MessageID"), id);
        QCOMPARE(back.texts.value(header + wsa + "Action"), probeMatchesAction());
        QCOMPARE(back.texts.value(header + wsa + "To"), anonymousAddress());
        QCOMPARE(back.appSequence.value(QStringLiteral("InstanceId")).toString(), QStringLiteral("77"));
        QCOMPARE(back.appSequence.value(QStringLiteral("MessageNumber")).toString(), QStringLiteral("5"));
        QCOMPARE(back.texts.value(match + wsa + "EndpointReference/" + wsa + "Address"), target.endpointAddress);
        // The order counts as well: the transmitter type comes before the device type.
        QCOMPARE(back.resolvedTypes, (QStringList{QStringLiteral("{http://www.onvif.org/ver10/network/wsdl}NetworkVideoTransmitter"),
                                                  QStringLiteral("{http://www.onvif.org/ver10/device/wsdl}Device")}));
        QCOMPARE(back.texts.value(match + d + "XAddrs"), QStringLiteral("http://10.81.6.42:8080/onvif/device_service"));
        QCOMPARE(back.texts.value(match + d + "MetadataVersion"), QStringLiteral("1"));

        // Scope values are percent-encoded path segments; the hardware scope
        // is followed by another, so it ends at a blank.
        const QStringList scopes = back.texts.value(match + d + "Scopes").split(QLatin1Char(' '));
        // The model "VX <PTZ> & Co" becomes one path segment: each blank is %20, the angle
        // brackets are %3C and %3E, and the ampersand is %26. Without the encoded blanks the split
        // above would tear the scope apart.
        const int hardware = scopes.indexOf(QStringLiteral("onvif://www.onvif.org/hardware/VX%20%3CPTZ%3E%20%26%20Co"));
        QVERIFY2(hardware >= 0, qPrintable(scopes.join(QLatin1Char(' '))));
        QVERIFY(hardware < scopes.size() - 1);
        QVERIFY(scopes.contains(QStringLiteral("onvif://www.onvif.org/name/Gate%20%22PTZ%22")));
    }

    // The port can come from the device's "http" object or from "httpPort" under "onvif", and the
    // host from "xaddrHost" instead of the device's own address. An IPv6 literal keeps its
    // brackets, which separate it from the port in a URL.
    void transportAddressAndEndpoint_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("xaddrs");
        QTest::newRow("port 80 left out") << QJsonObject{} << "http://10.81.6.42/onvif/device_service";
        QTest::newRow("the HTTP server's port")
            << QJsonObject{{"http", QJsonObject{{"port", 8081}}}} << "http://10.81.6.42:8081/onvif/device_service";
        QTest::newRow("another host")
            << QJsonObject{{"onvif", QJsonObject{{"xaddrHost", "10.81.6.4"}}}} << "http://10.81.6.4/onvif/device_service";
        QTest::newRow("IPv6 literal")
            << QJsonObject{{"onvif", QJsonObject{{"xaddrHost", "[fe80::1]"}, {"httpPort", 8000}}}}
            << "http://[fe80::1]:8000/onvif/device_service";
    }
    void transportAddressAndEndpoint()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, xaddrs);
        const Device device = onvifDevice(fields);
        OnvifFamily::Options options;
        QString error;
        QVERIFY2(OnvifFamily::readOptions(device, &options, &error), qPrintable(error));
        const Target target = OnvifFamily::target(device, options);
        QCOMPARE(target.xaddrs, QStringList{xaddrs});
        // The last group is the MAC in lower case without colons: 00:1D:50:60:00:2A gives
        // 001d5060002a.
        QVERIFY(QRegularExpression(QStringLiteral("^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-001d5060002a$"))
                    .match(target.endpointAddress).hasMatch());
        // The same device is the same endpoint in every run; another is another.
        QCOMPARE(target.endpointAddress, endpointAddressFor(device.mac));
        QVERIFY(endpointAddressFor(QByteArray::fromHex("001d5060002b")).left(45) != target.endpointAddress.left(45));
    }

    // "onvif" is either a boolean or an object of settings. A recorder may opt in with true, while
    // a device of kind ONVIF cannot opt out. Problems inside the object are named by their full
    // path, such as onvif.answers.
    void optionsAreChecked_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem"); // empty: accepted
        QTest::newRow("recorder that answers too") << QJsonObject{{"onvif", true}} << "GLINT" << QString();
        QTest::newRow("onvif as text") << QJsonObject{{"onvif", "yes"}} << "RN" << "\"onvif\" must be";
        QTest::newRow("ONVIF camera switched off") << QJsonObject{{"onvif", false}} << "ONVIF" << "cannot be false";
        QTest::newRow("no answers") << QJsonObject{{"onvif", QJsonObject{{"answers", 0}}}} << "ONVIF" << "onvif.answers";
        QTest::newRow("port out of range") << QJsonObject{{"onvif", QJsonObject{{"httpPort", 70000}}}} << "ONVIF"
                                           << "onvif.httpPort";
        // XAddrs is a blank-separated list, so a blank in the host would split one address into
        // two.
        QTest::newRow("host with a blank") << QJsonObject{{"onvif", QJsonObject{{"xaddrHost", "10.0.0.1 x"}}}} << "ONVIF"
                                           << "onvif.xaddrHost";
        // A number in quotes is refused rather than converted.
        QTest::newRow("fixed delay as text") << QJsonObject{{"onvif", QJsonObject{{"delayMs", "20"}}}} << "ONVIF"
                                             << "onvif.delayMs";
    }
    void optionsAreChecked()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        const Device device = onvifDevice(fields, "00:1D:50:60:00:2A", qPrintable(kind));
        OnvifFamily::Options options;
        QString error;
        // The return value and the error text are checked separately, so a refusal for the wrong
        // reason fails too.
        QCOMPARE(OnvifFamily::readOptions(device, &options, &error), problem.isEmpty());
        QVERIFY2(error.contains(problem), qPrintable(error));
    }

    // A site file whose only WS-Discovery device is a recorder still runs
    // the protocol; one without any does not.
    void familyRunsWhereDevicesSpeakIt()
    {
        FamilyRegistry registry;
        registerBuiltInFamilies(registry);
        Family *onvif = registry.forKind(QStringLiteral("ONVIF"));
        QVERIFY(onvif);
        QTemporaryDir dir;
        // Both sites are written to the same file, since opening it for writing empties it. It is
        // closed before loading so that the buffered text is on disk. Failures come back as false,
        // because QVERIFY returns without a value and cannot be used inside this lambda.
        const auto load = [&](const QByteArray &devices, Site *site) {
            QFile file(dir.filePath(QStringLiteral("site.json")));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write("{\"devices\":[" + devices + "]}");
            file.close();
            QString error;
            return site->load(file.fileName(), registry, &error);
        };
        Site withRecorder;
        QVERIFY(load(R"({"family":"GLINT","mac":"00:1D:50:90:00:01","ip":"10.81.9.1","onvif":true})", &withRecorder));
        // The same family object is asked about both sites; the two recorders differ only in the
        // "onvif" member.
        QVERIFY(onvif->activeFor(withRecorder));
        Site without;
        QVERIFY(load(R"({"family":"GLINT","mac":"00:1D:50:90:00:01","ip":"10.81.9.1"})", &without));
        QVERIFY(!onvif->activeFor(without));
    }

    void tonmindAnswers_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("contains");

        // The password is percent-encoded here: %26 stands for an ampersand and %23 for a hash
        // sign. The device below is configured with the decoded form, so these rows pass only if
        // the value is decoded before it is compared.
        const QByteArray account = "username=admin&password=Lab%26Pass%237";
        QTest::newRow("network") << account + "&type=get&object=network" << 0 << QByteArray("\"dhcp\":\"1\"");
        QTest::newRow("status") << account + "&type=get&object=status" << 0
                                << QByteArray("\"version\":\"IPC_V2.4.1-20230115\",");
        // The bare ampersand ends the parameter, so only the part before it arrives as the
        // password and the account is refused.
        QTest::newRow("password as typed, not decoded") << QByteArray("username=admin&password=Lab&Pass#7&type=get&object=network")
                                                        << -1 << QByteArray("\"result\":-1");
        QTest::newRow("wrong user") << QByteArray("username=root&password=Lab%26Pass%237&type=get&object=network") << -1
                                    << QByteArray("\"result\":-1");
        QTest::newRow("no account") << QByteArray("type=get&object=network") << -1 << QByteArray("\"result\":-1");
        // Result -1 is for a wrong or absent account. Result -2 comes with a correct account, when
        // the object is unknown or the request is not a get.
        QTest::newRow("unknown object") << account + "&type=get&object=disk" << -2 << QByteArray("\"result\":-2");
        QTest::newRow("set request") << account + "&type=set&object=network" << -2 << QByteArray("\"result\":-2");
    }
    void tonmindAnswers()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, result);
        QFETCH(QByteArray, contains);
        const Device device = onvifDevice({{"model", "TM-2100-mrdx"},
                                           {"dhcp", true},
                                           {"firmware", "IPC_V2.4.1-20230115"},
                                           {"account", QJsonObject{{"user", "admin"}, {"password", "Lab&Pass#7"}}}});
        QVERIFY(OnvifFamily::isTonmind(device));
        QJsonObject event;
        const HttpResponse response = TonmindCgi::answer(cgiRequest(query), device, &event);
        // Refusals also come with HTTP status 200; the outcome is in the result member of the
        // body.
        QCOMPARE(response.status, 200);
        QVERIFY2(response.body.contains(contains), response.body.constData());
        QVERIFY(QJsonDocument::fromJson(response.body).isObject());
        QCOMPARE(response.body.contains("\"result\":0,\"reason\":\"OK\""), result == 0);
        QCOMPARE(event.value("result").toInt(), result);
        // The event must not carry the password. The searched fragment has no special characters,
        // so it is found in both the encoded and the decoded spelling.
        QVERIFY(!QJsonDocument(event).toJson().contains("Pass"));
    }

    // The two-step exchange as a PC runs it: the second request is built by
    // the PC's rule from the first answer and must be JSON carrying the
    // session the recorder handed out.
    void glintExchange()
    {
        // The same object must answer every request in this test, because the session it hands out
        // in the first answer is checked against the second.
        SerialRoutes routes;
        const Device device = onvifDevice({{"serial", "GL2304A0001"}, {"model", "GLINT-PLQ0800"}}, "00:1D:50:90:00:01", "GLINT");

        QJsonObject event;
        const HttpResponse first = routes.glintCommand(post(SerialRoutes::glintFirstBody()), device, &event);
        QCOMPARE(event.value("stage").toString(), QStringLiteral("first"));
        QVERIFY(event.value("exactFirstBody").toBool());
        QVERIFY(first.body.toLower().contains("missing parameter"));
        QVERIFY(QJsonDocument::fromJson(first.body).isObject());

        const QByteArray second = secondBodyByTheRule(first.body);
        QJsonParseError parseError;
        const QJsonObject command = QJsonDocument::fromJson(second, &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, second.constData());
        // QJsonObject lists its keys in sorted order, so this comparison is exact: the session was
        // carried over, and neither the API version nor any other member of the reply remains.
        QCOMPARE(command.keys(), (QStringList{"command", "method", "session"}));

        // Cleared before each request, so that a value left by the previous one cannot satisfy the
        // next check.
        event = {};
        const HttpResponse answer = routes.glintCommand(post(second), device, &event);
        QVERIFY(event.value("sessionOk").toBool());
        // These are searches in the raw text, so blanks count: there is one after the colon of
        // "error" and none after that of "serialNo".
        QVERIFY(answer.body.contains("\"error\": \"0\""));
        // The serial's value is followed by another member.
        QVERIFY2(answer.body.contains("\"serialNo\":\"GL2304A0001\","), answer.body.constData());
        QVERIFY(QJsonDocument::fromJson(answer.body).isObject());

        // A session it never handed out is refused.
        event = {};
        // Only the session value changes; the rest of the request stays as it was accepted a
        // moment ago, so the refusal can only come from the session.
        QByteArray forged = second;
        forged.replace(command.value("session").toString().toLatin1(), "DEADBEEF");
        QVERIFY(!routes.glintCommand(post(forged), device, &event).body.contains("\"error\": \"0\""));
        QCOMPARE(event.value("sessionOk").toBool(), false);

        // Unreadable and unknown commands.
        event = {};
        // The body breaks off after a colon and is not JSON at all, while the next one is valid
        // JSON with a command the recorder does not have. The event tells the two cases apart.
        routes.glintCommand(post("{\"command\": "), device, &event);
        QCOMPARE(event.value("stage").toString(), QStringLiteral("unreadable"));
        event = {};
        routes.glintCommand(post("{\"command\": \"setup/network\",\"method\": \"get\"}"), device, &event);
        QCOMPARE(event.value("stage").toString(), QStringLiteral("unknown"));
    }

    void glintWithoutTheTwoSteps()
    {
        SerialRoutes routes;
        // With "missingParameter" false, the first request is answered at once with the data,
        // without a session. The empty serial still has to appear as a member followed by a comma.
        const Device device = onvifDevice({{"serial", ""}, {"missingParameter", false}}, "00:1D:50:90:00:03", "GLINT");
        QJsonObject event;
        const HttpResponse answer = routes.glintCommand(post(SerialRoutes::glintFirstBody()), device, &event);
        QVERIFY(!answer.body.toLower().contains("missing parameter"));
        QVERIFY(answer.body.contains("\"serialNo\":\"\","));
    }

    // Placeholder serials must pass through unchanged: neither N/A nor a run of F is turned into
    // an empty value.
    void brandFileCarriesTheSerial_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::newRow("number") << QStringLiteral("RN2211A0001");
        QTest::newRow("not programmed") << QStringLiteral("N/A");
        QTest::newRow("blank flash") << QStringLiteral("FFFFFFFFFFFF");
        QTest::newRow("empty") << QString();
    }
    void brandFileCarriesTheSerial()
    {
        QFETCH(QString, serial);
        const Device device = onvifDevice({{"serial", serial}, {"model", "QZC-B2200"}}, "00:1D:50:A0:00:01", "RN");
        const HttpResponse response = SerialRoutes::brandFile(device);
        QCOMPARE(response.contentType, QByteArray("text/xml"));
        QXmlStreamReader reader(response.body);
        QString sn;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("sn"))
                sn = reader.readElementText();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        // This alone would pass for an empty serial even with no sn element, since the variable
        // starts out empty. The text search below closes that gap and also rules out a
        // self-closing tag.
        QCOMPARE(sn, serial);
        // Written out in full even when empty: readers look for both tags.
        QVERIFY(response.body.contains("<sn>" + serial.toUtf8() + "</sn>"));
    }
};

// Runs the tests with a core application only, so no display is needed. The .moc include after it
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDeviceSimOnvif)
#include "tst_devicesim_onvif.moc"
