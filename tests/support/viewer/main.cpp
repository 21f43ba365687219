// bulwark_viewer: a stand-in for the trace viewer, for tests and for anyone who wants to watch a
// traced program's lines. It registers a window titled "Tarnwick Bulwark" (or "Tarnwick Bulwark -
// SUFFIX") and writes every line it receives to standard output as it arrives (gathered until
// it has nothing more to read).
//
// Standard input takes commands, one per line:
//   hold      answer the next line with 128, which holds its sender until "release"
//   release   end the hold
//   quit      unregister and stop
// Once registered it writes "ready <handle>" to standard error, and "ok <command>" once it has
// taken a command.

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/peer.h"
#include "platform/desktop/registry.h"
#include "tests/support/viewer/trace_viewer.h"

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A bare Unix-socket ping-pong on the same event loop as the window: every chunk received is
// answered with four bytes. It is the floor a window message is measured against.
class EchoServer {
public:
    explicit EchoServer(const std::string& path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || path.size() >= sizeof address.sun_path)
            throw std::runtime_error("cannot open the echo socket " + path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_fd, 16) != 0)
            throw std::runtime_error("cannot open the echo socket " + path + ": " +
                                     std::strerror(errno));
        m_path = path;
        m_listener = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_listener.get(), &QSocketNotifier::activated, [this] { accept(); });
    }
    ~EchoServer()
    {
        m_listener.reset();
        m_peers.clear();
        close(m_fd);
        unlink(m_path.c_str());
    }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

private:
    struct Peer {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        Peer() = default;
        Peer(const Peer&) = delete;
        Peer& operator=(const Peer&) = delete;
        ~Peer()
        {
            notifier.reset();
            close(fd);
        }
    };

    void accept()
    {
        int fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!win::peerIsSameUser(fd)) {
            close(fd);
            return;
        }
        auto peer = std::make_unique<Peer>();
        peer->fd = fd;
        peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Peer* raw = peer.get();
        QObject::connect(peer->notifier.get(), &QSocketNotifier::activated, [this, raw] {
            char buffer[64 * 1024];
            ssize_t n = recv(raw->fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                int32_t answer = static_cast<int32_t>(n);
                send(raw->fd, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The peer has gone: its socket is closed once this handler has returned.
                raw->notifier->setEnabled(false);
                QTimer::singleShot(0, [this, raw] {
                    std::erase_if(m_peers, [raw](const auto& peer) { return peer.get() == raw; });
                });
            }
        });
        m_peers.push_back(std::move(peer));
    }

    int m_fd = -1;
    std::string m_path;
    std::unique_ptr<QSocketNotifier> m_listener;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

int listWindows()
{
    for (win::Hwnd h = win::GetWindow(win::GetDesktopWindow(), win::GW_CHILD); h != 0;
         h = win::GetWindow(h, win::GW_HWNDNEXT)) {
        std::string line = win::GetWindowText(h, 256) + "\n";
        writeAll(STDOUT_FILENO, line);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    // SIGTERM and SIGINT end the event loop, so the window's entries are removed on the way out.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    // Started without standard input, the first socket opened would take its place and be
    // read as commands.
    if (fcntl(STDIN_FILENO, F_GETFD) < 0)
        open("/dev/null", O_RDONLY);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("bulwark_viewer");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Trace viewer stand-in: prints every line a traced program sends to its window.");
    parser.addHelpOption();
    QCommandLineOption suffixOption("suffix", "Title \"Tarnwick Bulwark - <text>\".", "text");
    QCommandLineOption holdOption("hold-first", "Answer the first line with 128 (a hold).");
    QCommandLineOption releaseOption(
        "release-after", "End each hold after <n> polls (default: wait for \"release\").", "n");
    QCommandLineOption quietOption("quiet", "Don't print the lines.");
    QCommandLineOption echoOption("echo-socket", "Also answer a bare ping-pong at <path>.", "path");
    QCommandLineOption listOption("list", "Print the titles of the windows, newest first, and stop.");
    parser.addOptions(
        {suffixOption, holdOption, releaseOption, quietOption, echoOption, listOption});
    parser.process(app);

    if (parser.isSet(listOption))
        return listWindows();

    bool quiet = parser.isSet(quietOption);
    // Lines are gathered and written out before the event loop waits again (or once much has
    // gathered): one write per line would cost more than taking the line, and under many busy
    // senders the viewer would fall behind them.
    std::string unprinted;
    auto printGathered = [&unprinted] {
        if (!unprinted.empty())
            writeAll(STDOUT_FILENO, unprinted);
        unprinted.clear();
    };
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     printGathered);
    std::unique_ptr<testsupport::TraceViewer> viewer;
    std::unique_ptr<EchoServer> echo;
    try {
        viewer = std::make_unique<testsupport::TraceViewer>(
            parser.value(suffixOption).toStdString(), [&](std::string_view line) {
                if (quiet)
                    return;
                unprinted.append(line);
                if (unprinted.size() >= 64 * 1024)
                    printGathered();
            });
        if (parser.isSet(echoOption))
            echo = std::make_unique<EchoServer>(parser.value(echoOption).toStdString());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bulwark_viewer: %s\n", error.what());
        return 2;
    }
    if (parser.isSet(holdOption))
        viewer->holdNextLine();
    if (parser.isSet(releaseOption)) {
        bool ok = false;
        int polls = parser.value(releaseOption).toInt(&ok);
        if (!ok || polls < 0) {
            std::fprintf(stderr, "bulwark_viewer: --release-after takes a count of polls\n");
            return 2;
        }
        viewer->releaseAfterPolls(polls);
    }

    int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    QSocketNotifier signalNotifier(stopFd, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    std::string commands;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);  // no more commands; the viewer goes on
            return;
        }
        commands.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = commands.find('\n')) != std::string::npos;) {
            std::string command = commands.substr(0, end);
            commands.erase(0, end + 1);
            if (!command.empty() && command.back() == '\r')
                command.pop_back();
            if (command.empty())
                continue;
            if (command == "hold") {
                viewer->holdNextLine();
            } else if (command == "release") {
                viewer->release();
            } else if (command == "quit") {
                QCoreApplication::quit();
            } else {
                std::fprintf(stderr, "bulwark_viewer: unknown command \"%s\"\n", command.c_str());
                continue;
            }
            // Whoever gives commands can wait for this before sending the line they concern.
            std::fprintf(stderr, "ok %s\n", command.c_str());
            std::fflush(stderr);
        }
    });

    std::fprintf(stderr, "ready %d\n", viewer->handle());
    std::fflush(stderr);
    int code = QCoreApplication::exec();
    printGathered();
    close(stopFd);
    return code;
}
