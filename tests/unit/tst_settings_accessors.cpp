/*
 * Checks that each AppSettings accessor tested here returns the stored value when it is usable and
 * the built-in one otherwise. The tests write raw keys through QSettings and read them back
 * through the accessors, so the key names are part of what is checked. The settings store is the
 * one state the tests share: initTestCase() points it at a temporary directory, and init() empties
 * it before every test function and data row. A test that needs a built-in value for comparison
 * therefore takes it first, before it stores anything.
 */
#include "base/AppSettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsAccessors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void builtInValues();
    void omvToken_data();
    void omvToken();
    void httpTimeout_data();
    void httpTimeout();
    void accountKeysAreIndependent();
    void replyParserSettings();

private:
    // Lives as long as the test object and removes the directory with its contents when destroyed.
    QTemporaryDir m_settingsDir;
};

void TestSettingsAccessors::initTestCase()
{
    // The order matters: a default-constructed QSettings takes its location from the organization
    // and application names, and setPath() must come before the first QSettings object. Where
    // native settings are files, the user's own ones then stay untouched.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("VextraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_settings_accessors"));
    QVERIFY(m_settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
}

void TestSettingsAccessors::init()
{
    // Runs again for each data row, so a value stored by one row cannot pass for the built-in
    // value in the next.
    QSettings().clear();
}

// With nothing stored every accessor still gives a usable value.
void TestSettingsAccessors::builtInValues()
{
    // Eleven ASCII letters or digits, the same form that omvToken() demands of a stored token.
    const QRegularExpression token(QStringLiteral("^[0-9A-Za-z]{11}$"));
    QVERIFY(token.match(AppSettings::omvAuthToken()).hasMatch());
    QVERIFY(!AppSettings::defaultCameraAccount().user.isEmpty());
    QVERIFY(!AppSettings::defaultCameraAccount().password.isEmpty());
    QVERIFY(!AppSettings::truenDefaultAccount().user.isEmpty());
    QVERIFY(!AppSettings::etroDefaultAccount().user.isEmpty());
    QVERIFY(!AppSettings::onvifOstrelModel().isEmpty());
    QVERIFY(!AppSettings::onvifPinnedModel().isEmpty());
    QVERIFY(!AppSettings::qzFirstDdnsDomain().isEmpty());
    // An empty QUrl is not valid either, so this also rules out an empty text.
    QVERIFY(QUrl(AppSettings::tvtConfigNamespaceUri()).isValid());
    QVERIFY(AppSettings::httpTimeoutMs() > 0);
    // No browser of its own: device pages open in the desktop's default one.
    QVERIFY(AppSettings::webBrowserProgram().isEmpty());
}

void TestSettingsAccessors::omvToken_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("used");

    QTest::newRow("11 letters and digits") << "aB3dE5gH7jK" << true;
    QTest::newRow("10 characters") << "aB3dE5gH7j" << false;
    QTest::newRow("12 characters") << "aB3dE5gH7jKl" << false;
    QTest::newRow("punctuation") << "aB3dE5gH7j!" << false;
    // The two escaped bytes are one letter in UTF-8, so the text has the right length of 11
    // characters and can only be refused for its alphabet.
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("aB3dE5gH7j\xc3\xa9") << false;
    QTest::newRow("empty") << "" << false;
}

void TestSettingsAccessors::omvToken()
{
    QFETCH(QString, stored);
    QFETCH(bool, used);

    // Read while the key is still absent; after the next line the accessor may return the stored
    // text.
    const QString builtIn = AppSettings::omvAuthToken();
    QSettings().setValue(QStringLiteral("omv/authToken"), stored);
    // The expected warning must be registered before the accessor runs. QtTest fails the row if it
    // never arrives, so a refused token, the empty one included, has to be reported and not just
    // replaced.
    if (!used)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("omv/authToken")));
    QCOMPARE(AppSettings::omvAuthToken(), used ? stored : builtIn);
}

void TestSettingsAccessors::httpTimeout_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");

    QTest::newRow("read: number") << "http/timeoutMs" << QVariant(250) << 250;
    // Text-based settings files hand numbers back as strings, so a numeric text has to count as a
    // number.
    QTest::newRow("read: number as text") << "http/timeoutMs" << QVariant(QStringLiteral("1500")) << 1500;
    // Zero, negative and non-numeric values fall back to the built-in 5000 ms for reading; the
    // command rows fall back to 30000 ms.
    QTest::newRow("read: zero") << "http/timeoutMs" << QVariant(0) << 5000;
    QTest::newRow("read: negative") << "http/timeoutMs" << QVariant(-5) << 5000;
    QTest::newRow("read: not a number") << "http/timeoutMs" << QVariant(QStringLiteral("soon")) << 5000;
    QTest::newRow("command: number") << "http/commandTimeoutMs" << QVariant(12000) << 12000;
    QTest::newRow("command: zero") << "http/commandTimeoutMs" << QVariant(0) << 30000;
    QTest::newRow("command: not a number") << "http/commandTimeoutMs" << QVariant(QStringLiteral("later"))
                                           << 30000;
}

// The read and command time-outs are separate settings: one does not move
// the other.
void TestSettingsAccessors::httpTimeout()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);

    QSettings().setValue(key, stored);
    const bool command = key == QLatin1String("http/commandTimeoutMs");
    QCOMPARE(command ? AppSettings::commandTimeoutMs() : AppSettings::httpTimeoutMs(), expected);
    // Checks the accessor whose key was not written. With http/commandTimeoutMs at 12000,
    // commandTimeoutMs() gives 12000 while httpTimeoutMs() must still give 5000.
    QCOMPARE(command ? AppSettings::httpTimeoutMs() : AppSettings::commandTimeoutMs(), command ? 5000 : 30000);
    QSettings().remove(key);
}

void TestSettingsAccessors::accountKeysAreIndependent()
{
    // Only the user name gets stored below, so the password has to come from the built-in account:
    // each half falls back by itself.
    const AppSettings::Account builtIn = AppSettings::truenDefaultAccount();
    QSettings().setValue(QStringLiteral("accounts/truen/user"), QStringLiteral("operator"));
    const AppSettings::Account account = AppSettings::truenDefaultAccount();
    QCOMPARE(account.user, QStringLiteral("operator"));
    QCOMPARE(account.password, builtIn.password);
    // The camera account is a separate setting.
    QVERIFY(AppSettings::defaultCameraAccount().user != QStringLiteral("operator"));
}


// What the scan engine reads once per scan and hands to the parsers: the
// stored values, or the built-in ones where nothing is stored.
void TestSettingsAccessors::replyParserSettings()
{
    const ReplyParserSettings builtIn;
    ReplyParserSettings read = AppSettings::replyParserSettings();
    // A failed QCOMPARE leaves the function, so the loop below never indexes past the end of the
    // shorter list.
    QCOMPARE(read.recorderModels.size(), builtIn.recorderModels.size());
    for (int i = 0; i < builtIn.recorderModels.size(); ++i) {
        QCOMPARE(read.recorderModels[i].code, builtIn.recorderModels[i].code);
        QCOMPARE(read.recorderModels[i].displayName, builtIn.recorderModels[i].displayName);
    }
    QCOMPARE(read.rnEn2MModelCodes, builtIn.rnEn2MModelCodes);
    QCOMPARE(read.rnEn1MModelCodes, builtIn.rnEn1MModelCodes);
    QCOMPARE(read.onvifOstrelModel, builtIn.onvifOstrelModel);
    QCOMPARE(read.onvifPinnedModel, builtIn.onvifPinnedModel);

    // QSettings objects for the same location share their data within a process, so the accessor
    // sees these values without a sync().
    QSettings settings;
    // The number in the key is the zero-based list index: recorderModels/1 replaces entry 1, and
    // entry 0 keeps its built-in code.
    settings.setValue(QStringLiteral("recorderModels/1/code"), QStringLiteral("TZR-X"));
    settings.setValue(QStringLiteral("recorderModels/1/name"), QStringLiteral("Site NVR"));
    // The empty entry must be dropped on reading, which leaves A-1 and B-2.
    settings.setValue(QStringLiteral("rnPlatform/en2MModelCodes"), QStringList{ "A-1", "", "B-2" });
    settings.setValue(QStringLiteral("rnPlatform/en1MModelCodes"), QStringList{ "C-3" });
    settings.setValue(QStringLiteral("onvif/ostrelModel"), QStringLiteral("OST-SITE"));
    settings.setValue(QStringLiteral("onvif/pinnedModel"), QStringLiteral("PIN-SITE"));
    read = AppSettings::replyParserSettings();
    QCOMPARE(read.recorderModels[0].code, builtIn.recorderModels[0].code);
    QCOMPARE(read.recorderModels[1].code, QStringLiteral("TZR-X"));
    QCOMPARE(read.recorderModels[1].displayName, QStringLiteral("Site NVR"));
    QCOMPARE(read.rnEn2MModelCodes, QStringList({ "A-1", "B-2" }));
    QCOMPARE(read.rnEn1MModelCodes, QStringList{ "C-3" });
    QCOMPARE(read.onvifOstrelModel, QStringLiteral("OST-SITE"));
    QCOMPARE(read.onvifPinnedModel, QStringLiteral("PIN-SITE"));
}

QTEST_GUILESS_MAIN(TestSettingsAccessors)
#include "tst_settings_accessors.moc"
