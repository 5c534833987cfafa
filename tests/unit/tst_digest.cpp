/*
 * Checks how the Digest helpers answer a camera's HTTP 401: parsing the challenge, choosing the
 * account, picking the uri form, building the Authorization header and preparing the retried
 * request. No network is used; a RefusedReply carries the URL, operation and challenge into the
 * helpers, and the results are compared with literal text. Most tests pass a fixed client nonce,
 * because the response hash covers it and would otherwise change on each run. The common account
 * is process-wide state, so init() clears it before every row, while initTestCase() stores a
 * default account in temporary settings for the fallback rows.
 */
#include "base/ProcessState.h"
#include "base/ScanAccount.h"
#include "net/DigestAuth.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A finished, refused reply as the network layer would hand it over: a URL
// and, optionally, a WWW-Authenticate header.
class RefusedReply : public QNetworkReply
{
public:
    // Subclassing is what makes this possible: the QNetworkReply setters used here are protected.
    // withHeader separates a missing WWW-Authenticate header from one that is present but empty.
    RefusedReply(const QUrl &url, const QByteArray &challenge, bool withHeader = true,
                 QNetworkAccessManager::Operation operation = QNetworkAccessManager::GetOperation)
    {
        setUrl(url);
        // digestRetryRequest gets no method argument, so the operation stored here is its source
        // for the method that goes into the hash.
        setOperation(operation);
        if (withHeader)
            setRawHeader("WWW-Authenticate", challenge);
        // setError() only stores the code and the text; it emits no signal, so nothing has to be
        // connected.
        setError(AuthenticationRequiredError, QStringLiteral("Host requires authentication"));
        setFinished(true);
        // QNetworkReply is a QIODevice, and reading from one that was never opened only produces a
        // warning and an error.
        open(QIODevice::ReadOnly);
    }
    // Pure virtual in QNetworkReply, so it needs a body; there is no transfer to stop.
    void abort() override {}

protected:
    // Reports the end of the data at once: the reply has no body, only its headers matter.
    qint64 readData(char *, qint64) override { return -1; }
};

// name -> value of an Authorization header as built by the helper (values
// without commas, which holds for every header these tests build).
QMap<QString, QString> headerParams(const QString &header)
{
    // A map drops the order of the parameters, so comparing two results checks names and values
    // only. The order and the quoting are pinned by the full strings in wholeHeader_data().
    QMap<QString, QString> params;
    // The scheme is cut off by length and not checked, so the input has to begin with "Digest ".
    const QString body = header.mid(QStringLiteral("Digest ").size());
    for (const QString &piece : body.split(QLatin1Char(','))) {
        // The first equals sign ends the name; later ones belong to the value. The piece
        // nonce="ab=cd==" gives the name nonce and the value ab=cd==.
        const int equals = piece.indexOf(QLatin1Char('='));
        QString value = piece.mid(equals + 1);
        // Quotes are removed only as a pair, so username="u" gives u, while the unquoted
        // nc=00000001 stays as it is.
        if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // If a name came twice, the later value would replace the earlier one.
        params.insert(piece.left(equals), value);
    }
    return params;
}

// Has the form that freshCnoncePerHeader() demands of generated nonces: 32 lowercase hex digits.
// The response literals that were computed with it depend on it, so changing it means recomputing
// them.
const QString kCnonce = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

// Qt Test runs the private slots by name: a slot ending in _data fills the table for the slot
// without that ending, which then runs once per row. initTestCase() runs once at the start and
// init() before each row.
class TestDigest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void wholeHeader_data();
    void wholeHeader();
    void accountFallback_data();
    void accountFallback();
    void freshCnoncePerHeader();
    void methodInResponse_data();
    void methodInResponse();
    void retryRequest_data();
    void retryRequest();
    void challengeParsing_data();
    void challengeParsing();
    void uriForm_data();
    void uriForm();

private:
    // A member, so that the directory lasts as long as the test object; QTemporaryDir deletes it
    // on destruction.
    QTemporaryDir m_settingsDir;
};

void TestDigest::initTestCase()
{
    // Keep the default-account setting away from any real user file.
    QStandardPaths::setTestModeEnabled(true);
    // A default-constructed QSettings takes its location from these two names, so both have to be
    // set before the first one is created.
    QCoreApplication::setOrganizationName(QStringLiteral("VextraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_digest"));
    // A failure in initTestCase() keeps the test functions from running, so none of them starts
    // without a usable directory.
    QVERIFY(m_settingsDir.isValid());
    // setPath() affects only QSettings objects created afterwards, hence its place before the
    // local object below.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    QSettings settings;
    // This is the account expected by the accountFallback() rows in which neither the caller nor
    // the common account is complete. The values are written out at the latest when the local
    // QSettings object is destroyed at the end of the function.
    settings.setValue(QStringLiteral("accounts/camera/user"), QStringLiteral("factoryUser"));
    settings.setValue(QStringLiteral("accounts/camera/password"), QStringLiteral("factoryPass"));
}

// Runs before each data row, not just before each function. Without it the account set by an
// accountFallback() row would still be there for the tests that follow.
void TestDigest::init()
{
    commonUsername.clear();
    commonPassword.clear();
}

// The expected column holds the complete header, so a change in parameter order, quoting or
// spacing fails here even if the hash is still right.
void TestDigest::wholeHeader_data()
{
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<bool>("hasHeader");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    // From the qop list only auth is answered, and opaque is not sent back. The uri starts at
    // /cgi-bin/, without host and port but with the query. The password contains a colon, the
    // character that also separates the hashed fields.
    QTest::newRow("qop list, cgi-bin uri")
        << QByteArray(R"(Digest realm="IPCAM-01", nonce="5f2a9c", qop="auth,auth-int", opaque="0a1b", algorithm=MD5)")
        << true << "http://192.168.1.20:8080/cgi-bin/param.cgi?action=list&group=Network" << "admin" << "p@ss:word"
        << R"(Digest username="admin",realm="IPCAM-01",nonce="5f2a9c",uri="/cgi-bin/param.cgi?action=list&group=Network",cnonce="0123456789abcdef0123456789abcdef",nc=00000001,response="2ae2d23bee070967921cad03d74dc4f5",qop="auth",charset=utf-8,algorithm="MD5")";
    // Equals signs inside the nonce must survive, as the hash and the echoed value both need it
    // unchanged. The path has no /cgi-bin/, so the uri is the whole URL.
    QTest::newRow("nonce with = inside and at end, whole-URL uri")
        << QByteArray(R"(Digest realm="Cam", nonce="ab=cd==", qop="auth")") << true
        << "http://10.0.0.5/brand.xml" << "root" << "secret"
        << R"(Digest username="root",realm="Cam",nonce="ab=cd==",uri="http://10.0.0.5/brand.xml",cnonce="0123456789abcdef0123456789abcdef",nc=00000001,response="67cb8d8a1380326d11d2a1667aa525eb",qop="auth",charset=utf-8,algorithm="MD5")";
    // A challenge without qop is still answered in the qop="auth" form, complete with cnonce and
    // nc.
    QTest::newRow("no qop")
        << QByteArray(R"(Digest realm="R", nonce="n1")") << true << "http://10.0.0.5:81/cgi-bin/a.cgi" << "u" << "p"
        << R"(Digest username="u",realm="R",nonce="n1",uri="/cgi-bin/a.cgi",cnonce="0123456789abcdef0123456789abcdef",nc=00000001,response="214c9fce21fe60f3a3d8927a0a2c60df",qop="auth",charset=utf-8,algorithm="MD5")";
    // Without a realm the header uses "IP Camera", in the username hash as well as in the text.
    QTest::newRow("no realm, httpapi uri")
        << QByteArray(R"(Digest nonce="n2", qop="auth")") << true
        << "http://10.0.0.6:8081/httpapi/ReadParam?action=readparam&SYS_TIMEZONE=0" << "u" << "p"
        << R"(Digest username="u",realm="IP Camera",nonce="n2",uri="http://10.0.0.6:8081/httpapi/ReadParam?action=readparam&SYS_TIMEZONE=0",cnonce="0123456789abcdef0123456789abcdef",nc=00000001,response="bf1a23bfce818e463084c1486b64ed16",qop="auth",charset=utf-8,algorithm="MD5")";
    // Input that yields no parameters still produces a header, with the default realm and an empty
    // nonce. The response is the same as in the next row, where no header exists at all.
    QTest::newRow("garbage challenge")
        << QByteArray(R"(#$%^&*( "")") << true << "http://10.0.0.7/x" << "u" << "p"
        << R"(Digest username="u",realm="IP Camera",nonce="",uri="http://10.0.0.7/x",cnonce="0123456789abcdef0123456789abcdef",nc=00000001,response="d70bfcba9013a86b777976d42b13e94b",qop="auth",charset=utf-8,algorithm="MD5")";
    QTest::newRow("no WWW-Authenticate header")
        << QByteArray() << false << "http://10.0.0.7/x" << "u" << "p"
        << R"(Digest username="u",realm="IP Camera",nonce="",uri="http://10.0.0.7/x",cnonce="0123456789abcdef0123456789abcdef",nc=00000001,response="d70bfcba9013a86b777976d42b13e94b",qop="auth",charset=utf-8,algorithm="MD5")";
    // Unquoted challenge values come back quoted. The account is hashed and written as UTF-8,
    // matching the charset parameter. The raw string holds the accented letter directly, so this
    // source file has to stay UTF-8.
    QTest::newRow("unquoted values, UTF-8 account")
        << QByteArray(R"(Digest realm=Plain,nonce=QUJD==,qop=auth)") << true << "http://10.0.0.8/cgi-bin/b.cgi"
        << QString::fromUtf8("Jos\xc3\xa9") << QString::fromUtf8("p\xc3\xa4sswörd")
        << QString::fromUtf8(R"(Digest username="José",realm="Plain",nonce="QUJD==",uri="/cgi-bin/b.cgi",cnonce="0123456789abcdef0123456789abcdef",nc=00000001,response="8d48242bb60c0fe396a02846b335e5b4",qop="auth",charset=utf-8,algorithm="MD5")");
}

void TestDigest::wholeHeader()
{
    QFETCH(QByteArray, challenge);
    QFETCH(bool, hasHeader);
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);

    // The reply's URL is the only source of the uri here; the method is passed separately as text.
    RefusedReply reply(QUrl(url), challenge, hasHeader);
    QCOMPARE(digestAuthorizationWithCnonce(&reply, "GET", { user, password }, kCnonce), expected);
}

// The account rule of a device query (base/ScanAccount), and the header
// then built with exactly the account it settled on.
void TestDigest::accountFallback_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("common_user");
    QTest::addColumn<QString>("common_password");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedPassword");
    QTest::addColumn<QString>("response"); // realm "r", nonce "n", uri "/cgi-bin/x.cgi", kCnonce

    // Shared by the rows that must end with the same account, so that equal accounts are seen to
    // give equal hashes whichever way they were chosen.
    const QString factory = QStringLiteral("cc96d209e465ea2bb6db4389af912b26");
    const QString alice = QStringLiteral("309f473caba98d8bb295f9ab64bd49d2");
    QTest::newRow("nothing given: default account")
        << "" << "" << "" << "" << "factoryUser" << "factoryPass" << factory;
    // The common account counts only when both parts are filled in. Half of one is not completed
    // from the default: alice is dropped, not paired with factoryPass.
    QTest::newRow("common user without password: default account")
        << "" << "" << "alice" << "" << "factoryUser" << "factoryPass" << factory;
    QTest::newRow("common password without user: default account")
        << "" << "" << "" << "pw" << "factoryUser" << "factoryPass" << factory;
    QTest::newRow("complete common account") << "" << "" << "alice" << "wonder" << "alice" << "wonder" << alice;
    // The caller's user name decides. As it is empty, the caller's password goes too, and alice is
    // paired with wonder, not with ignored.
    QTest::newRow("password alone from caller is dropped with its empty user")
        << "" << "ignored" << "alice" << "wonder" << "alice" << "wonder" << alice;
    // An empty password is a valid choice once a user is named, so bob is kept and gets no
    // password from the common account.
    QTest::newRow("caller user with empty password stays")
        << "bob" << "" << "alice" << "wonder" << "bob" << "" << "3afd65bb41655da4dc993c5252f964e5";
    QTest::newRow("caller account wins over common") << "bob" << "builder" << "alice" << "wonder" << "bob" << "builder"
                                                     << "270c1913e5f03e00323e963d079067eb";
}

void TestDigest::accountFallback()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, common_user);
    QFETCH(QString, common_password);
    QFETCH(QString, expectedUser);
    QFETCH(QString, expectedPassword);
    QFETCH(QString, response);

    // deviceQueryAccount() is given only the caller's account; the common one reaches it through
    // these two globals.
    commonUsername = common_user;
    commonPassword = common_password;
    const AppSettings::Account account = deviceQueryAccount({ user, password });
    QCOMPARE(account.user, expectedUser);
    QCOMPARE(account.password, expectedPassword);

    RefusedReply reply(QUrl("http://10.1.1.1/cgi-bin/x.cgi"), R"(Digest realm="r", nonce="n", qop="auth")");
    // Passes on the account that was just chosen, so the response proves that user and password
    // went into the hash together.
    const auto params = headerParams(digestAuthorizationWithCnonce(&reply, "GET", account, kCnonce));
    QCOMPARE(params.value("username"), expectedUser);
    QCOMPARE(params.value("response"), response);

    // The header itself applies no rule: an empty account stays empty
    // whatever the common account holds.
    const auto asGiven = headerParams(digestAuthorizationWithCnonce(&reply, "GET", { "", "" }, kCnonce));
    // QString treats null and empty text as equal, so this matches a username that is present but
    // empty.
    QCOMPARE(asGiven.value("username"), QString());
    // One literal serves every row, although the common account differs between them; that is what
    // shows it has no influence here.
    QCOMPARE(asGiven.value("response"), QStringLiteral("3971a3e42075aeddb7d322298266c170"));
}

// Covers digestAuthorization() without a given nonce. As its output cannot be a literal, the test
// checks the form of the nonce, that two calls differ, and that the fixed-nonce function gives the
// same header for the same nonce.
void TestDigest::freshCnoncePerHeader()
{
    RefusedReply reply(QUrl("http://10.1.1.1/brand.xml"), R"(Digest realm="r", nonce="n", qop="auth")");
    const auto first = headerParams(digestAuthorization(&reply, "GET", { "u", "p" }));
    const auto second = headerParams(digestAuthorization(&reply, "GET", { "u", "p" }));

    // Anchored at both ends, so a longer nonce or one with capital hex digits fails.
    const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    QVERIFY(hex32.match(first.value("cnonce")).hasMatch());
    QVERIFY(first.value("cnonce") != second.value("cnonce"));
    // The client nonce is hashed into the response, so a new nonce with an unchanged response
    // would mean that the hash had used another value.
    QVERIFY(first.value("response") != second.value("response"));
    // Apart from its client nonce, a header with a fresh one is the header
    // with that nonce fixed, whose form the literal table above pins.
    QCOMPARE(headerParams(digestAuthorizationWithCnonce(&reply, "GET", { "u", "p" }, first.value("cnonce"))), first);
    // Repeating the check for the second header shows that each call hashes the same nonce that it
    // writes out.
    QCOMPARE(headerParams(digestAuthorizationWithCnonce(&reply, "GET", { "u", "p" }, second.value("cnonce"))), second);

    // Takes the map by value, so first and second stay complete. Only the nonce and the hash
    // derived from it may differ between two calls.
    auto strip = [](QMap<QString, QString> p) {
        p.remove("cnonce");
        p.remove("response");
        return p;
    };
    // The nc value is part of this comparison: it is 00000001 in both headers, although both
    // answer the same server nonce.
    QCOMPARE(strip(first), strip(second));
}

// The method is part of what the response proves (HA2), so a POST is
// answered with its own response, not with the GET one.
void TestDigest::methodInResponse_data()
{
    // Challenge, URL, account and client nonce are the same for all rows, so the differing
    // responses come from the method alone.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("response");
    QTest::newRow("GET") << QByteArray("GET") << "ff9a4575bfbe76ac75df1bdab758664f";
    QTest::newRow("POST") << QByteArray("POST") << "d224bf430628589680a9cdde26e06fae";
    QTest::newRow("PUT") << QByteArray("PUT") << "af529560f734c374ccf63ca60073eb21";
}

void TestDigest::methodInResponse()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, response);
    // This overload takes the raw challenge, the method and the URL directly, so no reply object
    // is needed. The equals sign in the password must reach the hash untouched.
    const QString header = digestAuthorization(R"(Digest realm="Upload", nonce="abc123", qop="auth")", method,
                                               QUrl("http://10.0.0.9:8080/cgi-bin/upload.cgi"),
                                               { "admin", "s3cr=t" }, kCnonce);
    // The header is put together around the response, the one part that changes from row to row.
    QCOMPARE(header, QStringLiteral(R"(Digest username="admin",realm="Upload",nonce="abc123",uri="/cgi-bin/upload.cgi",cnonce="0123456789abcdef0123456789abcdef",nc=00000001,response=")")
                         + response + QStringLiteral(R"(",qop="auth",charset=utf-8,algorithm="MD5")"));
}

// The one retry of every device client: the request sent once more, to the
// refused reply's URL, with the method that reply went out with, the uri
// in the form the cameras check, and every header of the first request kept.
void TestDigest::retryRequest_data()
{
    QTest::addColumn<QString>("url");
    // The enum value travels through the table as an int and is cast back when retryRequest()
    // builds the reply.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("authorization");

    const int get = int(QNetworkAccessManager::GetOperation);
    // The query belongs to the uri, so quality=60 is hashed and sent. The challenge gives
    // algorithm=MD5 without quotes, the answer writes it with them.
    QTest::newRow("TRUEN picture: whole-URL uri")
        << "http://10.0.0.6:8080/capture/ch0.jpg?quality=60" << get
        << QByteArray(R"(Digest realm="TRUEN Cam", nonce="nT1", qop="auth", algorithm=MD5)") << "admin" << "1234"
        << QByteArray(R"(Digest username="admin",realm="TRUEN Cam",nonce="nT1",uri="http://10.0.0.6:8080/capture/ch0.jpg?quality=60",cnonce="fedcba9876543210fedcba9876543210",nc=00000001,response="746e1c1a5a22916d7dd80a5e21d3dc9c",qop="auth",charset=utf-8,algorithm="MD5")");
    QTest::newRow("TRUEN parameters: whole-URL uri")
        << "http://10.0.0.6:8081/httpapi/ReadParam?action=readparam&SYS_TIMEZONE=0" << get
        << QByteArray(R"(Digest realm="TRUEN Cam", nonce="nT2", qop="auth")") << "admin" << "1234"
        << QByteArray(R"(Digest username="admin",realm="TRUEN Cam",nonce="nT2",uri="http://10.0.0.6:8081/httpapi/ReadParam?action=readparam&SYS_TIMEZONE=0",cnonce="fedcba9876543210fedcba9876543210",nc=00000001,response="5985399252e6a150cad9e71dbef65a96",qop="auth",charset=utf-8,algorithm="MD5")");
    // Port 80 is the HTTP default but was written in the URL, so it has to stay in the uri;
    // dropping it would change the hash.
    QTest::newRow("RN brand file: whole-URL uri with its port")
        << "http://10.0.0.7:80/brand.xml" << get << QByteArray(R"(Digest realm="IP Camera", nonce="nB", qop="auth")")
        << "installer" << "s3cr=t:pw"
        << QByteArray(R"(Digest username="installer",realm="IP Camera",nonce="nB",uri="http://10.0.0.7:80/brand.xml",cnonce="fedcba9876543210fedcba9876543210",nc=00000001,response="c664a27ad2d7281268a84d3748486353",qop="auth",charset=utf-8,algorithm="MD5")");
    // The one row with another operation. If the retry took GET for granted, its response would
    // not match.
    QTest::newRow("POST to a cgi-bin path")
        << "http://10.0.0.8/cgi-bin/upload.cgi" << int(QNetworkAccessManager::PostOperation)
        << QByteArray(R"(Digest realm="IP Camera", nonce="nP", qop="auth")") << "admin" << "pw"
        << QByteArray(R"(Digest username="admin",realm="IP Camera",nonce="nP",uri="/cgi-bin/upload.cgi",cnonce="fedcba9876543210fedcba9876543210",nc=00000001,response="c942051e14ac79c7d3bb81244a9f8b3a",qop="auth",charset=utf-8,algorithm="MD5")");
}

void TestDigest::retryRequest()
{
    QFETCH(QString, url);
    QFETCH(int, operation);
    QFETCH(QByteArray, challenge);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, authorization);

    // Braces matter here: with parentheses the line would declare a function taking a QUrl instead
    // of creating a request.
    QNetworkRequest sent{ QUrl(url) };
    // Stands for any header the first request carried; the retry must hand it on unchanged.
    sent.setRawHeader("Referer", "http://10.0.0.6/cgi-bin/admin/setup_main.cgi");
    RefusedReply refused(QUrl(url), challenge, true, QNetworkAccessManager::Operation(operation));
    // The nonce differs from kCnonce, so the expected headers also show that the value passed in
    // is the one used.
    const QNetworkRequest retry =
        digestRetryRequest(sent, &refused, { user, password }, QStringLiteral("fedcba9876543210fedcba9876543210"));

    QCOMPARE(retry.url(), QUrl(url));
    QCOMPARE(retry.rawHeader("Authorization"), authorization);
    QCOMPARE(retry.rawHeader("Referer"), QByteArray("http://10.0.0.6/cgi-bin/admin/setup_main.cgi"));
    // Referer and Authorization are all there is: the retry adds just the one header.
    QCOMPARE(retry.rawHeaderList().size(), 2);
}

// Each row gives a raw header value and the three fields the parser must return. Odd input is
// never an error: a missing realm becomes "IP Camera", a missing qop becomes auth, and a missing
// nonce stays empty.
void TestDigest::challengeParsing_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("realm");
    QTest::addColumn<QString>("nonce");
    QTest::addColumn<QString>("qop");

    QTest::newRow("empty") << QByteArray() << "IP Camera" << "" << "auth";
    QTest::newRow("only separators") << QByteArray(",,, ,\n,") << "IP Camera" << "" << "auth";
    // Pieces with an empty name are skipped, whatever stands after the equals sign.
    QTest::newRow("lone equals signs") << QByteArray("=,==, =x") << "IP Camera" << "" << "auth";
    QTest::newRow("scheme only") << QByteArray("Digest") << "IP Camera" << "" << "auth";
    // The quote opened before open is closed by the one meant to open the nonce. The realm is
    // therefore everything between them, and the leftover n" is no parameter, so the nonce stays
    // empty.
    QTest::newRow("unterminated quote")
        << QByteArray(R"(Digest realm="open, nonce="n")") << "open, nonce=" << "" << "auth";
    // A comma separates parameters only outside quotes; otherwise the realm would end at Maker.
    QTest::newRow("comma inside quoted realm")
        << QByteArray(R"(Digest realm="Maker, Inc.", nonce="n", qop="auth")") << "Maker, Inc." << "n" << "auth";
    QTest::newRow("qop list with auth second")
        << QByteArray(R"(Digest realm="r", nonce="n", qop="auth-int, auth")") << "r" << "n" << "auth";
    // Here the comma does split the list: qop is auth, and auth-int becomes a piece without an
    // equals sign. That piece must not stop the nonce after it from being read.
    QTest::newRow("unquoted qop list")
        << QByteArray("Digest realm=r, qop=auth,auth-int, nonce=n") << "r" << "n" << "auth";
    // Without auth in the list the offered value is returned as it is; the default is only for a
    // missing or empty qop.
    QTest::newRow("qop without auth") << QByteArray(R"(Digest nonce="n", qop="auth-int")") << "IP Camera" << "n"
                                      << "auth-int";
    QTest::newRow("empty qop") << QByteArray(R"(Digest nonce="n", qop="")") << "IP Camera" << "n" << "auth";
    QTest::newRow("parameter names in any case")
        << QByteArray(R"(digest REALM="r", Nonce="n", QOP="auth")") << "r" << "n" << "auth";
    // Names are compared as whole names, not searched for in the text. Otherwise realmqop or the
    // nonce=x inside opaque could be taken for parameters.
    QTest::newRow("value mentioning another parameter's name")
        << QByteArray(R"(Digest realm="r", nonce="realmqop", opaque="nonce=x")") << "r" << "realmqop" << "auth";
    // The backslash keeps the quote from ending the value and is itself removed, which leaves a"b.
    QTest::newRow("escaped quote in realm")
        << QByteArray(R"(Digest realm="a\"b", nonce="n")") << "a\"b" << "n" << "auth";
    // Parameters belong to the scheme before them, so the Basic realm must not be used although it
    // comes first.
    QTest::newRow("Basic offered before Digest")
        << QByteArray(R"(Basic realm="basic", Digest realm="digest", nonce="n", qop="auth")") << "digest" << "n"
        << "auth";
    // A line break also ends a challenge, so the word Digest after it starts a new one.
    QTest::newRow("challenges on separate lines")
        << QByteArray("Basic realm=\"basic\"\nDigest realm=\"digest\", nonce=\"n\"") << "digest" << "n" << "auth";
    QTest::newRow("blanks around equals")
        << QByteArray(R"(Digest realm = "r" ,  nonce= "n==" , qop ="auth")") << "r" << "n==" << "auth";
    QTest::newRow("non-ASCII realm") << QByteArray("Digest realm=\"Kamera \xc3\xa9\", nonce=\"n\"")
                                     << QString::fromUtf8("Kamera \xc3\xa9") << "n" << "auth";
    // A line break in a value would add a header line to our retried request.
    QTest::newRow("line breaks in values are dropped")
        << QByteArray("Digest realm=\"IP Camera\r\nX-Injected: 1\", nonce=\"ab\rc\n\"")
        << "IP CameraX-Injected: 1" << "abc" << "auth";
}

void TestDigest::challengeParsing()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, realm);
    QFETCH(QString, nonce);
    QFETCH(QString, qop);

    // Works on the bytes alone, without a reply or URL, so the defaults seen here come from the
    // parser itself.
    const DigestChallenge challenge = parseDigestChallenge(header);
    QCOMPARE(challenge.realm, realm);
    QCOMPARE(challenge.nonce, nonce);
    QCOMPARE(challenge.qop, qop);
}

// The uri is hashed as well as sent, so its form decides whether the camera accepts the answer.
// URLs containing /cgi-bin/ are cut to start there; others are used whole.
void TestDigest::uriForm_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("uri");

    QTest::newRow("cgi-bin with query") << "http://10.0.0.1:8080/cgi-bin/a.cgi?x=1&y=2" << "/cgi-bin/a.cgi?x=1&y=2";
    QTest::newRow("cgi-bin without port") << "http://10.0.0.1/cgi-bin/GetImage.cgi" << "/cgi-bin/GetImage.cgi";
    QTest::newRow("brand file") << "http://10.0.0.1:80/brand.xml" << "http://10.0.0.1:80/brand.xml";
    QTest::newRow("httpapi") << "http://10.0.0.1:8081/httpapi/WriteParam?action=writeparam&SYS_REBOOT=0"
                             << "http://10.0.0.1:8081/httpapi/WriteParam?action=writeparam&SYS_REBOOT=0";
    // The cut is made where /cgi-bin/ is found, not at the start of the path, so the leading /a is
    // lost.
    QTest::newRow("cgi-bin later in the text") << "http://10.0.0.1/a/cgi-bin/b" << "/cgi-bin/b";
}

void TestDigest::uriForm()
{
    QFETCH(QString, url);
    QFETCH(QString, uri);
    QCOMPARE(digestUri(QUrl(url)), uri);
}

// Creates a QCoreApplication, so the test runs without a display. The moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDigest)
#include "tst_digest.moc"
