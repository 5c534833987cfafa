/*
 * Trims accounts and checks new passwords against the character rule, whose two lists of special
 * characters serve both the check and the text shown to the user.
 */
#include "base/AccountCheck.h"

#include <QCoreApplication>

namespace AccountCheck {

QString missingAccountText()
{
    return QStringLiteral("Fill in the camera account.");
}

Account trimmed(const QString &user, const QString &password)
{
    return { user.trimmed(), password.trimmed() };
}

QString acceptablePasswordSpecials()
{
    return QStringLiteral("~`!$^()_-|{}[];.?/");
}

QString refusedPasswordSpecials()
{
    return QStringLiteral("@#%&*+=':,<>\"\\");
}

bool meetsPasswordRules(const QString &password)
{
    // The size counts UTF-16 units, so a character outside the basic plane counts as two.
    if (password.size() < kMinimumPasswordLength)
        return false;
    const QString acceptable = acceptablePasswordSpecials();
    const QString refused = refusedPasswordSpecials();
    bool upper = false;
    bool lower = false;
    bool digit = false;
    bool special = false;
    // "Abcdef1!" sets all four flags and passes; "Abcdefg1" has no special character and fails at
    // the end; "Abcdef1!@" fails at once on the refused @.
    for (const QChar c : password) {
        const ushort u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            upper = true;
        else if (u >= 'a' && u <= 'z')
            lower = true;
        else if (u >= '0' && u <= '9')
            digit = true;
        else if (acceptable.contains(c))
            special = true;
        else if (refused.contains(c))
            return false;
    }
    return upper && lower && digit && special;
}

QString passwordRuleText()
{
    // Splitting on an empty separator yields each character plus an empty piece at both ends;
    // SkipEmptyParts drops those two before the join.
    return QCoreApplication::translate("AccountCheck", "Minimum 8 characters.\n"
                                                       "Must contain upper case, lower case, number and special characters.\n"
                                                       "Acceptable special characters: ")
        + QString(acceptablePasswordSpecials()).split(QString(), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

} // namespace AccountCheck
