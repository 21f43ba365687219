#include "platform/debug/proctap.h"

#include "platform/debug/trace_session.h"
#include "platform/kernel/textcut.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace win {

ProcTap::ProcTap(QObject* parent) : QObject(parent) {}

ProcTap::~ProcTap()
{
    Stop();
}

std::optional<DebugError> ProcTap::Run()
{
    Stop();
    unsigned generation = ++m_generation;
    QPointer<ProcTap> self{this};
    auto events = [self, generation](DebugEvent event) {
        // The tracer thread only queues; the control's own thread delivers.
        QMetaObject::invokeMethod(
            self, [self, generation, event] { if (self) self->deliver(generation, event); },
            Qt::QueuedConnection);
    };
    auto ended = [self, generation] {
        QMetaObject::invokeMethod(
            self, [self, generation] { if (self) self->deliverEnd(generation); },
            Qt::QueuedConnection);
    };
    auto started = TraceSession::start({ProgramPath, Arguments}, events, ended);
    if (auto* error = std::get_if<DebugError>(&started))
        return *error;
    m_session = std::move(std::get<std::unique_ptr<TraceSession>>(started));
    m_programId = m_session->pid();
    m_running = true;
    return std::nullopt;
}

void ProcTap::Stop()
{
    ++m_generation;
    m_running = false;
    if (m_session) {
        m_session->stop();
        m_session.reset();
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

void ProcTap::deliver(unsigned generation, const DebugEvent& event)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (generation != m_generation || !Enabled)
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

void ProcTap::deliverEnd(unsigned generation)
{
    if (generation != m_generation)
        return;
    m_running = false;
    emit RunEnded();
}

}  // namespace win
