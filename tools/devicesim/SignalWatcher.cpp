/*
 * Carries SIGTERM and SIGINT from the signal handler to the Qt event loop through a pipe. The
 * handler writes the signal number, a socket notifier sees the pipe become readable, and drain()
 * emits the Qt signal in normal context. The pipe is static because a plain signal handler has no
 * object to work with.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int SignalWatcher::s_pipe[2] = {-1, -1};

SignalWatcher::SignalWatcher(QObject *parent)
    : QObject(parent)
{
}

bool SignalWatcher::install(QString *error)
{
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and drain()'s loop ends
    // once the pipe is empty.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = QStringLiteral("cannot create the signal pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The pipe and its notifier exist before the handlers are installed, so a signal arriving
    // right afterwards is not lost.
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::drain);
    struct sigaction action {};
    action.sa_handler = &SignalWatcher::handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

void SignalWatcher::handler(int signalNumber)
{
    // Only async-signal-safe work here: one byte into the pipe.
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(s_pipe[1], &byte, 1);
    (void)written;
}

void SignalWatcher::drain()
{
    unsigned char byte = 0;
    int last = 0;
    // Signals that piled up are merged into one emission carrying the last number.
    while (::read(s_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last)
        emit terminationRequested(last);
}
