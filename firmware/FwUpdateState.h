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
};
} // namespace FwUpdateState

// Roles of the firmware table's status cell beyond the shared ones.
enum FwTableRole {
    RoleUpdateState = Qt::UserRole + 10, // FwUpdateState
    RolePercent = Qt::UserRole + 11,     // simulated or reported progress
    RoleStageSeconds = Qt::UserRole + 12, // seconds spent in the current stage
    // The uploads that report their own progress:
    RoleRemainSeconds = Qt::UserRole + 7,  // TVT: seconds left of the reboot countdown
    RoleLastProgress = Qt::UserRole + 8,   // TVT: last percent seen, -1 at the start
    RoleUploadDone = Qt::UserRole + 13,    // RN: the camera has reported the upload done
    RoleLastActivity = Qt::UserRole + 15,  // RN: QDateTime of the last upload answer
    RoleSdkLoginId = Qt::UserRole + 31,    // TVT: the SDK login of the device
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
