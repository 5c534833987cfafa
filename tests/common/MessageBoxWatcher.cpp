/*
 * Polls the application's top-level widgets every 20 ms from the event loop, which keeps running
 * inside a modal exec(). A visible message box is recorded, shown to the inspector and closed
 * within the same tick. Other dialogs, once watching is on, are recorded at once but driven by a
 * queued call. Lists of guarded pointers ensure that a window still open at the next tick is not
 * processed twice.
 */
#include "MessageBoxWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QWidget>

MessageBoxWatcher::MessageBoxWatcher(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] { scan(); });
    m_timer.start();
}

MessageBoxWatcher::~MessageBoxWatcher() = default;

QStringList MessageBoxWatcher::texts() const
{
    QStringList out;
    for (const Seen &seen : m_seen)
        out << seen.text;
    return out;
}

QStringList MessageBoxWatcher::titledTexts(const QString &separator) const
{
    QStringList out;
    for (const Seen &seen : m_seen)
        out << seen.title + separator + seen.text;
    return out;
}

void MessageBoxWatcher::watchDialogs(const std::function<void(QDialog *)> &handler)
{
    m_watchDialogs = true;
    m_dialogHandler = handler;
}

void MessageBoxWatcher::scanDialogs()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        // QMessageBox derives from QDialog, so boxes are excluded here and left to scan().
        if (!dialog || qobject_cast<QMessageBox *>(widget) || !dialog->isVisible())
            continue;
        bool handled = false;
        // A QPointer becomes null when its dialog is destroyed, so a new dialog at a reused
        // address still counts as unseen.
        for (const QPointer<QDialog> &done : qAsConst(m_handledDialogs))
            handled = handled || done == dialog;
        if (handled)
            continue;
        m_handledDialogs.append(dialog);
        m_dialogs.append({ QString::fromLatin1(dialog->metaObject()->className()), dialog->windowFlags(),
                           dialog->parentWidget() != nullptr });
        QPointer<QDialog> guarded(dialog);
        // The dialog may be deleted before this call runs, hence the guard. The handler is looked
        // up only then, so one set in the meantime applies.
        QTimer::singleShot(0, this, [this, guarded] {
            if (!guarded)
                return;
            if (m_dialogHandler)
                m_dialogHandler(guarded);
            else
                guarded->reject();
        });
    }
}

void MessageBoxWatcher::scan()
{
    if (m_watchDialogs)
        scanDialogs();
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        bool handled = false;
        for (const QPointer<QMessageBox> &done : qAsConst(m_handled))
            handled = handled || done == box;
        if (handled)
            continue;
        // Marked before the inspector and the click, since either may run code that re-enters the
        // event loop.
        m_handled.append(box);

        Seen seen;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.textFormat = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.styleSheet = box->styleSheet();
        seen.hadParent = box->parentWidget() != nullptr;
        seen.parentName = box->parentWidget() ? box->parentWidget()->objectName() : QString();
        seen.modality = box->windowModality();
        seen.windowIconSet = !box->windowIcon().isNull();
        // Stored before the inspector runs, so last() already describes this box there.
        m_seen.append(seen);
        if (m_inspector)
            m_inspector(box);

        // The first button closes it as a click would; a box without one
        // is closed outright.
        const auto buttons = box->buttons();
        if (!buttons.isEmpty())
            buttons.first()->click();
        else
            box->done(0);
    }
}
