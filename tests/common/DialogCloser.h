#pragma once

// Closes every modal dialog other than a message box shortly after it comes
// up (message boxes are MessageBoxWatcher's), so that a launcher's exec()
// returns; records the dialog's class and lets the test look at it first.

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class DialogCloser : public QObject
{
public:
    DialogCloser()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    QStringList dialogs;
    // Called with each dialog before it is closed.
    std::function<void(QDialog *)> onDialog;

private:
    void poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog == m_last || qobject_cast<QMessageBox *>(dialog))
            return;
        m_last = dialog;
        dialogs.append(QString::fromLatin1(dialog->metaObject()->className()));
        if (onDialog)
            onDialog(dialog);
        dialog->reject();
    }

    QTimer m_timer;
    QPointer<QDialog> m_last;
};
