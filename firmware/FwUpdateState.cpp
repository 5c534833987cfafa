/*
 * Turns a row's numeric state into the text and colours of its status cell, and tells which states
 * end a row. Both functions depend on their arguments alone, apart from the installed translations
 * and the SDK's own text. The dialog paints from the first and uses the second to decide when a
 * run may end.
 */
#include "firmware/FwUpdateState.h"

#include "platform/vendor/TvtSdkLibrary.h"

#include <QCoreApplication>

namespace {

QString dialogText(const char *text)
{
    return QCoreApplication::translate("FwUpgradeDialog", text);
}

// Sets no colours, so the struct's black on white replaces the red or green of an earlier state.
FwStatusLook plain(const QString &text)
{
    FwStatusLook look;
    look.known = true;
    look.text = text;
    return look;
}

FwStatusLook alarm(const QString &text)
{
    FwStatusLook look;
    look.known = true;
    look.text = text;
    look.background = Qt::red;
    look.foreground = Qt::white;
    return look;
}

} // namespace

FwStatusLook fwStatusLook(int state, int stageSeconds, int percent)
{
    using namespace FwUpdateState;
    switch (state) {
    case Idle:
        // Known with empty text, so a new run wipes the cell's previous result.
        return plain(QString());
    case InProgress:
        // A percent of 40 gives "Update in progress: 40% complete".
        return plain(dialogText("Update in progress: ") + QString::number(percent) + dialogText("% complete"));
    case Completed: {
        FwStatusLook look = plain(dialogText("Completed"));
        look.background = Qt::green;
        return look;
    }
    case Failed:
        return alarm(dialogText("Failed"));
    case FailedLogin:
        return alarm(dialogText("Failed login"));
    case BadPassword:
        return alarm(dialogText("Bad password"));
    case Rebooting:
        return plain(dialogText("Rebooting..."));
    case KernelUpdating:
        return plain(dialogText("Update in progress: Kernel Updating..."));
    case Waiting:
        return plain(dialogText("Waiting..."));
    case RebootCountdown:
        return plain(QStringLiteral("System will reboot within few seconds.(%1 sec.)").arg(stageSeconds));
    case FileMismatch:
        return alarm(dialogText("File mismatch detected"));
    case FileException:
        return alarm(dialogText("File exception occurred"));
    case Timeout:
        return alarm(dialogText("Timeout"));
    case Uploading:
        return plain(dialogText("Upload file..."));
    case SdkUnavailable:
        return alarm(TvtSdkLibrary::unavailableText());
    default:
        // known stays false, so the dialog keeps the cell's present text and colours.
        return FwStatusLook();
    }
}

bool fwStateIsFinal(int state)
{
    switch (state) {
    case FwUpdateState::Completed:
    case FwUpdateState::Failed:
    case FwUpdateState::FailedLogin:
    case FwUpdateState::BadPassword:
    case FwUpdateState::Rebooting:
    case FwUpdateState::FileMismatch:
    case FwUpdateState::FileException:
    case FwUpdateState::Timeout:
    case FwUpdateState::SdkUnavailable:
        return true;
    // RebootCountdown lands here too: its row still awaits Completed, and one such row keeps the
    // run open.
    default:
        return false;
    }
}
