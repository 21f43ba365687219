#pragma once
// A virtual X server of a test's own: Xvfb on a display number it picks itself, so that tests
// running at once never share a screen, ended when the object goes. A machine without Xvfb gives
// an object that is not running; a test then skips.

#include <QProcess>
#include <QStringList>

#include <string>

namespace testsupport {

class XvfbServer {
public:
    // Starts Xvfb with one 640 x 480 true-colour screen and the extra arguments (such as
    // "-extension", "X-Resource" to leave an extension out) and waits until it takes clients.
    explicit XvfbServer(const QStringList& extra = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // True when Xvfb can be found on PATH.
    static bool installed();

    bool running() const { return !m_display.empty(); }
    // ":N", or empty when it is not running; error() says why.
    const std::string& display() const { return m_display; }
    const std::string& error() const { return m_error; }

private:
    QProcess m_process;
    std::string m_display;
    std::string m_error;
};

}  // namespace testsupport
