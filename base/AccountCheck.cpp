#include "base/AccountCheck.h"

namespace AccountCheck {

QString missingAccountText()
{
    return QStringLiteral("Fill in the camera account.");
}

Account trimmed(const QString &user, const QString &password)
{
    return { user.trimmed(), password.trimmed() };
}

} // namespace AccountCheck
