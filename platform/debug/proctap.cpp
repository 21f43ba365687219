#include "platform/debug/proctap.h"

#include "platform/debug/trace_session.h"
#include "platform/kernel/textcut.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <deque>
#include <mutex>

namespace win {

// The tracer thread drops events here and asks the control's thread to deliver only when no
// delivery is already asked for, so a storm of events costs one wake-up per batch, not one per
// event. The control's thread takes one event per delivery and asks again while more wait: a
// handler that opens a modal box still gets the next events in order, inside the box's loop.
// How long a busy mailbox waits before it is looked at again, in milliseconds.
constexpr int pollInterval = 5;

struct ProcTap::Mailbox {
    std::mutex mutex;
    std::deque<DebugEvent> events;
    bool ended = false;
    bool deliveryAsked = false;
    bool closed = false;  // the run was stopped: nothing more is taken or delivered
};

ProcTap::ProcTap(QObject* parent) : QObject(parent) {}

ProcTap::~ProcTap()
{
    Stop();
}

void ProcTap::askNext(const std::shared_ptr<Mailbox>& mailbox, bool now)
{
    // Called with the mailbox locked, from either thread.
    if ((mailbox->deliveryAsked && !now) || mailbox->closed)
        return;
    mailbox->deliveryAsked = true;
    QPointer<ProcTap> self{this};
    std::weak_ptr<Mailbox> weak = mailbox;
    QMetaObject::invokeMethod(
        this, [self, weak] {
            auto box = weak.lock();
            if (self && box && self->m_mailbox == box)
                self->deliverNext();
        },
        Qt::QueuedConnection);
}

std::optional<DebugError> ProcTap::Run()
{
    Stop();
    auto mailbox = std::make_shared<Mailbox>();
    auto events = [this, mailbox](DebugEvent event) {
        std::lock_guard lock{mailbox->mutex};
        if (mailbox->closed)
            return;
        mailbox->events.push_back(std::move(event));
        askNext(mailbox);
    };
    auto ended = [this, mailbox] {
        std::lock_guard lock{mailbox->mutex};
        // A stopped run's tracer may end after the control is gone: it touches nothing then.
        if (mailbox->closed)
            return;
        mailbox->ended = true;
        // The end is told at once, not at the next look of a busy mailbox.
        askNext(mailbox, true);
    };
    m_mailbox = mailbox;
    auto started = TraceSession::start({ProgramPath, Arguments}, events, ended);
    if (auto* error = std::get_if<DebugError>(&started)) {
        Stop();
        return *error;
    }
    m_session = std::move(std::get<std::unique_ptr<TraceSession>>(started));
    m_programId = m_session->pid();
    m_running = true;
    return std::nullopt;
}

void ProcTap::Stop()
{
    m_running = false;
    if (m_mailbox) {
        std::lock_guard lock{m_mailbox->mutex};
        m_mailbox->closed = true;
        m_mailbox->events.clear();
    }
    // The tracer thread may still be dropping events in: the mailbox goes only once it is done.
    if (m_session) {
        m_session->stop();
        m_session.reset();
    }
    m_mailbox.reset();
}

void ProcTap::deliverNext()
{
    Q_ASSERT(QThread::currentThread() == thread());
    std::shared_ptr<Mailbox> mailbox = m_mailbox;
    {
        std::lock_guard lock{mailbox->mutex};
        mailbox->deliveryAsked = false;
    }
    // Delivers what waits, one event at a time. While events remain a delivery stays asked for,
    // so a handler's modal loop takes up the stream where this one was interrupted.
    bool delivered = false;
    while (m_mailbox == mailbox) {
        std::optional<DebugEvent> event;
        bool endNow = false;
        {
            std::lock_guard lock{mailbox->mutex};
            if (!mailbox->events.empty()) {
                event = std::move(mailbox->events.front());
                mailbox->events.pop_front();
            } else if (mailbox->ended) {
                mailbox->ended = false;
                endNow = true;
            } else {
                if (delivered && !mailbox->deliveryAsked) {
                    // Events are coming fast: look again shortly instead of having the tracer
                    // thread wake this one for each, which would take turns from the traced
                    // program on a busy machine. A quiet mailbox goes back to being woken.
                    mailbox->deliveryAsked = true;
                    QPointer<ProcTap> self{this};
                    std::weak_ptr<Mailbox> weak = mailbox;
                    QTimer::singleShot(pollInterval, this, [self, weak] {
                        auto box = weak.lock();
                        if (self && box && self->m_mailbox == box)
                            self->deliverNext();
                    });
                }
                return;
            }
            if (!mailbox->events.empty() || mailbox->ended)
                askNext(mailbox);
        }
        delivered = true;
        if (event)
            deliver(*event);
        if (endNow) {
            m_running = false;
            emit RunEnded();
            return;
        }
    }
}

bool ProcTap::isRunning() const
{
    return m_running;
}

pid_t ProcTap::programId() const
{
    return m_programId;
}

std::string ProcTap::moduleFileName(std::uint32_t module, std::size_t bufferSize) const
{
    auto found = m_modulePaths.find(module);
    return found == m_modulePaths.end() ? std::string{} : cutToBuffer(found->second, bufferSize);
}

std::string ProcTap::processFileName(std::uint32_t task, std::size_t bufferSize) const
{
    auto found = m_taskPaths.find(task);
    return found == m_taskPaths.end() ? std::string{} : cutToBuffer(found->second, bufferSize);
}

void ProcTap::deliver(const DebugEvent& event)
{
    if (!Enabled)
        return;
    QString path = QString::fromStdString(event.path);
    switch (event.kind) {
    case DebugEvent::Kind::LoadModule:
        m_modulePaths[event.handle] = event.path;
        emit LoadModule(0, event.handle, path);
        break;
    case DebugEvent::Kind::UnloadModule:
        m_modulePaths[event.handle] = event.path;
        emit UnloadModule(0, event.handle, path);
        break;
    case DebugEvent::Kind::StartProcess:
        m_taskPaths[event.handle] = event.path;
        emit StartProcess(event.handle, path);
        break;
    case DebugEvent::Kind::EndProcess:
        m_taskPaths[event.handle] = event.path;
        emit EndProcess(event.handle, path);
        break;
    case DebugEvent::Kind::UnhandledException:
        emit UnhandledException(0, event.code, path);
        break;
    }
}

}  // namespace win
