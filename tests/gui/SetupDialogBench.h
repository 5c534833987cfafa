#pragma once

// What the tests of the single-device setup dialogs stand on: the test's own
// settings, loopback as the selected interface, a recording wire in place of
// the network (the UDP command wire, or the TVT family's; a dialog that
// speaks only HTTP never uses it) and a stand-in browser for the web pages
// the dialogs open. start() in initTestCase,
// reset() in init, stop() in cleanupTestCase.

#include "DialogFields.h"
#include "MessageBoxWatcher.h"
#include "RecordingWire.h"
#include "TestSettings.h"
#include "TvtFamilyTestWire.h"
#include "UrlCatcher.h"

#include "base/ProcessState.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

// What one button of a setup dialog did: whether the dialog stayed open
// and usable, and the message boxes it showed.
struct SetupRun
{
    bool open = false;
    bool enabled = false;
    QList<MessageBoxWatcher::Seen> boxes;

    QStringList texts() const
    {
        QStringList out;
        for (const MessageBoxWatcher::Seen &box : boxes)
            out << box.text;
        return out;
    }
    // Each box as its title, the separator and its text.
    QStringList titledTexts(const QString &separator) const
    {
        QStringList out;
        for (const MessageBoxWatcher::Seen &box : boxes)
            out << box.title + separator + box.text;
        return out;
    }
};

// The machine as the UDP dialogs see it on a recording wire: loopback, an
// IPv6 address, and two IPv4 addresses that each command goes out from.
inline QList<QHostAddress> machineWithTwoAddresses()
{
    return { QHostAddress("127.0.0.1"), QHostAddress("10.81.0.5"), QHostAddress("::1"), QHostAddress("192.168.7.2") };
}

// The answers a UDP command wire hands out at its next take; the TVT
// family's wire is told its device's answers by the test itself.
inline void giveAnswers(WireLog &wire, const QList<QByteArray> &answers)
{
    wire.answers = answers;
}
inline void giveAnswers(TvtWireLog &, const QList<QByteArray> &) {}

template<typename Wire>
class SetupDialogBenchOn
{
public:
    using Edit = std::function<void(QWidget &)>;
    using WireRecord = typename decltype(Wire::install())::element_type;

    void start(const QString &testName, const QString &settingsFolder)
    {
        testsupport::useTestSettings(testName, settingsFolder);
        Q_INIT_RESOURCE(images);
        nicList = { QNetworkInterface::interfaceFromName(QStringLiteral("lo")) };
        selectedNicIndex = 0;
        wire = Wire::install();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    }

    void stop()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        Wire::uninstall();
        nicList.clear();
    }

    // Nothing recorded, nothing opened, no inspector, and the page's account
    // admin / 1234.
    void reset()
    {
        wire->clear();
        browser.urls.clear();
        inspector = nullptr;
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("1234");
    }

    // Clicks one button of a fresh dialog, which fill has given its device,
    // once it shows and edit has played the user; a UDP wire hands out
    // answers at its next take.
    template<typename Dialog>
    SetupRun run(const std::function<void(Dialog &)> &fill, const char *button, const Edit &edit = nullptr,
                 const QList<QByteArray> &answers = {})
    {
        MessageBoxWatcher boxes;
        if (inspector)
            boxes.setInspector(inspector);
        Dialog dialog;
        fill(dialog);
        dialog.show();
        if (edit)
            edit(dialog);
        giveAnswers(*wire, answers);
        field<QPushButton>(dialog, button)->click();
        return { dialog.isVisible(), dialog.isEnabled(), boxes.seen() };
    }

    std::shared_ptr<WireRecord> wire;
    UrlCatcher browser;
    // Looks at each box of a run before the watcher closes it (a test picks
    // a question's answer here).
    std::function<void(QMessageBox *)> inspector;
};

using SetupDialogBench = SetupDialogBenchOn<RecordingWire>;
using TvtSetupDialogBench = SetupDialogBenchOn<RecordingTvtWire>;
