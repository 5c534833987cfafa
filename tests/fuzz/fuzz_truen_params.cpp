// The TRUEN parameter interface's answers: KEY=value lines of a read, and
// the "ok" line of a write.
#include "FuzzSupport.h"

#include "protocol/TruenParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::rawBytes(data, size);

    const QMap<QString, QString> values = parseTruenParamLines(body);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        FUZZ_CHECK(!it.key().isEmpty());
        FUZZ_CHECK(it.key() == it.key().trimmed());
        FUZZ_CHECK(!it.value().contains(QLatin1Char('\n')));
    }
    isTruenWriteAccepted(body);
    return 0;
}
