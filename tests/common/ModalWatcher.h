#pragma once

// Records and closes every modal window that comes up while it lives:
// message boxes (title, text, icon) and dialogs (their class name, plus
// whatever a test wants to look at through onDialog before it closes).

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class ModalWatcher : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool hasParent = false;
    };

    ModalWatcher()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    QList<Box> boxes;
    QStringList dialogs;
    // Called with each dialog that is not a message box before it is closed.
    std::function<void(QDialog *)> onDialog;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            m_last = box;
            boxes.append({ box->windowTitle(), box->text(), box->icon(), box->parentWidget() != nullptr });
            box->done(QMessageBox::Ok);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            m_last = dialog;
            dialogs.append(QString::fromLatin1(dialog->metaObject()->className()));
            if (onDialog)
                onDialog(dialog);
            dialog->reject();
        }
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
};
