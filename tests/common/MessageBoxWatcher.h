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

class MessageBoxWatcher : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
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

private:
    void scan();

    QTimer m_timer;
    QList<Seen> m_seen;
    QList<QPointer<QMessageBox>> m_handled;
    std::function<void(QMessageBox *)> m_inspector;
};
