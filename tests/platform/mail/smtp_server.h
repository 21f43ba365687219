/*
 * Test clients reach the server through url() or port(), which return the loopback port the kernel
 * picked when the server was built. The server thread is started in the constructor and serves one
 * session. It replies with the SmtpScript strings and fills the SmtpRecord as the session goes.
 * The test thread must read the record only through finish(), which joins the thread first; the
 * destructor calls it too, so a test that never asks still waits for the session to end.
 */
#pragma once
// A small SMTP server on 127.0.0.1 for the mail tests: one connection, answers from a script,
// and a record of the commands and the message data it received. Every wait is bounded, so a
// client that goes quiet ends the server's thread instead of hanging the test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mailtest {

// Each string is sent as given, with one CR LF added, in answer to its command, so a test can make
// any step fail by giving a different reply code.
struct SmtpScript {
    std::string greeting = "220 test.local ESMTP";
    // The CR LF inside makes a two-line reply, a "250-" continuation then a final "250 " line;
    // reply() adds only the last line's terminator.
    std::string ehlo = "250-test.local\r\n250 SIZE 10000000";
    std::string authReply = "235 2.7.0 accepted";
    std::string mailReply = "250 2.1.0 ok";
    std::string rcptReply = "250 2.1.5 ok";
    // A reply that does not start with "354" keeps the server in command mode, so the lines the
    // client sends next are treated as commands.
    std::string dataReply = "354 go ahead";
    std::string endReply = "250 2.0.0 queued";
    // When set, the server sends no greeting and records nothing: it reads lines until the client
    // closes or a wait runs out.
    bool silent = false;  // accept, then say nothing at all
};

// Only the server thread writes this record.
struct SmtpRecord {
    std::vector<std::string> commands;  // every command line without its CR LF
    // Holds either the text after the mechanism on the AUTH line, or the whole next line when the
    // client waited for a 334 challenge.
    std::string authentication;         // the AUTH PLAIN credentials, base64
    std::string data;                   // the message as sent, dot-stuffing undone
    bool dataComplete = false;          // the closing "." line arrived
};

class SmtpServer {
public:
    // The address keeps a zero port from value-initialisation, so bind lets the kernel choose a
    // free port, and getsockname reads it back into the same struct. A failure at any step throws
    // before the thread exists.
    explicit SmtpServer(SmtpScript script = {}) : m_script(std::move(script))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        // Started last, after the port is known, because serve() polls and accepts on the
        // listening socket right away.
        m_thread = std::thread([this] { serve(); });
    }
    // Joins before closing the socket so the thread is never polling a closed descriptor;
    // destroying a joinable std::thread would call std::terminate.
    ~SmtpServer()
    {
        finish();
        ::close(m_listen);
    }
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int port() const { return m_port; }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(m_port); }

    // Waits for the connection to end and gives what the server saw.
    const SmtpRecord& finish()
    {
        // The joinable check lets a test call finish() and the destructor call it again without a
        // second join.
        if (m_thread.joinable())
            m_thread.join();
        return m_record;
    }

private:
    // Bounds the wait for a connection and each wait for more bytes, in milliseconds.
    static constexpr int kWaitMs = 10000;

    // m_buffer keeps bytes past the last returned line, so commands arriving together in one
    // packet come out one per call. Only CR LF ends a line. False means a timeout, an error or a
    // closed peer, and an unterminated tail is then never returned.
    bool readLine(int fd, std::string& line)
    {
        for (;;) {
            const auto end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return true;
            }
            // Polling first means recv is only reached once data or a hangup is ready, so no call
            // blocks longer than kWaitMs.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kWaitMs) <= 0)
                return false;
            char chunk[4096];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            m_buffer.append(chunk, std::size_t(got));
        }
    }

    // MSG_NOSIGNAL keeps a send to a client that has already closed from raising SIGPIPE in the
    // test process; the result is ignored.
    static void reply(int fd, const std::string& text)
    {
        const std::string line = text + "\r\n";
        (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    }

    static std::string upper(std::string text)
    {
        for (char& c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    // Accepts one connection only; later connections wait in the backlog unanswered until the
    // destructor closes the socket.
    void serve()
    {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, kWaitMs) <= 0)
            return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::string line;
        if (m_script.silent) {
            while (readLine(fd, line)) {
            }
            ::close(fd);
            return;
        }
        reply(fd, m_script.greeting);
        while (readLine(fd, line)) {
            m_record.commands.push_back(line);
            // The verb is the text before the first space, or the whole line when there is none,
            // uppercased so "ehlo host" matches "EHLO".
            const std::string verb = upper(line.substr(0, line.find(' ')));
            if (verb == "EHLO" || verb == "HELO") {
                reply(fd, m_script.ehlo);
            } else if (verb == "AUTH") {
                // The search starts at 5, just past "AUTH ", so it finds the space after the
                // mechanism. For "AUTH PLAIN abc" it finds 10 and records "abc"; "AUTH PLAIN" has
                // none and takes the challenge path. The mechanism name itself is not checked.
                const auto second = line.find(' ', 5);
                if (second != std::string::npos) {
                    m_record.authentication = line.substr(second + 1);
                } else {
                    reply(fd, "334 ");
                    // If the client goes quiet or closes here, the session ends without the
                    // scripted AUTH reply.
                    if (!readLine(fd, m_record.authentication))
                        break;
                }
                reply(fd, m_script.authReply);
            } else if (verb == "MAIL") {
                reply(fd, m_script.mailReply);
            } else if (verb == "RCPT") {
                reply(fd, m_script.rcptReply);
            } else if (verb == "DATA") {
                reply(fd, m_script.dataReply);
                // rfind with position 0 is a starts-with test.
                if (m_script.dataReply.rfind("354", 0) != 0)
                    continue;
                // Reads message lines until a lone "."; a leading dot is dropped, so "..x" is
                // stored as ".x", and each line gets its CR LF back. If the connection ends first,
                // dataComplete stays false, but the end reply is still attempted.
                while (readLine(fd, line)) {
                    if (line == ".") {
                        m_record.dataComplete = true;
                        break;
                    }
                    m_record.data += (line.rfind('.', 0) == 0 ? line.substr(1) : line) + "\r\n";
                }
                reply(fd, m_script.endReply);
            } else if (verb == "QUIT") {
                reply(fd, "221 bye");
                break;
            } else if (verb == "RSET" || verb == "NOOP") {
                reply(fd, "250 ok");
            } else {
                // Unknown verbs are still recorded in commands before this reply.
                reply(fd, "502 not implemented");
            }
        }
        ::close(fd);
    }

    // m_buffer is used only by the server thread; m_record must not be read by the test thread
    // until the join in finish().
    SmtpScript m_script;
    SmtpRecord m_record;
    int m_listen = -1;
    int m_port = 0;
    std::string m_buffer;
    std::thread m_thread;
};

}  // namespace mailtest
