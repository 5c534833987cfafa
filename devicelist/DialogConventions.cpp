#include "devicelist/DialogConventions.h"

#include <QIcon>
#include <QWidget>

namespace DialogConventions {

QString centredParagraphStyle()
{
    return QStringLiteral("p {text-align: center;}");
}

void stripTitleBarButtons(QWidget *dialog)
{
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
    message.setText(box.text);
    message.setStandardButtons(QMessageBox::Ok);
    message.exec();
}

} // namespace DialogConventions
