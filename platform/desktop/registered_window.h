#pragma once
// The receiving side of a top-level window that other processes find. The window is registered
// in the user's window registry (registry.h) under a new handle with its title, and answers the
// messages sent to it from the Qt event loop of the thread that made it, nested loops included:
// a program held inside a message handler or a modal loop goes on answering.
//
// A message sent from that same thread (SendMessage in this process) reaches the handler
// directly, without the socket.

#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"

class QSocketNotifier;
class QTimer;

namespace win {

class RegisteredWindow : public QObject {
    Q_OBJECT

public:
    // Gives the reply to one message. The text of msg.lParam lives only during the call.
    using Handler = std::function<int32_t(const Message& msg)>;

    // Registers a window with this title; throws DesktopError when the registry can't be used.
    RegisteredWindow(std::string title, Handler handler, QObject* parent = nullptr);
    // Removes the window's entries and closes its connections; a sender waiting on it gets 0.
    ~RegisteredWindow() override;

    RegisteredWindow(const RegisteredWindow&) = delete;
    RegisteredWindow& operator=(const RegisteredWindow&) = delete;

    // Connections a window holds open at once. Senders keep theirs between messages; at the
    // limit the oldest idle one is closed to let a new sender in (it connects again when it
    // next sends). While none is idle, new senders wait to be let in until one is.
    static constexpr size_t kMaxConnections = 64;
    // New connections taken at a time before the ones held get their turn to be read.
    static constexpr int kAcceptBatch = 8;
    // How long a connection may hold a request it hasn't finished sending, or stay new without
    // sending any, before it is closed to make room. A sender waits no longer than this for its
    // reply by default, so by then it has given the request up.
    static constexpr std::chrono::milliseconds kDefaultRequestTimeout{5000};

    Hwnd handle() const { return m_handle; }
    // Connections open to the window now.
    size_t connectionCount() const { return m_connections.size(); }
    const std::string& title() const { return m_title; }
    // Changes the title other processes read; throws DesktopError when it can't be written.
    void setTitle(std::string title);

    // Calls the handler as a message from this thread does; 0 when the handler throws.
    int32_t deliver(const Message& msg);

    // Replaces kDefaultRequestTimeout for this window.
    void setRequestTimeout(std::chrono::milliseconds timeout);

private:
    struct Connection;

    void acceptPending();
    bool senderWaiting() const;
    void pauseAccepting();
    void resumeAccepting();
    void readFrom(const std::shared_ptr<Connection>& connection);
    void drop(const std::shared_ptr<Connection>& connection);
    void closeConnection(Connection& connection);
    bool closeOldestIdleConnection();
    void watchForTimeouts();
    void closeTimedOutConnections();

    std::string m_folder;
    std::string m_title;
    Hwnd m_handle = 0;
    uint64_t m_order = 0;
    int m_listenFd = -1;
    QSocketNotifier* m_listener = nullptr;
    bool m_acceptPaused = false;
    std::chrono::milliseconds m_requestTimeout = kDefaultRequestTimeout;
    QTimer* m_timeouts = nullptr;
    std::shared_ptr<Handler> m_handler;
    std::vector<std::shared_ptr<Connection>> m_connections;
    // Expires with the window, so code running after a handler can tell it has been destroyed.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

}  // namespace win
