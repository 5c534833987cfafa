#include "net/HttpDialogue.h"

#include "base/AppSettings.h"
#include "net/DeviceNetworkManager.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace {

// One call of HttpDialogueRunner::run: the queue, the slots in use and the
// loop that waits for them.
class DialogueRun
{
public:
    DialogueRun(QNetworkAccessManager *manager, int maxConcurrent, int timeoutMs, const QList<HttpDialogue *> &dialogues)
        : m_manager(manager)
        , m_maxConcurrent(maxConcurrent)
        , m_timeoutMs(timeoutMs)
        , m_dialogues(dialogues)
    {
    }

    void exec()
    {
        startMore();
        // Replies never finish inside get()/post(), so nothing can have ended yet.
        if (m_active > 0)
            m_loop.exec();
    }

private:
    struct InFlight
    {
        bool timedOut = false;
        bool handled = false;
    };

    void startMore()
    {
        while (m_active < m_maxConcurrent && m_next < m_dialogues.size()) {
            HttpDialogue *dialogue = m_dialogues.at(m_next++);
            if (!dialogue)
                continue;
            ++m_active;
            if (!send(dialogue, dialogue->firstStep()))
                --m_active;
        }
    }

    // False when the step's URL is empty or invalid (DeviceUrl refused the
    // device's address or port): nothing is sent and the conversation ends.
    bool send(HttpDialogue *dialogue, const HttpStep &step)
    {
        if (step.request.url().isEmpty() || !step.request.url().isValid())
            return false;
        QNetworkReply *reply = step.method == HttpStep::Post ? m_manager->post(step.request, step.body)
                                                             : m_manager->get(step.request);
        auto state = std::make_shared<InFlight>();
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);

        QObject::connect(reply, &QNetworkReply::finished, &m_loop,
                         [this, dialogue, reply, timer, state] { onFinished(dialogue, reply, timer, state); });
        // An abort for an endless body emits finished(), which lands in onFinished.
        HttpExchange::limitBody(reply, HttpDialogueRunner::MaxBodyBytes);
        QObject::connect(timer, &QTimer::timeout, &m_loop, [this, dialogue, reply, timer, state] {
            if (state->handled)
                return;
            state->timedOut = true;
            qDebug() << "HTTP: no reply within" << m_timeoutMs << "ms from" << HttpExchange::loggableUrl(reply->url());
            reply->abort(); // emits finished(), which lands in onFinished
            onFinished(dialogue, reply, timer, state);
        });
        timer->start(m_timeoutMs);
        return true;
    }

    void onFinished(HttpDialogue *dialogue, QNetworkReply *reply, QTimer *timer, const std::shared_ptr<InFlight> &state)
    {
        if (state->handled)
            return;
        state->handled = true;
        timer->stop();
        QObject::disconnect(reply, nullptr, &m_loop, nullptr);

        const HttpResult result = HttpExchange::resultOf(reply, state->timedOut);
        HttpStep next;
        const bool more = dialogue->nextStep(reply, result, &next);
        // Still inside the reply's own signal: it may only go later.
        reply->deleteLater();
        if (more && send(dialogue, next))
            return;
        --m_active;
        startMore();
        if (m_active == 0)
            m_loop.quit();
    }

    QNetworkAccessManager *m_manager;
    int m_maxConcurrent;
    int m_timeoutMs;
    QList<HttpDialogue *> m_dialogues;
    int m_next = 0;
    int m_active = 0;
    QEventLoop m_loop;
};

} // namespace

HttpDialogueRunner::HttpDialogueRunner(QNetworkAccessManager *manager, int maxConcurrent, int timeoutMs)
    : m_manager(manager)
    , m_maxConcurrent(maxConcurrent > 0 ? maxConcurrent : DefaultConcurrency)
    , m_timeoutMs(timeoutMs > 0 ? timeoutMs : AppSettings::httpTimeoutMs())
{
}

void HttpDialogueRunner::run(const QList<HttpDialogue *> &dialogues)
{
    if (dialogues.isEmpty())
        return;
    if (m_manager) {
        DialogueRun(m_manager, m_maxConcurrent, m_timeoutMs, dialogues).exec();
        return;
    }
    DeviceNetworkManager manager;
    DialogueRun(&manager, m_maxConcurrent, m_timeoutMs, dialogues).exec();
}
