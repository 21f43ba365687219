/*
 * Starts a private Xvfb and learns which display it chose before the constructor returns. After
 * finding the program on PATH it starts it with -displayfd, then reads standard output until the
 * first newline and parses that line as the display number, with one 20-second deadline shared by
 * every wait. Any failure leaves m_display empty and a reason in m_error; the destructor stops the
 * process if it still runs.
 */
#include "tests/support/xvfb_server.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace testsupport {

bool XvfbServer::installed()
{
    return !QStandardPaths::findExecutable("Xvfb").isEmpty();
}

XvfbServer::XvfbServer(const QStringList& extra)
{
    if (!installed()) {
        m_error = "Xvfb is not installed";
        return;
    }
    // -displayfd 1: Xvfb picks a free display and writes its number to standard output once
    // it takes connections.
    QStringList arguments{"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    arguments += extra;
    m_process.setProgram(QStandardPaths::findExecutable("Xvfb"));
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard error is discarded so only standard output, which carries the number, is read.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    QDeadlineTimer deadline(20000);
    if (!m_process.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        m_error = "Xvfb did not start: " + m_process.errorString().toStdString();
        return;
    }
    QByteArray said;
    while (!said.contains('\n')) {
        // Buffered bytes are taken before waiting again; once the deadline passes, remainingTime
        // is 0 and the wait gives up at once.
        if (m_process.bytesAvailable() == 0 &&
            !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            m_error = "Xvfb named no display: " + said.toStdString();
            return;
        }
        said += m_process.readAllStandardOutput();
    }
    bool ok = false;
    // Output "7\n" gives ":7"; anything after the first newline is ignored.
    const int number = said.left(said.indexOf('\n')).trimmed().toInt(&ok);
    if (!ok) {
        m_error = "Xvfb named no display: " + said.toStdString();
        return;
    }
    m_display = ":" + std::to_string(number);
}

XvfbServer::~XvfbServer()
{
    if (m_process.state() == QProcess::NotRunning) return;
    // terminate sends SIGTERM; kill follows only if the process is still there after ten seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

}  // namespace testsupport
