// A known password goes into every place the program reads an account from
// (the common camera account of the login box, the default camera account
// and the TRUEN account of the settings), and the scan, the serial-number
// queries, the TONMIND queries, the pictures and the encoder details all run
// with it against devices that take it, refuse it, hang, or answer with an
// error page that repeats the request; the vendor libraries' searches (played
// by their stand-ins, which log every call) log in with it too. Then the whole
// diagnostic output of the process, the simulator's log and the stand-ins'
// call log are searched for the password: as it is, in any percent-encoding,
// and inside any Base64 text.

#include "LabWindow.h"
#include "LogCapture.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "net/PercentEncoding.h"
#include "platform/vendor/EncpClientLibrary.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPassword = QStringLiteral("Vx9#s3c:t%P/s@Q");
const QString kUser = QStringLiteral("admin");
constexpr int kHttpTimeoutMs = 1500;

// Lines may come from threads other than the test's own.
LogTap g_diagnostics;

// Every Base64 text that holds `secret` somewhere inside it holds one of
// these: the secret's encoding at each of the three byte alignments, without
// the characters that also depend on the bytes around it.
QList<QByteArray> base64Cores(const QByteArray &secret)
{
    QList<QByteArray> cores;
    for (const auto options : { QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding }) {
        for (int lead = 0; lead < 3; ++lead) {
            const QByteArray encoded = (QByteArray(lead, 'x') + secret).toBase64(options | QByteArray::OmitTrailingEquals);
            // Skip the groups that hold lead bytes, and the last group, which
            // the bytes after the secret change.
            const int from = lead == 0 ? 0 : 4;
            const int whole = ((lead + secret.size()) / 3) * 4;
            if (whole - from >= 8)
                cores << encoded.mid(from, whole - from);
        }
    }
    return cores;
}

// Every valid %XX escape decoded, whatever its case; a "%" that starts no
// escape stays as it is (an encoder may leave the password's own "%" alone).
QByteArray decodeEscapes(const QByteArray &text)
{
    auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == '%' && i + 2 < text.size() && hex(text.at(i + 1)) >= 0 && hex(text.at(i + 2)) >= 0) {
            out.append(char(hex(text.at(i + 1)) * 16 + hex(text.at(i + 2))));
            i += 2;
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

// Where the password shows in text, if it does: plain, after decoding every
// percent-escape (whatever was escaped), with "+" read as a blank, or inside
// a Base64 text.
QString findPassword(const QByteArray &text)
{
    const QByteArray secret = kPassword.toUtf8();
    if (text.contains(secret))
        return QStringLiteral("plain");
    const QByteArray decoded = decodeEscapes(text);
    if (decoded.contains(secret))
        return QStringLiteral("percent-encoded");
    if (QByteArray(decoded).replace('+', ' ').contains(secret))
        return QStringLiteral("form-encoded");
    for (const QByteArray &core : base64Cores(secret)) {
        if (text.contains(core))
            return QStringLiteral("Base64 (") + QString::fromLatin1(core) + QLatin1Char(')');
    }
    return QString();
}

} // namespace

class TestNoPasswordInLogs : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_workDir;
    QString m_previousDir;
    QString m_standinLog;
    LabWindow m_lab;

    bool scan()
    {
        const bool ended = m_lab.scan(ClassAll);
        // The pictures and the encoder details are asked for after the scan.
        QTest::qWait(kHttpTimeoutMs + 1500);
        return ended;
    }

    QStringList logSnapshot() { return g_diagnostics.snapshot(); }

    void checkText(const QByteArray &text, const QString &where)
    {
        const QString found = findPassword(text);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("the password is in %1, %2").arg(where, found)));
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        g_diagnostics.keeping = true;
        g_diagnostics.install();
        QVERIFY(m_settingsDir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_no_password_in_logs"), m_settingsDir.path());
        {
            QSettings settings;
            settings.setValue(QStringLiteral("http/timeoutMs"), kHttpTimeoutMs);
            settings.setValue(QStringLiteral("accounts/camera/user"), kUser);
            settings.setValue(QStringLiteral("accounts/camera/password"), kPassword);
            settings.setValue(QStringLiteral("accounts/truen/user"), kUser);
            settings.setValue(QStringLiteral("accounts/truen/password"), kPassword);
        }
        QVERIFY(m_workDir.isValid());
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_workDir.path()));

        // The vendor libraries' stand-ins play a few devices without any
        // network, and log each call.
        m_standinLog = m_workDir.filePath(QStringLiteral("standin-calls.jsonl"));
        qputenv("VEXTRA_STANDIN_ENCP_SITE", QByteArray(VEXTRA_SITES "/demo-encpclient.json"));
        qputenv("VEXTRA_STANDIN_ENCP_LOG", m_standinLog.toLocal8Bit());
        EncpClientLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_ENCP_FILE));
        QVERIFY(EncpClientLibrary::shared().isAvailable());
        QVERIFY(useTvtStandin(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), QStringLiteral(VEXTRA_SITES "/demo-tvtsdk.json"),
                              m_standinLog));

        QVERIFY(m_lab.open(true));
    }

    void cleanupTestCase()
    {
        m_lab.close();
        QDir::setCurrent(m_previousDir);
        g_diagnostics.uninstall();
    }

    void theSearchFindsEveryForm_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray secret = kPassword.toUtf8();
        QTest::newRow("plain") << QByteArray("x ") + secret + " y";
        QTest::newRow("percent-encoded") << "u=" + QUrl::toPercentEncoding(secret);
        QByteArray lowerHex = QUrl::toPercentEncoding(secret);
        for (int i = lowerHex.indexOf('%'); i >= 0; i = lowerHex.indexOf('%', i + 1))
            lowerHex.replace(i + 1, 2, lowerHex.mid(i + 1, 2).toLower());
        QTest::newRow("percent-encoded, lower-case hex") << "u=" + lowerHex;
        QByteArray everyByte;
        for (char c : secret)
            everyByte += '%' + QByteArray(1, c).toHex().toUpper();
        QTest::newRow("every character escaped") << "u=" + everyByte;
        QTest::newRow("only the URL's special characters escaped") << percentEncodeSpecials(kPassword).toUtf8();
        QTest::newRow("Basic header") << "Authorization: Basic " + (kUser.toUtf8() + ':' + secret).toBase64();
        QTest::newRow("Base64 at every offset") << ("ab" + secret + "cd").toBase64();
        QTest::newRow("Base64url") << ("a" + secret).toBase64(QByteArray::Base64UrlEncoding);
    }
    void theSearchFindsEveryForm()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!findPassword(text).isEmpty());
        QVERIFY(findPassword("admin not-the-one Vx9 s3c t P s Q").isEmpty());
    }

    // Logged in: the common account carries the password to the pictures,
    // the serial numbers and the TONMIND queries.
    void scanWithTheCommonAccount()
    {
        UDiscoverForm *page = m_lab.page();
        page->editUser->setText(kUser);
        page->editPassword->setText(kPassword);
        page->clickedLogin();
        QCOMPARE(commonPassword, kPassword);
        page->uckBoxThumbnail->setChecked(true);
        QVERIFY(scan());
        QVERIFY(m_lab.window()->devices().size() >= 12);
    }

    // Logged out: the serial numbers and the TONMIND queries fall back to the
    // default camera account, which holds the same password.
    void scanWithTheDefaultAccount()
    {
        UDiscoverForm *page = m_lab.page();
        page->clickedLogin(); // logs out
        QVERIFY(commonPassword.isEmpty());
        QVERIFY(scan());
    }

    // The password was really used: devices took it, and the error pages
    // that repeat the request reached the program.
    void thePasswordWasUsed()
    {
        const QList<QJsonObject> log = lab::readSimLog();
        auto any = [&](const std::function<bool(const QJsonObject &)> &pred) {
            return std::any_of(log.begin(), log.end(), pred);
        };
        const auto str = [](const QJsonObject &e, const char *key) { return e.value(QLatin1String(key)).toString(); };
        // The RN camera's brand file behind Digest, with the common account and with the default one.
        int brandFiles = 0;
        for (const QJsonObject &e : log) {
            if (str(e, "event") == QLatin1String("http") && str(e, "path") == QLatin1String("/brand.xml")
                && e.value(QStringLiteral("authOk")).toBool() && e.value(QStringLiteral("status")).toInt() == 200)
                ++brandFiles;
        }
        QVERIFY2(brandFiles >= 2, "the RN camera never accepted the password");
        QVERIFY2(any([&](const QJsonObject &e) {
                     return str(e, "event") == QLatin1String("http") && str(e, "path") == QLatin1String("/cgi-bin/api.cgi")
                         && e.value(QStringLiteral("status")).toInt() == 200;
                 }),
                 "no TONMIND query reached a camera");
        QVERIFY2(any([&](const QJsonObject &e) {
                     return str(e, "event") == QLatin1String("hostile-http") && str(e, "answer") == QLatin1String("echo")
                         && str(e, "path") == QLatin1String("/cgi-bin/api.cgi");
                 }),
                 "the TONMIND query never met the error page that repeats it");
        QVERIFY2(any([&](const QJsonObject &e) {
                     return str(e, "event") == QLatin1String("hostile-http") && str(e, "answer") == QLatin1String("echo")
                         && str(e, "path") == QLatin1String("/brand.xml") && e.value(QStringLiteral("authorization")).toBool();
                 }),
                 "the serial query's Digest retry never met the error page that repeats it");
        QFile standins(m_standinLog);
        QVERIFY(standins.open(QIODevice::ReadOnly));
        QVERIFY2(standins.readAll().contains("\"NET_SDK_Login\""), "the TVT search never logged in");
        const QStringList messages = logSnapshot();
        QVERIFY2(messages.filter(QStringLiteral("TONMIND Network:")).size() >= 1,
                 "the TONMIND error path (which writes the device's answer) never ran");
        QVERIFY(messages.filter(QStringLiteral("ZEPO IP:")).size() >= 1);
    }

    void noPasswordInTheProgramsOutput()
    {
        const QStringList messages = logSnapshot();
        QVERIFY(messages.size() > 5);
        for (const QString &message : messages)
            checkText(message.toUtf8(), QStringLiteral("the diagnostic line \"%1\"").arg(message.left(300)));
    }

    void noPasswordInTheStandinsCallLog()
    {
        QFile file(m_standinLog);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.size() > 5);
        for (const QByteArray &line : lines)
            checkText(line, QStringLiteral("the stand-ins' call log line %1").arg(QString::fromUtf8(line.left(300))));
    }

    void noPasswordInTheSimulatorLog()
    {
        QFile file(lab::simLogPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.size() > 20);
        for (const QByteArray &line : lines)
            checkText(line, QStringLiteral("the simulator log line %1").arg(QString::fromUtf8(line.left(300))));
    }
};

QTEST_MAIN(TestNoPasswordInLogs)
#include "tst_no_password_in_logs.moc"
