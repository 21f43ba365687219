#pragma once
// The debug-event control (ProcTap1 on the tracer's and the fault monitor's main windows): runs
// a program under trace and reports its module loads and unloads, its processes' starts and
// ends, and its unhandled exceptions as signals on the thread the control lives on (the user
// interface thread), one at a time, in the order they happened.
//
// A module handle is the low 32 bits of the module's load base; a task handle is the process id.
// moduleFileName and processFileName turn the handle of the event being delivered into its path.

#include "platform/debug/debug_calls.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win {

class TraceSession;
struct DebugEvent;

class ProcTap : public QObject {
    Q_OBJECT
public:
    explicit ProcTap(QObject* parent = nullptr);
    // Stops a run still going, as Stop does.
    ~ProcTap() override;

    // An enabled control delivers events; a disabled one drops them.
    bool Enabled = true;
    // The program Run starts (a full path).
    std::string ProgramPath;
    // The arguments the program gets after its own name (none for the tools).
    std::vector<std::string> Arguments;

    // Starts ProgramPath under trace (stopping any earlier run first); the reason when it cannot
    // be started, in which case no event follows.
    std::optional<DebugError> Run();
    // Lets the traced program run on untraced; no event of the run follows. Harmless when
    // nothing runs.
    void Stop();

    // True from a successful Run until every traced process has ended or Stop.
    bool isRunning() const;
    // The id of the program Run started; 0 before any run.
    pid_t programId() const;

    // The full path of the module a module event names, cut to bufferSize - 1 bytes; "" for a
    // handle no event named, or a module without a file.
    std::string moduleFileName(std::uint32_t module, std::size_t bufferSize = 256) const;
    // The full path of the program file of the process a process event names, cut alike.
    std::string processFileName(std::uint32_t task, std::size_t bufferSize = 256) const;

signals:
    void LoadModule(int reserved, quint32 module, const QString& path);
    void UnloadModule(int reserved, quint32 module, const QString& path);
    void EndProcess(quint32 task, const QString& path);
    void StartProcess(quint32 task, const QString& path);
    void UnhandledException(int reserved, quint32 code, const QString& module);
    // The run is over: every traced process ended (not sent after Stop).
    void RunEnded();

private:
    struct Mailbox;
    void askNext(const std::shared_ptr<Mailbox>& mailbox);
    void deliverNext();
    void deliver(const DebugEvent& event);

    std::unique_ptr<TraceSession> m_session;
    // Events from the tracer thread wait here for the control's thread.
    std::shared_ptr<Mailbox> m_mailbox;
    bool m_running = false;
    pid_t m_programId = 0;
    // The path each handle stood for when its latest event was delivered.
    std::map<std::uint32_t, std::string> m_modulePaths;
    std::map<std::uint32_t, std::string> m_taskPaths;
};

}  // namespace win
