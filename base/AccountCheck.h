#pragma once

#include <QString>

// The account rules: a command that needs the device account goes out only
// with a user name (an empty password is accepted), and a new password set
// on the cameras must follow the cameras' own password rule. Where a dialog
// trims the account, surrounding white space does not count, so a user name
// of blanks is as good as none.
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

// ---- the cameras' password rule -------------------------------------------
// At least kMinimumPasswordLength characters, with at least one of each: an
// upper-case letter A-Z, a lower-case letter a-z, a digit 0-9 and one of the
// acceptable special characters; and none of the refused ones. The two lists
// together cover every printable ASCII character that is neither a letter
// nor a digit. Anything else (a blank, a letter outside A-Z and a-z) is
// allowed and counts for no kind. The cameras compare code points, so
// nothing is folded or trimmed here.

constexpr int kMinimumPasswordLength = 8;

// The 18 acceptable special characters, in the order the rule lists them:
// ~ ` ! $ ^ ( ) _ - | { } [ ] ; . ? /
// The cameras that take the password in a URL's user-info part expect
// exactly these escaped (see net/PercentEncoding.h).
QString acceptablePasswordSpecials();

// The 14 characters no password may hold: @ # % & * + = ' : , < > " and the
// reverse solidus.
QString refusedPasswordSpecials();

bool meetsPasswordRules(const QString &password);

// The rule as the dialogs state it, on three lines.
QString passwordRuleText();

} // namespace AccountCheck
