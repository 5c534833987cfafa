// The TONMIND CGI answers: the network body's DHCP flag, the status body's
// firmware number, and the redacted copy and excerpt that diagnostic lines
// show of such a body.
#include "FuzzSupport.h"

#include "base/LogExcerpt.h"
#include "discovery/TonmindQuery.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::rawBytes(data, size);

    const QString dhcp = Tonmind::dhcpFromNetworkBody(body);
    FUZZ_CHECK(dhcp == QLatin1String("true") || dhcp == QLatin1String("false"));
    Tonmind::versionFromStatusBody(body);

    // A device that echoes the request line must not put the password into
    // a log line, as typed or as it travelled in the URL.
    static const QString password = QStringLiteral("pa&ss#1");
    static const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(password));
    const QString redacted = LogExcerpt::redacted(body, {password});
    FUZZ_CHECK(!redacted.contains(password));
    FUZZ_CHECK(!redacted.contains(encoded));

    // The diagnostic line's excerpt: short, one line, no password either.
    const QString excerpt = LogExcerpt::of(body, {password});
    FUZZ_CHECK(excerpt.size() <= LogExcerpt::MaxChars + 3);
    FUZZ_CHECK(!excerpt.contains(QLatin1Char('\n')) && !excerpt.contains(QLatin1Char('\r')));
    FUZZ_CHECK(!excerpt.contains(password));
    FUZZ_CHECK(!excerpt.contains(encoded));
    return 0;
}
