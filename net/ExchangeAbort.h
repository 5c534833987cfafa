#pragma once

class QNetworkReply;

// The synchronous HTTP exchanges (net/HttpExchange) wait in a local event
// loop, so the window that started one can be closed while its request is in
// flight. Without this the request would run to its end and the run would
// carry on behind the closed window: a Digest retry going out with the
// account, a write after its read, a result box after the window has gone.
//
// A dialog keeps one ExchangeAbort and calls abort() first thing when it is
// closed during a run: every exchange it is waiting on ends at once as
// aborted (OperationCanceledError, no body), and every exchange that starts
// later is aborted as soon as it is sent, until reset(). The dialog resets it
// once the run that was cut short has unwound: an abort left standing would
// end exchanges that are not the run's (a scan the closing dialog asks for,
// say). Exchanges that were already waiting when the ExchangeAbort was made
// lie below the dialog on the stack (the page's own): they are not the
// dialog's and are left alone.
//
// Everything runs on the GUI thread.
class ExchangeAbort
{
public:
    ExchangeAbort();
    ~ExchangeAbort();
    ExchangeAbort(const ExchangeAbort &) = delete;
    ExchangeAbort &operator=(const ExchangeAbort &) = delete;

    void abort();
    bool aborted() const { return m_aborted; }
    // Exchanges go out again.
    void reset() { m_aborted = false; }

    // Held by HttpExchange while it waits for a reply: the reply counts as
    // in flight, and is aborted at once when an abort covers it already.
    class Waiting
    {
    public:
        explicit Waiting(QNetworkReply *reply);
        ~Waiting();
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;
    };

private:
    // How many exchanges were waiting when this was made.
    int m_floor = 0;
    bool m_aborted = false;
};
