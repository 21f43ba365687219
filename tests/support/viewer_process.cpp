/*
 * Runs the viewer program under QProcess and talks to it through its pipes. The constructor reads
 * the ready line from standard error, command() writes to standard input and waits for the
 * matching acknowledgement, and output() gathers standard output. Standard error text read beyond
 * what a wait needed is kept in m_errors, so that a later command() still finds its
 * acknowledgement there.
 */
#include "tests/support/viewer_process.h"

#include <signal.h>

#include <QDeadlineTimer>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace testsupport {

std::string viewerProgramPath()
{
    return BULWARK_VIEWER_PATH;
}

ViewerProcess::ViewerProcess(const QStringList& arguments, std::chrono::milliseconds deadline)
{
    m_process.setProgram(QString::fromStdString(viewerProgramPath()));
    m_process.setArguments(arguments);
    m_process.start();
    // One deadline covers both the start and the ready line, and remainingTime() gives each wait
    // what is left of it.
    QDeadlineTimer timer{deadline};
    if (!m_process.waitForStarted(static_cast<int>(timer.remainingTime()))) {
        m_error = "the viewer did not start: " + m_process.errorString().toStdString();
        return;
    }
    // It says "ready <handle>" on standard error once its window can be found.
    m_process.setReadChannel(QProcess::StandardError);
    QByteArray said;
    // A read can bring only part of the ready line, so reading goes on until a newline has
    // arrived.
    while (!said.contains('\n')) {
        if (m_process.bytesAvailable() == 0 &&
            !m_process.waitForReadyRead(static_cast<int>(timer.remainingTime()))) {
            m_error = "the viewer did not get ready; it said: " + said.toStdString();
            return;
        }
        said += m_process.readAll();
    }
    QByteArray first = said.left(said.indexOf('\n'));
    // Anything after the ready line, such as an early acknowledgement, is kept for command().
    m_errors = said.mid(said.indexOf('\n') + 1);
    bool ok = false;
    // For "ready 4096", mid(6) gives "4096". Any other first line leaves ok false and m_handle 0,
    // so ready() reports false.
    if (first.startsWith("ready "))
        m_handle = first.mid(6).toInt(&ok);
    if (!ok) {
        m_handle = 0;
        m_error = "the viewer did not get ready; it said: " + said.toStdString();
    }
    m_process.setReadChannel(QProcess::StandardOutput);
}

ViewerProcess::~ViewerProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A stopped child could not read "quit", so it is resumed first; if it hasn't finished after
    // ten seconds, it is killed.
    resume();
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool ViewerProcess::command(std::string_view line, std::chrono::milliseconds deadline)
{
    m_process.write(line.data(), static_cast<qint64>(line.size()));
    m_process.write("\n");
    QDeadlineTimer timer{deadline};
    m_process.waitForBytesWritten(static_cast<int>(timer.remainingTime()));
    QByteArray ack = "ok " + QByteArray(line.data(), static_cast<qsizetype>(line.size())) + "\n";
    m_process.setReadChannel(QProcess::StandardError);
    bool taken = false;
    // The acknowledgement may already sit in m_errors from an earlier read; on timeout the loop
    // ends with taken false.
    while (!(taken = m_errors.contains(ack))) {
        if (m_process.bytesAvailable() == 0 &&
            !m_process.waitForReadyRead(static_cast<int>(timer.remainingTime())))
            break;
        m_errors += m_process.readAll();
    }
    // Only the text up to and including the acknowledgement is dropped, and later lines stay for
    // the next command.
    m_errors.remove(0, taken ? m_errors.indexOf(ack) + ack.size() : 0);
    m_process.setReadChannel(QProcess::StandardOutput);
    return taken;
}

const std::string& ViewerProcess::output(size_t bytes, std::chrono::milliseconds deadline)
{
    QDeadlineTimer timer{deadline};
    for (;;) {
        QByteArray more = m_process.readAllStandardOutput();
        m_output.append(more.constData(), static_cast<size_t>(more.size()));
        // With bytes 0 the loop ends after the first read and returns what has already arrived.
        if (m_output.size() >= bytes || timer.hasExpired() ||
            !m_process.waitForReadyRead(static_cast<int>(timer.remainingTime())))
            break;
    }
    QByteArray rest = m_process.readAllStandardOutput();
    m_output.append(rest.constData(), static_cast<size_t>(rest.size()));
    return m_output;
}

void ViewerProcess::pause()
{
    if (m_process.state() == QProcess::NotRunning || m_paused)
        return;
    const auto pid = static_cast<pid_t>(m_process.processId());
    m_paused = ::kill(pid, SIGSTOP) == 0;
    // The signal takes effect a moment later; the state in /proc says when it has.
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    QDeadlineTimer timer{std::chrono::seconds{10}};
    while (m_paused && !timer.hasExpired()) {
        std::ifstream stat(statPath);
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        // In /proc/<pid>/stat the state letter follows the ") " that closes the command name.
        // rfind copes with a name that itself contains ')', and 'T' means stopped.
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T')
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
}

void ViewerProcess::resume()
{
    if (m_paused)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
    m_paused = false;
}

void ViewerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
}

}  // namespace testsupport
