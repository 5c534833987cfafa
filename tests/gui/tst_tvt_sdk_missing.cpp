#include "BulkDialogFixture.h"
#include "MessageBoxWatcher.h"

#include "base/ProcessState.h"
#include "bulk/CodecSetting.h"
#include "bulk/MultiPasswordSetting.h"
#include "bulk/TimeSetting.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// The TVT rows of the codec, date/time and password dialogs when the TVT
// network SDK cannot be used: the row names the library, never the account,
// its tooltip says why, and an apply still ends. The process's SDK is opened
// once, so the library is chosen before anything uses it:
// VEXTRA_TEST_TVT_SDK_FILE names a library that lacks the SDK's functions;
// without it, a file that does not exist.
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

    QTemporaryDir m_dir;
    QString m_libraryFile;
    bool m_incomplete = false;

    // What the tooltip must say for the library this run uses.
    void checkToolTip(const QString &toolTip) const
    {
        if (m_incomplete)
            QVERIFY2(toolTip.contains(QStringLiteral(" lacks NET_SDK_")), qPrintable(toolTip));
        else
            QVERIFY2(toolTip.startsWith(QStringLiteral("library not found (tried ") + m_libraryFile),
                     qPrintable(toolTip));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_libraryFile = qEnvironmentVariable("VEXTRA_TEST_TVT_SDK_FILE");
        m_incomplete = !m_libraryFile.isEmpty();
        if (!m_incomplete)
            m_libraryFile = m_dir.filePath(QStringLiteral("absent/libtvtnetsdk.so"));
        TvtSdkLibrary::setLibraryFileForTesting(m_libraryFile);
        QVERIFY(!TvtSdkLibrary::shared().isAvailable());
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
};

QTEST_MAIN(TestTvtSdkMissing)
#include "tst_tvt_sdk_missing.moc"
