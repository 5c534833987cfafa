#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The ways every dialog above the page talks to the user, kept in one place
// so that the launchers and dialogs look alike.
namespace DialogConventions {

// Style sheet of the boxes that centre their paragraphs.
QString centredParagraphStyle();

// The window flags a launcher gives its dialog: the dialog's own, less the
// minimise, maximise and context-help buttons.
void stripTitleBarButtons(QWidget *dialog);

struct Box
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    bool centred = true;        // the centred-paragraph style sheet
    QString windowIcon;         // resource path; empty for none
};

// Runs the box modally with an OK button; parent may be null.
void showModal(QWidget *parent, const Box &box);

} // namespace DialogConventions
