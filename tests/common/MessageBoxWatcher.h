#pragma once

// Widget tests drive dialogs that answer with modal message boxes. The
// watcher notices every message box shortly after it appears, records what
// it showed and closes it, so that a modal run returns and the test goes on.

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QDialog;

class MessageBoxWatcher : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        Qt::TextFormat textFormat = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QString styleSheet;
        bool hadParent = false;
        QString parentName;          // objectName() of the parent widget
        Qt::WindowModality modality = Qt::NonModal;
        bool windowIconSet = false;
    };

    explicit MessageBoxWatcher(QObject *parent = nullptr);
    ~MessageBoxWatcher() override;

    const QList<Seen> &seen() const { return m_seen; }
    int count() const { return m_seen.size(); }
    Seen last() const { return m_seen.isEmpty() ? Seen() : m_seen.last(); }
    void clear() { m_seen.clear(); }

    // Runs for each box before it is closed (for looking at its state).
    void setInspector(const std::function<void(QMessageBox *)> &inspector) { m_inspector = inspector; }

    // The texts of the boxes seen so far, in order.
    QStringList texts() const;
    // Each box seen so far as its title, the separator and its text, in order.
    QStringList titledTexts(const QString &separator = QStringLiteral(" | ")) const;

    // Also watches the other dialogs that appear (a launcher's modal
    // dialog): each is recorded and handed to the handler, which drives it
    // and ends it; without a handler it is rejected. The handler runs from
    // the event loop, not inside the watcher's own check, so that boxes the
    // dialog shows meanwhile are still closed.
    struct SeenDialog
    {
        QString className;
        Qt::WindowFlags flags;
        bool hadParent = false;
    };
    void watchDialogs(const std::function<void(QDialog *)> &handler = {});
    const QList<SeenDialog> &dialogs() const { return m_dialogs; }

private:
    void scan();
    void scanDialogs();

    QTimer m_timer;
    QList<Seen> m_seen;
    QList<QPointer<QMessageBox>> m_handled;
    std::function<void(QMessageBox *)> m_inspector;
    bool m_watchDialogs = false;
    std::function<void(QDialog *)> m_dialogHandler;
    QList<SeenDialog> m_dialogs;
    QList<QPointer<QDialog>> m_handledDialogs;
};
