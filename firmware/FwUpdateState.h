#pragma once

#include <QString>
#include <Qt>

// The row states of the firmware table and how a status cell shows them.
namespace FwUpdateState {
enum State : int {
    Idle = 0,
    InProgress = 2,
    Completed = 3,
    Failed = 4,
    FailedLogin = 5,
    BadPassword = 6,
    Rebooting = 7,
    KernelUpdating = 9,
    Waiting = 12,
    RebootCountdown = 13,
    FileMismatch = 14,
    FileException = 15,
    Timeout = 16,
    Uploading = 17,
    // The TVT network SDK is missing or incomplete: the device was never
    // asked, so no account was refused.
    SdkUnavailable = 18,
};
} // namespace FwUpdateState

// True for the states a row ends in: nothing more is awaited from its
// device in this run (a QZ or OMV camera shown "Rebooting..." has taken its
// image; the reboot request's answer is never read).
bool fwStateIsFinal(int state);

// Roles of the firmware table's status cell beyond the shared ones.
enum FwTableRole {
    RoleUpdateState = Qt::UserRole + 10, // FwUpdateState
    RolePercent = Qt::UserRole + 11,     // simulated or reported progress
    RoleStageSeconds = Qt::UserRole + 12, // seconds spent in the current stage
    // What the clients follow per device (last progress, countdown, upload
    // done, last answer, SDK login) stays with the client that follows it.
};

// Text and colours of one state. known is false for a code outside the
// table, which paints nothing.
struct FwStatusLook
{
    bool known = false;
    QString text;
    Qt::GlobalColor background = Qt::white;
    Qt::GlobalColor foreground = Qt::black;
};

// percent is shown by InProgress, stageSeconds by RebootCountdown.
FwStatusLook fwStatusLook(int state, int stageSeconds, int percent);
