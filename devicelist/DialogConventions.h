#pragma once

#include <QMessageBox>
#include <QString>

class ImproperSettings;
class QIcon;
class QLineEdit;
class QWidget;

// The ways every dialog above the page talks to the user, kept in one place
// so that the launchers and dialogs look alike: the window icon and flags,
// the form of their message boxes, and the widget side of the settings and
// account checks (the rules themselves are in base/ImproperSettings.h and
// base/AccountCheck.h).
namespace DialogConventions {

// Style sheet of the boxes that centre their paragraphs.
QString centredParagraphStyle();

// The maker's window logo, which the setup dialogs carry as their icon.
QIcon windowIcon();

// The window flags a launcher gives its dialog: the dialog's own, less the
// minimise, maximise and context-help buttons, so that the title bar keeps
// the system menu and the close button only.
void stripTitleBarButtons(QWidget *dialog);

struct Box
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    bool centred = true;        // the centred-paragraph style sheet
    QString windowIcon;         // resource path; empty for none
    // Plain unless the program wrote the text as HTML itself, with every
    // device or user text in it escaped (base/PlainText.h): a box left to
    // guess would take a device text that looks like HTML for markup.
    Qt::TextFormat format = Qt::PlainText;
};

// Runs the box modally with an OK button; parent may be null.
void showModal(QWidget *parent, const Box &box);

// The improper-settings warning (warning icon, no parent) listing the failed
// fields.
void showImproperSettings(const ImproperSettings &failed);

// The account check before a command that needs the device account: with
// trim, both fields are trimmed and the trimmed texts written back. An empty
// user name shows "Fill in the camera account." (information icon), makes
// the user-name field the active input field and returns false.
bool checkAccount(QLineEdit *user, QLineEdit *password, bool trim);

} // namespace DialogConventions
