#pragma once

#include <QString>
#include <Qt>

#include <utility>

// The status codes of the bulk address table, kept in the Status cell's
// RoleStatus so that the timer and the answer handlers can read a row's state
// back. Login failures keep two codes with one text: 5 from an account that
// an exchange refused, 6 from a device record that reports a wrong password.
namespace BulkIp {

constexpr int RoleStatus = Qt::UserRole + 7;

enum Status {
    InProgress = 2,
    Completed = 3,
    Failed = 4,
    LoginFailed = 5,
    PasswordRejected = 6,
    CompletedReboot = 7,
    NoResponse = 10,
    NotSupported = 11,
    // Nothing was sent: a value the device's text protocol cannot carry
    // (an OMV name or account holding "&" or "=").
    TextNotSendable = 12,
};

// What a bulk sender made of its row, for the dialog to show.
struct RowOutcome
{
    enum Kind {
        Settled,     // status is the row's state
        Awaiting,    // sent: the device's answer, or the row's bound, decides
        Unchanged,   // a close cut the send short: the row keeps its state
    };
    Kind kind = Settled;
    int status = Failed;
    // Why the row failed, for its tool tip and the log; empty when the
    // status says it all.
    QString reason;

    static RowOutcome settled(int status, QString reason = QString())
    {
        return { Settled, status, std::move(reason) };
    }
    static RowOutcome awaiting() { return { Awaiting, InProgress, QString() }; }
    static RowOutcome unchanged() { return { Unchanged, InProgress, QString() }; }
};

} // namespace BulkIp
