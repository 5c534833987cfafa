/*
 * Gives the dialogs a common look and builds their message boxes. showImproperSettings and
 * checkAccount fill in a Box and hand it to showModal, which blocks until the user closes it, so
 * checkAccount moves the focus only afterwards.
 */
#include "devicelist/DialogConventions.h"

#include "base/AccountCheck.h"
#include "base/ImproperSettings.h"

#include <QIcon>
#include <QLineEdit>
#include <QWidget>

namespace DialogConventions {

QString centredParagraphStyle()
{
    return QStringLiteral("p {text-align: center;}");
}

QIcon windowIcon()
{
    return QIcon(QStringLiteral(":img/qz-window-logo.png"));
}

void stripTitleBarButtons(QWidget *dialog)
{
    // Qt hides a visible widget when its window flags change, so this belongs before the dialog is
    // shown.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowMinimizeButtonHint & ~Qt::WindowMaximizeButtonHint
                           & ~Qt::WindowContextHelpButtonHint);
}

void showModal(QWidget *parent, const Box &box)
{
    QMessageBox message(parent);
    message.setIcon(box.icon);
    if (!box.title.isEmpty())
        message.setWindowTitle(box.title);
    if (box.centred)
        message.setStyleSheet(centredParagraphStyle());
    if (!box.windowIcon.isEmpty())
        message.setWindowIcon(QIcon(box.windowIcon));
    // Set before the text, so that the text is not first taken in under the message box's own
    // default format.
    message.setTextFormat(box.format);
    message.setText(box.text);
    message.setStandardButtons(QMessageBox::Ok);
    message.exec();
}

void showImproperSettings(const ImproperSettings &failed)
{
    showModal(nullptr, { QMessageBox::Warning, QString(), failed.warningText(), true, QString(), Qt::RichText });
}

bool checkAccount(QLineEdit *user, QLineEdit *password, bool trim)
{
    AccountCheck::Account account{ user->text(), password->text() };
    if (trim) {
        account = AccountCheck::trimmed(account.user, account.password);
        // Written back so that a caller reading the fields afterwards gets the same texts that
        // were checked.
        user->setText(account.user);
        password->setText(account.password);
    }
    // Only the user name is required; an empty password passes.
    if (account.hasUser())
        return true;
    showModal(nullptr, { QMessageBox::Information, QString(), AccountCheck::missingAccountText(), true, QString() });
    user->setFocus();
    return false;
}

} // namespace DialogConventions
