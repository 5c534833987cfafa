#include "BulkDialogFixture.h"
#include "MessageBoxWatcher.h"
#include "ShownText.h"

#include "base/ProcessState.h"
#include "bulk/CodecSetting.h"
#include "bulk/MultiPasswordSetting.h"
#include "bulk/TimeSetting.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "setup/camera/tvtNetworkSetup.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// The TVT rows of the codec, date/time and password dialogs, and the TVT
// setup dialog's reboot, when the TVT network SDK cannot be used: the row
// names the library, never the account, its tooltip says why as plain text,
// and an apply still ends. The process's SDK is opened once, so the library
// is chosen before anything uses it: VEXTRA_TEST_TVT_SDK_FILE names a
// library that lacks the SDK's functions, or with VEXTRA_TEST_TVT_SDK_REFUSES
// set, the SDK's stand-in told to refuse NET_SDK_Init; without it, a file
// that does not exist, in a folder whose name reads as markup.
namespace {

const QString Unavailable = QStringLiteral("TVT SDK not available");

camInfo tvtRecord()
{
    camInfo info;
    info.type = QStringLiteral("TVT");
    info.name = QStringLiteral("NVR");
    info.ip = QStringLiteral("10.9.0.1");
    info.mac = QStringLiteral("00:18:AE:00:00:01");
    info.model = QStringLiteral("TD-9421");
    info.version = QStringLiteral("5.1.2.0(54839)");
    info.dataPort = QStringLiteral("6036");
    info.tvtKind = 1;
    return info;
}

struct Cell
{
    QString text;
    QString toolTip;
};

Cell cellAt(QDialog &dialog, int column)
{
    const QStandardItem *item = modelOf(dialog)->item(0, column);
    return { item->text(), item->toolTip() };
}

} // namespace

class TestTvtSdkMissing : public QObject
{
    Q_OBJECT

    enum class Library { Missing, Incomplete, Refusing };

    QTemporaryDir m_dir;
    QString m_libraryFile;
    Library m_library = Library::Missing;

    // What the tooltip must show for the library this run uses: the text
    // as it is, whatever markup a file name seems to hold.
    void checkToolTip(const QString &toolTip) const
    {
        const QString shownText = shown::renderToolTip(toolTip).text;
        switch (m_library) {
        case Library::Incomplete:
            QVERIFY2(shownText.contains(QStringLiteral(" lacks NET_SDK_")), qPrintable(shownText));
            break;
        case Library::Refusing:
            QVERIFY2(shownText.startsWith(QStringLiteral("loaded from ") + m_libraryFile), qPrintable(shownText));
            QVERIFY2(shownText.endsWith(QStringLiteral("NET_SDK_Init failed")), qPrintable(shownText));
            break;
        case Library::Missing:
            QVERIFY2(shownText.startsWith(QStringLiteral("library not found (tried ") + m_libraryFile),
                     qPrintable(shownText));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_libraryFile = qEnvironmentVariable("VEXTRA_TEST_TVT_SDK_FILE");
        if (m_libraryFile.isEmpty()) {
            m_libraryFile = m_dir.filePath(QStringLiteral("<b>absent</b>/libtvtnetsdk.so"));
        } else if (qEnvironmentVariableIsSet("VEXTRA_TEST_TVT_SDK_REFUSES")) {
            m_library = Library::Refusing;
            // The stand-in plays the device, but will not start.
            QFile site(m_dir.filePath(QStringLiteral("refusing.json")));
            QVERIFY(site.open(QIODevice::WriteOnly));
            site.write(R"({ "initFails": true, "devices": [ { "kind": 1, "ip": "10.9.0.1", "sdkPort": 6036 } ] })");
            site.close();
            qputenv("VEXTRA_STANDIN_TVT_SITE", site.fileName().toLocal8Bit());
        } else {
            m_library = Library::Incomplete;
        }
        TvtSdkLibrary::setLibraryFileForTesting(m_libraryFile);
        // A library that will not start loads: it fails only when started.
        QCOMPARE(TvtSdkLibrary::shared().isAvailable(), m_library == Library::Refusing);
    }

    void init()
    {
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("pw");
    }

    // The read when the dialog opens, then an apply that ends and reads
    // again.
    void codecDialog()
    {
        BulkDialog<CodecSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ tvtRecord() });
        QTRY_VERIFY_WITH_TIMEOUT(cellAt(dialog, 5).text == Unavailable && !dialog.isBusy(), 10000);
        checkToolTip(cellAt(dialog, 5).toolTip);
        QCOMPARE(cellAt(dialog, 3).text, QString());
        QCOMPARE(cellAt(dialog, 4).text, QString());

        dialog.findChild<QPushButton *>("pbApply")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QVERIFY(dialog.findChild<QGroupBox *>("grCodec")->isEnabled());
        QCOMPARE(cellAt(dialog, 5).text, Unavailable);
        checkToolTip(cellAt(dialog, 5).toolTip);
    }

    // Every tab's refresh and apply; each apply ends.
    void dateTimeDialog_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QString>("apply");
        QTest::newRow("time zone") << 0 << "pbTimeZoneRefresh" << "pbTimeZoneApply";
        QTest::newRow("date and time") << 1 << "pbDateTimeRefresh" << "pbDateTimeApply";
        QTest::newRow("DST") << 2 << "pbDstRefresh" << "pbDstApply";
        QTest::newRow("format") << 3 << "pbFormatRefresh" << "pbFormatApply";
    }

    void dateTimeDialog()
    {
        QFETCH(int, tab);
        QFETCH(QString, refresh);
        QFETCH(QString, apply);
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ tvtRecord() });
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(tab);

        dialog.findChild<QPushButton *>(refresh)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(cellAt(dialog, 7).text, Unavailable);
        checkToolTip(cellAt(dialog, 7).toolTip);

        dialog.findChild<QPushButton *>(apply)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QVERIFY(dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        QCOMPARE(cellAt(dialog, 7).text, Unavailable);
        checkToolTip(cellAt(dialog, 7).toolTip);
    }

    void passwordDialog()
    {
        BulkDialog<MultiPasswordSetting> dialog(QList<camInfo>{ tvtRecord() });
        dialog.findChild<QLineEdit *>("uLogin")->setText(QStringLiteral("admin"));
        dialog.findChild<QLineEdit *>("uPassword")->setText(QStringLiteral("Old~pass!9"));
        dialog.findChild<QLineEdit *>("uNewPassword")->setText(QStringLiteral("New$Pass_1."));
        dialog.findChild<QLineEdit *>("uConfirmPassword")->setText(QStringLiteral("New$Pass_1."));
        MessageBoxWatcher watcher;
        dialog.findChild<QPushButton *>("uBtnChange")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(watcher.count(), 0);
        QCOMPARE(cellAt(dialog, 3).text, Unavailable);
        checkToolTip(cellAt(dialog, 3).toolTip);
    }

    // The TVT setup dialog's reboot: no login was tried, so no account can
    // have been refused.
    void setupDialogReboot()
    {
        nicList = { QNetworkInterface::interfaceFromName(QStringLiteral("lo")) };
        selectedNicIndex = 0;
        camInfo device = tvtRecord();
        MessageBoxWatcher watcher;
        tvtNetworkSetup dialog;
        dialog.fillData(&device);
        dialog.show();
        dialog.findChild<QLineEdit *>("Username_TVT")->setText(QStringLiteral("admin"));
        dialog.findChild<QLineEdit *>("Password_TVT")->setText(QStringLiteral("pw"));
        dialog.findChild<QPushButton *>("reboot_TVT")->click();
        QCOMPARE(watcher.texts(), QStringList{ Unavailable });
        QVERIFY(dialog.isVisible());
        nicList.clear();
    }
};

QTEST_MAIN(TestTvtSdkMissing)
#include "tst_tvt_sdk_missing.moc"
