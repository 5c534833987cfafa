#include "net/Md5.h"

#include <QCryptographicHash>
#include <QtTest>

#include <cstring>

namespace {

QByteArray digestOfChunks(const QList<QByteArray> &chunks)
{
    Md5Context context;
    md5Init(&context);
    for (const QByteArray &chunk : chunks)
        md5Update(&context, reinterpret_cast<const unsigned char *>(chunk.constData()),
                  static_cast<std::uint32_t>(chunk.size()));
    unsigned char digest[16];
    md5Final(digest, &context);
    return QByteArray(reinterpret_cast<const char *>(digest), 16).toHex();
}

QByteArray repeated(const QByteArray &unit, int times)
{
    QByteArray text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

} // namespace

class TestMd5 : public QObject
{
    Q_OBJECT

private slots:
    void referenceSuite_data();
    void referenceSuite();
    void everySplitPoint_data();
    void everySplitPoint();
    void chunkSizes_data();
    void chunkSizes();
    void finalClearsContext();
};

// The test suite of RFC 1321, appendix A.5.
void TestMd5::referenceSuite_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("empty") << QByteArray("") << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest") << QByteArray("message digest") << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
    QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                              << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
    QTest::newRow("alphanumeric")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
    QTest::newRow("eighty digits") << repeated("1234567890", 8) << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
}

void TestMd5::referenceSuite()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, hex);

    QCOMPARE(digestOfChunks({ message }), hex);
    // A zero-length update anywhere changes nothing.
    QCOMPARE(digestOfChunks({ QByteArray(), message, QByteArray() }), hex);
    QCOMPARE(md5Digest(message).toHex(), hex);
}

// The same text fed in two and three pieces, split at every position; the
// texts are long enough that the splits fall before, on and after the 64-byte
// block boundaries and around the 56-byte padding limit.
void TestMd5::everySplitPoint_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("eighty digits") << repeated("1234567890", 8) << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    QTest::newRow("alphanumeric")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
    for (int length : { 55, 56, 57, 63, 64, 65, 119, 120, 128, 200 }) {
        QByteArray text;
        for (int i = 0; i < length; ++i)
            text += char((i * 37 + 11) & 0xff); // every byte value range, not only text
        QTest::addRow("%d bytes", length)
            << text << QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    }
}

void TestMd5::everySplitPoint()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, hex);

    for (int first = 0; first <= message.size(); ++first) {
        QCOMPARE(digestOfChunks({ message.left(first), message.mid(first) }), hex);
        for (int second = first; second <= message.size(); second += 7) {
            const QList<QByteArray> chunks = { message.left(first), message.mid(first, second - first),
                                               QByteArray(), message.mid(second) };
            QCOMPARE(digestOfChunks(chunks), hex);
        }
    }
}

void TestMd5::chunkSizes_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("chunk");

    // A million "a", the long-message vector usually run beside the RFC suite:
    // thousands of blocks, fed in chunks that straddle the block boundaries.
    const QByteArray million(1000000, 'a');
    QTest::newRow("million a, 997-byte chunks") << million << QByteArray("7707d6ae4e027c70eea2a935c2296f21") << 997;
    QTest::newRow("million a, 64-byte chunks") << million << QByteArray("7707d6ae4e027c70eea2a935c2296f21") << 64;
    const QByteArray digits = repeated("1234567890", 8);
    for (int chunk : { 1, 3, 63, 64, 65 })
        QTest::addRow("eighty digits, %d-byte chunks", chunk)
            << digits << QByteArray("57edf4a22be3c955ac49da2e2107b67a") << chunk;
}

void TestMd5::chunkSizes()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, hex);
    QFETCH(int, chunk);

    QList<QByteArray> chunks;
    for (int at = 0; at < message.size(); at += chunk)
        chunks.append(message.mid(at, chunk));
    QCOMPARE(digestOfChunks(chunks), hex);
}

// The context may have held a password; after the digest nothing of it stays.
void TestMd5::finalClearsContext()
{
    Md5Context context;
    md5Init(&context);
    const QByteArray secret("correct horse battery staple");
    md5Update(&context, reinterpret_cast<const unsigned char *>(secret.constData()),
              static_cast<std::uint32_t>(secret.size()));
    unsigned char digest[16];
    md5Final(digest, &context);

    Md5Context zero;
    std::memset(&zero, 0, sizeof zero);
    QVERIFY(std::memcmp(&context, &zero, sizeof zero) == 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(digest), 16),
             QCryptographicHash::hash(secret, QCryptographicHash::Md5));
}

QTEST_GUILESS_MAIN(TestMd5)
#include "tst_md5.moc"
