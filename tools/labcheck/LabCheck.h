#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class QMainWindow;

// Drives one scan of the program as a user would and judges what the device
// table lists: waits for the main window, presses "Scan Devices", and when
// the scan is over compares every row's MAC and IP address, as the table
// shows them, with the expected list (one "MAC IP" a line, "#" starts a
// comment). It prints its verdict
// on standard error, "lab check: passed" or "lab check: FAILED" with what was
// wrong, and ends the program with 0 or 1. A program that never gets there
// is ended with status 2 after a deadline.
class LabCheck : public QObject
{
    Q_OBJECT

public:
    explicit LabCheck(const QString &expectedListPath);

private:
    void waitForWindow();
    void scan();
    void judge();
    void fail(const QString &why, int status = 1);
    static void say(const QString &line);
    static QString openDialogs();

    QSet<QString> m_expected;
    QString m_expectedPath;
    QMainWindow *m_window = nullptr;
    QTimer m_poll;
    QTimer m_deadline;
    int m_waitedMs = 0;
};
