// A device's Digest challenge: the WWW-Authenticate value on its own, and
// the Authorization header built from a refused reply that carries it.
//
// Input: the header value; text after the first NUL byte, when there is
// one, becomes the path and query of the refused request's URL.
#include "FuzzSupport.h"

#include "net/DigestAuth.h"

#include <QNetworkReply>

namespace {

// A finished reply as the network layer hands it over: headers and URL set,
// no body to read.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(const QUrl &url, const QByteArray &challenge)
    {
        setUrl(url);
        setRawHeader("WWW-Authenticate", challenge);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 401);
        setError(AuthenticationRequiredError, QStringLiteral("refused"));
        setFinished(true);
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::rawBytes(data, size);
    const int nul = input.indexOf('\0');
    const QByteArray header = nul < 0 ? input : input.left(nul);
    const QByteArray target = nul < 0 ? QByteArray("/cgi-bin/param.cgi?action=list") : input.mid(nul + 1);

    const DigestChallenge challenge = parseDigestChallenge(header);
    FUZZ_CHECK(!challenge.qop.isEmpty());

    const QUrl url(QStringLiteral("http://10.81.7.1:8080") + QString::fromUtf8(target));
    RefusedReply reply(url, header);
    const QString authorization = digestAuthorizationWithCnonce(
        &reply, "GET", { QStringLiteral("admin"), QStringLiteral("secret") }, QStringLiteral("0a4f113b"));
    FUZZ_CHECK(authorization.startsWith(QLatin1String("Digest username=\"admin\"")));
    return 0;
}
