/*
 * Drives the account box of the device list page the way a user does: fills the two edits, clicks
 * the one button that logs both in and out, then compares the widgets, the globals commonUsername
 * and commonPassword, and the settings file with one another. Globals and file outlive a page, so
 * init() resets them before each test row. The settings name is resolved against the current
 * folder, so initTestCase() has to enter the temporary folder before a page is built. The later
 * tests check what depends on the login state: the thumbnail box during a scan, the button texts
 * and the keyboard focus.
 */
#include "devicelist/UDiscoverForm.h"
#include "base/ProcessState.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Puts the page's login button into another language.
class ButtonTranslator : public QTranslator
{
public:
    // Qt asks the installed translators in turn and takes the first result that is not null. The
    // null QString returned for unknown texts therefore means "not mine", and the lookup ends at
    // the source text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // The context of tr() is the class name, so the same word in another class keeps its own
        // text.
        if (qstrcmp(context, "UDiscoverForm") != 0)
            return QString();
        if (qstrcmp(sourceText, "Login") == 0)
            return QStringLiteral("Anmelden");
        if (qstrcmp(sourceText, "Log out") == 0)
            return QStringLiteral("Abmelden");
        return QString();
    }
    // A QTranslator without a loaded catalogue counts as empty, and installTranslator() reports
    // failure for an empty one. The texts here come from code, so the class has to say that it has
    // some.
    bool isEmpty() const override { return false; }
};

} // namespace

// The common camera account box of the device list page, and the scan
// button's dependence on it. Runs in a temporary working folder, where the
// page keeps its "Settings" file.
class TestLoginBox : public QObject
{
    Q_OBJECT

private:
    // As a member the folder lasts until the test object is destroyed, after cleanupTestCase() has
    // already left it.
    QTemporaryDir m_workDir;
    QString m_previousDir;

    // Worked out at each call from the folder current at that moment, so it points into m_workDir
    // once initTestCase() has run.
    static QString settingsPath() { return QDir::current().filePath(settingsFileName); }

    // Raw bytes let a test look for a password anywhere in the file, whatever key it might stand
    // under. A file that cannot be opened gives an empty array, so callers also check that the
    // user name was stored.
    static QByteArray settingsBytes()
    {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Returns the QVariant rather than its text, so that a caller can tell a missing key (invalid)
    // from a key with an empty value.
    static QVariant storedUser()
    {
        QSettings settings(settingsFileName, QSettings::IniFormat);
        return settings.value(QStringLiteral("USERNAME"));
    }

    // Needs a logged-out page: the same button logs out when an account is in, and the typed
    // values would then not be taken. click() runs the connected slots before it returns, so
    // results can be checked at once.
    static void logIn(UDiscoverForm &page, const QString &user, const QString &password)
    {
        page.editUser->setText(user);
        page.editPassword->setText(password);
        page.upushBtnLogIn->click();
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(images);
        QVERIFY(m_workDir.isValid());
        // Read before the folder changes; cleanupTestCase() goes back to it.
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_workDir.path()));
    }

    void cleanupTestCase()
    {
        // The process has to leave the folder before m_workDir deletes it, since some platforms
        // refuse to remove a current folder.
        QDir::setCurrent(m_previousDir);
    }

    void init()
    {
        // On a first run there is no file and remove() just returns false. With the file gone, a
        // test can take its existence as proof that the page wrote it.
        QFile::remove(settingsPath());
        commonUsername.clear();
        commonPassword.clear();
    }

    void startsLoggedOut()
    {
        UDiscoverForm page;
        QCOMPARE(page.upushBtnLogIn->text(), QStringLiteral("Login"));
        // The page is not shown here, so isVisible() would be false for its children too.
        // isHidden() reports what the page itself hid.
        QVERIFY(page.labelLogin->isHidden());
        QVERIFY(!page.editUser->isHidden());
        QVERIFY(!page.editPassword->isHidden());
        QCOMPARE(page.editPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(page.editUser->placeholderText(), QStringLiteral("Username"));
        QCOMPARE(page.editPassword->placeholderText(), QStringLiteral("Password"));
        // Building a page must not write settings; the file appears with a login.
        QVERIFY(!QFile::exists(settingsPath()));
    }

    // The first two columns are typed, the last two are what must be kept. Blanks and tabs go from
    // both ends while inner ones stay: " pass word  " becomes "pass word". A password made of
    // blanks becomes empty and still logs in.
    void logInAndOut_data()
    {
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "admin" << "s3cret!" << "admin" << "s3cret!";
        QTest::newRow("blanks around") << "  operator \t" << " pass word  " << "operator" << "pass word";
        QTest::newRow("empty password") << "viewer" << "" << "viewer" << "";
        QTest::newRow("blank password") << "viewer" << "   " << "viewer" << "";
    }
    void logInAndOut()
    {
        QFETCH(QString, typedUser);
        QFETCH(QString, typedPassword);
        QFETCH(QString, user);
        QFETCH(QString, password);
        UDiscoverForm page;

        logIn(page, typedUser, typedPassword);
        QCOMPARE(commonUsername, user);
        QCOMPARE(commonPassword, password);
        QCOMPARE(page.editUser->text(), user);
        QCOMPARE(page.editPassword->text(), password);
        QVERIFY(page.editUser->isHidden());
        QVERIFY(page.editPassword->isHidden());
        QVERIFY(!page.labelLogin->isHidden());
        // Three blanks stand before the name, so "admin" shows as "   admin".
        QCOMPARE(page.labelLogin->text(), QStringLiteral("   ") + user);
        QCOMPARE(page.upushBtnLogIn->text(), QStringLiteral("Log out"));
        QCOMPARE(storedUser().toString(), user);
        // An empty byte array is found in every array, so this check would fail for the rows
        // without a password.
        if (!password.isEmpty())
            QVERIFY(!settingsBytes().contains(password.toUtf8()));

        page.upushBtnLogIn->click();
        // Null and empty QStrings compare equal, so either form counts as cleared.
        QCOMPARE(commonUsername, QString());
        QCOMPARE(commonPassword, QString());
        QCOMPARE(page.editUser->text(), QString());
        QCOMPARE(page.editPassword->text(), QString());
        QVERIFY(!page.editUser->isHidden());
        QVERIFY(!page.editPassword->isHidden());
        QVERIFY(page.labelLogin->isHidden());
        QCOMPARE(page.upushBtnLogIn->text(), QStringLiteral("Login"));
        // The key stays, emptied.
        QVERIFY(storedUser().isValid());
        // A missing key would give an empty text as well; the isValid() check before this is what
        // proves the key is still there.
        QCOMPARE(storedUser().toString(), QString());
        if (!password.isEmpty())
            QVERIFY(!settingsBytes().contains(password.toUtf8()));
    }

    void settingsFileHoldsOnlyTheUserName()
    {
        UDiscoverForm page;
        logIn(page, "installer", "Very$ecret1");
        QSettings settings(settingsFileName, QSettings::IniFormat);
        QCOMPARE(settings.allKeys(), QStringList{ "USERNAME" });
        // The INI format may quote or escape special characters, so the search uses a run of plain
        // letters from the password.
        QVERIFY(!settingsBytes().contains("Very"));
    }

    void emptyUserChangesNothing_data()
    {
        QTest::addColumn<QString>("typedUser");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   \t ";
    }
    void emptyUserChangesNothing()
    {
        QFETCH(QString, typedUser);
        // Set before the page is built, so the checks cover its constructor as well: it must
        // neither clear these values nor take them as a login.
        commonUsername = QStringLiteral("earlier");
        commonPassword = QStringLiteral("earlier-pw");
        UDiscoverForm page;
        page.show();
        // QApplication::focusWidget() has a widget to report only while a window of the
        // application is active.
        QVERIFY(QTest::qWaitForWindowActive(&page));

        // Trimming comes before the refusal: "  pw  " is left as "pw" in its field although no
        // login takes place.
        logIn(page, typedUser, "  pw  ");
        QCOMPARE(commonUsername, QStringLiteral("earlier"));
        QCOMPARE(commonPassword, QStringLiteral("earlier-pw"));
        // Only the blanks went.
        QCOMPARE(page.editUser->text(), QString());
        QCOMPARE(page.editPassword->text(), QStringLiteral("pw"));
        QCOMPARE(page.upushBtnLogIn->text(), QStringLiteral("Login"));
        QVERIFY(page.labelLogin->isHidden());
        // The cursor goes to the empty field; no box interrupts the user.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page.editUser));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(!QFile::exists(settingsPath()));
    }

    void returnKeysWalkThroughTheBox()
    {
        UDiscoverForm page;
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));

        page.editUser->setFocus();
        QTest::keyClicks(page.editUser, "admin");
        // Return in the user field moves on to the password; the second Return, in the password
        // field, does the login.
        QTest::keyClick(page.editUser, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page.editPassword));
        QCOMPARE(page.upushBtnLogIn->text(), QStringLiteral("Login")); // not yet

        QTest::keyClicks(page.editPassword, "pw");
        QTest::keyClick(page.editPassword, Qt::Key_Return);
        QCOMPARE(page.upushBtnLogIn->text(), QStringLiteral("Log out"));
        QCOMPARE(commonUsername, QStringLiteral("admin"));
        QCOMPARE(commonPassword, QStringLiteral("pw"));
        // Login hides both edits, so the focus has to move to a widget that is still there.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page.upushBtnLogIn));
    }

    void scanButtonDropsThumbnailsWithoutAccount_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("thumbnailAfter");
        QTest::newRow("logged out") << false << false;
        QTest::newRow("logged in") << true << true;
    }
    // Both boxes are ticked before the scan. Without an account the thumbnail tick is dropped,
    // with one it stays, and uckBoxAll is cleared in both rows; the scan itself starts either way.
    void scanButtonDropsThumbnailsWithoutAccount()
    {
        QFETCH(bool, loggedIn);
        QFETCH(bool, thumbnailAfter);
        UDiscoverForm page;
        if (loggedIn)
            logIn(page, "admin", "pw");
        page.uckBoxThumbnail->setChecked(true);
        page.uckBoxAll->setChecked(true);
        page.ucomboBoxDevices->setCurrentIndex(ClassKestra);
        QSignalSpy scans(&page, &UDiscoverForm::notifyDiscoverDevices);

        page.upushBtnSearch->click();
        QCOMPARE(page.uckBoxThumbnail->isChecked(), thumbnailAfter);
        QVERIFY(!page.uckBoxAll->isChecked());
        QCOMPARE(scans.count(), 1);
        // First emission, first argument: the index chosen in the combo box is the device class
        // handed to the scan.
        QCOMPARE(scans.at(0).at(0).toInt(), int(ClassKestra));
    }

    // Whether the account is logged in is the page's own state: a translated
    // button, or one whose text was changed, toggles all the same.
    void toggleDoesNotReadTheButtonText_data()
    {
        QTest::addColumn<bool>("translated");
        QTest::addColumn<QString>("outText"); // the button while logged out
        QTest::addColumn<QString>("inText");  // and while logged in
        QTest::newRow("translated") << true << "Anmelden" << "Abmelden";
        QTest::newRow("relabelled") << false << "Login" << "Log out";
    }
    void toggleDoesNotReadTheButtonText()
    {
        QFETCH(bool, translated);
        QFETCH(QString, outText);
        QFETCH(QString, inText);
        // Declared and installed before the page, so that the page's constructor already gets the
        // translated texts and the page is destroyed first.
        ButtonTranslator translator;
        if (translated)
            QCoreApplication::installTranslator(&translator);
        UDiscoverForm page;
        if (translated)
            QCOMPARE(page.upushBtnLogIn->text(), QStringLiteral("Anmelden"));
        else
            page.upushBtnLogIn->setText(QStringLiteral("Sign in"));

        // The relabelled row enters round one with "Sign in" and round two with the "Login" that
        // the page set itself, so both a foreign and an own text are toggled from.
        for (int round = 0; round < 2; ++round) {
            logIn(page, "admin", "pw");
            QCOMPARE(commonUsername, QStringLiteral("admin"));
            QCOMPARE(commonPassword, QStringLiteral("pw"));
            QVERIFY(page.editUser->isHidden());
            QCOMPARE(page.labelLogin->text(), QStringLiteral("   admin"));
            QCOMPARE(page.upushBtnLogIn->text(), inText);
            QCOMPARE(storedUser().toString(), QStringLiteral("admin"));
            // A scan keeps the pictures of a logged-in account...
            page.uckBoxThumbnail->setChecked(true);
            page.upushBtnSearch->click();
            QVERIFY(page.uckBoxThumbnail->isChecked());

            page.upushBtnLogIn->click();
            QCOMPARE(commonUsername, QString());
            QCOMPARE(commonPassword, QString());
            QVERIFY(!page.editUser->isHidden());
            QVERIFY(page.labelLogin->isHidden());
            QCOMPARE(page.upushBtnLogIn->text(), outText);
            QCOMPARE(storedUser().toString(), QString());
            // ...and drops them without one.
            page.uckBoxThumbnail->setChecked(true);
            page.upushBtnSearch->click();
            QVERIFY(!page.uckBoxThumbnail->isChecked());
        }
        // A failed check returns before this line; the QTranslator destructor then takes the
        // object out of the application.
        if (translated)
            QCoreApplication::removeTranslator(&translator);
    }

    void selectorsMoveFocusToScanAndStartNothing()
    {
        UDiscoverForm page;
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QSignalSpy scans(&page, &UDiscoverForm::notifyDiscoverDevices);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page.upushBtnSearch));

        // Focus starts on the scan button, so it is moved away first; otherwise its return could
        // not be credited to the selector.
        page.editUser->setFocus();
        page.ucomboBoxDevices->setCurrentIndex(ClassOnvif);
        QCOMPARE(deviceFilterIndex, int(ClassOnvif));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page.upushBtnSearch));
        page.ucomboBoxDevices->setCurrentIndex(ClassAll);
        QCOMPARE(scans.count(), 0);
    }
};

// Supplies main() with the application object and runs the slots. The .moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestLoginBox)
#include "tst_loginbox.moc"
