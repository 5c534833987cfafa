#include "MessageBoxWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

MessageBoxWatcher::MessageBoxWatcher(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] { scan(); });
    m_timer.start();
}

MessageBoxWatcher::~MessageBoxWatcher() = default;

void MessageBoxWatcher::scan()
{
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
        m_handled.append(box);

        Seen seen;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.styleSheet = box->styleSheet();
        seen.hadParent = box->parentWidget() != nullptr;
        seen.parentName = box->parentWidget() ? box->parentWidget()->objectName() : QString();
        seen.modality = box->windowModality();
        seen.windowIconSet = !box->windowIcon().isNull();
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
