#pragma once

#include <QString>

// The account rule of the setup dialogs: a command that needs the device
// account goes out only with a user name; an empty password is accepted.
// Where a dialog trims the account, surrounding white space does not count,
// so a user name of blanks is as good as none.
namespace AccountCheck {

// What the dialogs tell the user when the user name is missing.
QString missingAccountText();

struct Account
{
    QString user;
    QString password;

    bool hasUser() const { return !user.isEmpty(); }
};

Account trimmed(const QString &user, const QString &password);

} // namespace AccountCheck
