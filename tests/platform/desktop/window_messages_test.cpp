// Messages to a window of this process: straight to the handler from its own thread, through
// its socket from any other, and what the receiving side refuses.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/registered_window.h"
#include "platform/desktop/registry.h"
#include "platform/desktop/viewer_protocol.h"
#include "platform/desktop/wire.h"
#include "tests/platform/desktop/helpers.h"
#include "tests/support/runtime_dir.h"

namespace {

using desktoptest::ForeignPeerGuard;
using desktoptest::RawConnection;
using desktoptest::request;
using desktoptest::runUntil;
using desktoptest::sendAcross;
using testsupport::ScopedRuntimeDir;

// A window that records what reaches it and answers with the text's length plus 100.
class RecordingWindowTest : public testing::Test {
protected:
    // Builds the window after m_runtime already exists, with a handler that appends each message
    // to received and answers the text's length plus 100; for "line\r\n" that is 6 + 100 = 106.
    void SetUp() override
    {
        m_window = std::make_unique<win::RegisteredWindow>(
            "recorder", [this](const win::Message& msg) {
                // The text is copied into a string of its own, so tests can still read it after
                // the handler has returned.
                received.push_back({msg.message, msg.wParam, std::string{msg.lParam}});
                // The 100 added to every answer keeps a delivered empty text, which answers 100,
                // apart from the 0 a sender reads when nothing was delivered.
                return static_cast<int32_t>(msg.lParam.size()) + 100;
            });
    }

    win::Hwnd handle() const { return m_window->handle(); }

    struct Received {
        uint32_t message;
        int32_t wParam;
        std::string text;
    };
    // Entries are in the order the handler ran, and the tests index them by that order.
    std::vector<Received> received;

    ScopedRuntimeDir m_runtime;
    // Declared after m_runtime, so the window is destroyed before the runtime directory goes.
    std::unique_ptr<win::RegisteredWindow> m_window;
};

// wParam 7 goes with a 6-byte text and arrives as 7 unchanged, so the window does not check wParam
// against the text's length.
TEST_F(RecordingWindowTest, FromItsOwnThreadTheHandlerAnswersAtOnce)
{
    // No event loop runs: the message can't be going through the socket.
    EXPECT_EQ(win::SendMessage(handle(), win::WM_SETTEXT, 7, "line\r\n"), 106);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, win::WM_SETTEXT);
    EXPECT_EQ(received[0].wParam, 7);
    EXPECT_EQ(received[0].text, "line\r\n");
}

TEST_F(RecordingWindowTest, FromAnotherThreadItGoesThroughTheSocket)
{
    std::string line = "[demo] [00001] [00000.010] ->\tdemo : Main : ()\r\n";
    // The explicit length of 3 keeps the NUL and the byte after it; without it the string would
    // stop at the NUL.
    line += std::string{"\xE9\x00\xFF", 3} + "\r\n";  // any bytes, a NUL among them
    for (int i = 0; i < 3; ++i) {
        auto result = sendAcross(handle(), win::WM_SETTEXT,
                                 static_cast<int32_t>(line.size()), line);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.reply, static_cast<int32_t>(line.size()) + 100);
    }
    // An empty text answers 0 + 100 = 100. It is the fourth entry, after the three lines.
    auto hold = sendAcross(handle(), win::kViewerHoldMessage, win::kViewerReleased, "");
    EXPECT_EQ(hold.reply, 100);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].text, line);
    EXPECT_EQ(received[2].text, line);
    EXPECT_EQ(received[3].message, win::kViewerHoldMessage);
    EXPECT_EQ(received[3].wParam, win::kViewerReleased);
    EXPECT_EQ(received[3].text, "");
}

// 300,002 bytes come through whole. One byte over kMaxMessageText reads 0 and never reaches the
// handler, so received keeps its single entry.
TEST_F(RecordingWindowTest, LongTextArrivesWholeAndTooLongIsNotSent)
{
    std::string big(300 * 1000, 'x');
    big += "\r\n";
    auto result = sendAcross(handle(), win::WM_SETTEXT, static_cast<int32_t>(big.size()), big);
    EXPECT_EQ(result.reply, static_cast<int32_t>(big.size()) + 100);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, big);

    std::string tooBig(win::kMaxMessageText + 1, 'y');
    EXPECT_EQ(sendAcross(handle(), win::WM_SETTEXT, 0, tooBig).reply, 0);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(RecordingWindowTest, ClosedWindowAnswersZero)
{
    win::Hwnd gone = handle();
    // Opens a connection first, so the sends after reset() reach a window that closed while a
    // connection to it was open.
    ASSERT_TRUE(sendAcross(gone, win::WM_SETTEXT, 2, "\r\n").finished);  // keeps a connection
    m_window.reset();
    EXPECT_EQ(sendAcross(gone, win::WM_SETTEXT, 2, "\r\n").reply, 0);
    EXPECT_EQ(win::SendMessage(gone, win::WM_SETTEXT, 2, "\r\n"), 0);
    // A 0 from a closed window leaves lastSendTimedOut false. After a timeout it is true, which
    // tells the two cases apart.
    EXPECT_FALSE(win::lastSendTimedOut()) << "a window that has gone is no hung one";
}

TEST_F(RecordingWindowTest, NoAnswerWithinTheTimeoutReadsZero)
{
    // Gives the sender 150 ms. The old timeout is restored at the end, so later tests get it back.
    auto previous = win::setSendTimeout(std::chrono::milliseconds{150});
    // This thread runs no event loop while the sender waits, so the window can't answer.
    int32_t reply = -1;
    bool timedOut = false;
    bool stillTimedOutAfterNext = true;
    std::thread sender([&] {
        reply = win::SendMessage(handle(), win::WM_SETTEXT, 6, "late\r\n");
        timedOut = win::lastSendTimedOut();
        // The next message says for itself: here one to a window that never was.
        win::SendMessage(0x7FFFFFF0, win::WM_SETTEXT, 2, "\r\n");
        stillTimedOutAfterNext = win::lastSendTimedOut();
    });
    sender.join();
    EXPECT_EQ(reply, 0);
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(stillTimedOutAfterNext);
    win::setSendTimeout(previous);

    // The late request is taken when the loop runs again, and the window goes on answering.
    auto next = sendAcross(handle(), win::WM_SETTEXT, 6, "next\r\n");
    EXPECT_EQ(next.reply, 106);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().text, "next\r\n");
}


// The header's raw bytes as they go on the wire, so each case can set exactly the fields it
// breaks.
std::string headerBytes(const win::wire::RequestHeader& header)
{
    return std::string{reinterpret_cast<const char*>(&header), sizeof header};
}


struct MalformedCase {
    const char* name;
    std::string bytes;
    bool endWriting;  // the sender stops sending: the request is cut off
};

// Names the case in test listings.
void PrintTo(const MalformedCase& c, std::ostream* out)
{
    *out << c.name;
}


std::vector<MalformedCase> malformedCases()
{
    // Each header starts from its defaults and has one or two fields changed. magic and version
    // announce 4 bytes and are followed by "text". huge announces 0xFFFFFFFF bytes and is followed
    // by only 8.
    win::wire::RequestHeader magic;
    magic.magic = 0x12345678;
    magic.length = 4;
    win::wire::RequestHeader version;
    version.version = 2;
    version.length = 4;
    win::wire::RequestHeader flags;
    flags.flags = 1;
    win::wire::RequestHeader oversized;
    oversized.message = win::WM_SETTEXT;
    oversized.length = win::kMaxMessageText + 1;
    win::wire::RequestHeader huge = oversized;
    huge.length = 0xFFFFFFFF;
    // A well-formed request. The cut cases keep its first 9 bytes, or all of it but the last 3.
    std::string whole = request(win::WM_SETTEXT, 6, "line\r\n");
    return {
        {"BadMagic", headerBytes(magic) + "text", false},
        {"BadVersion", headerBytes(version) + "text", false},
        {"UnknownFlags", headerBytes(flags), false},
        {"LengthOverTheCap", headerBytes(oversized), false},
        {"LengthAtTheTop", headerBytes(huge) + "a little", false},
        {"NotOurProtocol", "GET / HTTP/1.0\r\n\r\nand some more bytes", false},
        {"CutInTheHeader", whole.substr(0, 9), true},
        {"CutInTheText", whole.substr(0, whole.size() - 3), true},
    };
}

class MalformedMessage : public RecordingWindowTest,
                         public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedMessage, IsRefusedAndTheWindowGoesOnAnswering)
{
    const MalformedCase& c = GetParam();
    // Writes the bytes on a connection of its own. The window has to close it, write back no reply
    // bytes and deliver nothing to the handler.
    RawConnection raw{handle()};
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.write(c.bytes));
    if (c.endWriting)
        raw.endWriting();
    EXPECT_TRUE(raw.closedByWindow()) << "the window kept the connection open";
    EXPECT_EQ(raw.replies, "");
    EXPECT_TRUE(received.empty()) << "something of the request was delivered";

    // Shows the refusal touched only that connection: a normal send still answers 7 + 100.
    auto after = sendAcross(handle(), win::WM_SETTEXT, 7, "after\r\n");
    EXPECT_EQ(after.reply, 107);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, "after\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedMessage, testing::ValuesIn(malformedCases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(RecordingWindowTest, RequestsSplitAcrossWritesAndBackToBackAreAnsweredInOrder)
{
    RawConnection raw{handle()};
    ASSERT_TRUE(raw.connected());
    std::string two = request(win::WM_SETTEXT, 3, "a\r\n") + request(win::WM_SETTEXT, 4, "bc\r\n");
    ASSERT_TRUE(raw.write(two.substr(0, 5)));
    // The window reads the first five bytes, a partial header, before the rest arrives. It has to
    // keep them and join them to the bytes that follow.
    QCoreApplication::processEvents();  // the window takes the first five bytes on their own
    ASSERT_TRUE(raw.write(two.substr(5)));
    raw.endWriting();
    EXPECT_TRUE(raw.closedByWindow());
    int32_t replies[2] = {};
    // One int32 reply per request: "a\r\n" answers 3 + 100 = 103 and "bc\r\n" answers 104, in the
    // order they were sent.
    ASSERT_EQ(raw.replies.size(), sizeof replies);
    std::memcpy(replies, raw.replies.data(), sizeof replies);
    EXPECT_EQ(replies[0], 103);
    EXPECT_EQ(replies[1], 104);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].text, "bc\r\n");
}

TEST_F(RecordingWindowTest, WindowRefusesAPeerOfAnotherUser)
{
    {
        // Only inside this scope is the connection seen as another user's. After it, the same
        // request answers 106.
        ForeignPeerGuard foreign;
        RawConnection raw{handle()};
        ASSERT_TRUE(raw.connected());
        ASSERT_TRUE(raw.write(request(win::WM_SETTEXT, 6, "line\r\n")));
        EXPECT_TRUE(raw.closedByWindow());
        EXPECT_EQ(raw.replies, "");
    }
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(sendAcross(handle(), win::WM_SETTEXT, 6, "line\r\n").reply, 106);
}

TEST_F(RecordingWindowTest, AnswersFromAnotherWindowsNestedEventLoop)
{
    // The busy window's handler runs a nested loop (as a held or modal program does) until the
    // recording window has answered a message sent to it meanwhile.
    bool answeredInside = false;
    // Atomic because the other thread writes it while the nested loop on this thread reads it.
    std::atomic<bool> done{false};
    int32_t reply = 0;
    std::unique_ptr<std::thread> other;
    // This handler runs on this thread and, inside runUntil, spins a nested loop until the other
    // thread's send to the recording window has returned.
    win::RegisteredWindow busy("busy", [&](const win::Message&) -> int32_t {
        other = std::make_unique<std::thread>([&, h = handle()] {
            reply = win::SendMessage(h, win::WM_SETTEXT, 6, "inside");
            done = true;
            // Posted after done is set, so the nested loop has an event to process when done has
            // turned true.
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
        });
        answeredInside = runUntil([&] { return done.load(); });
        return 1;
    });
    // Sent across from another thread, so busy's handler runs here while this thread's loop is
    // driven.
    auto outer = sendAcross(busy.handle(), win::WM_SETTEXT, 5, "outer");
    ASSERT_TRUE(other);
    other->join();
    EXPECT_EQ(outer.reply, 1);
    EXPECT_TRUE(answeredInside);
    EXPECT_EQ(reply, 106);
}

TEST_F(RecordingWindowTest, SameWindowAnswersAnotherSenderWhileItsHandlerWaits)
{
    bool innerAnswered = false;
    std::atomic<bool> innerDone{false};
    int32_t innerReply = 0;
    std::unique_ptr<std::thread> inner;
    // Only "outer" starts the inner sender. "inner" gets 7, and outer gets 9 only after inner was
    // answered in the loop inside outer's handler.
    win::RegisteredWindow busy("busy", [&](const win::Message& msg) -> int32_t {
        if (msg.lParam != "outer")
            return 7;
        inner = std::make_unique<std::thread>([&, h = busy.handle()] {
            innerReply = win::SendMessage(h, win::WM_SETTEXT, 5, "inner");
            innerDone = true;
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
        });
        innerAnswered = runUntil([&] { return innerDone.load(); });
        return 9;
    });
    auto outer = sendAcross(busy.handle(), win::WM_SETTEXT, 5, "outer");
    ASSERT_TRUE(inner);
    inner->join();
    EXPECT_EQ(outer.reply, 9);
    EXPECT_TRUE(innerAnswered);
    EXPECT_EQ(innerReply, 7);
}

TEST_F(RecordingWindowTest, HandlerMayCloseItsWindow)
{
    std::unique_ptr<win::RegisteredWindow> closing;
    // The handler destroys its own window before returning 5, so the sender reads 0 instead of 5,
    // and the recording window still answers 102.
    closing = std::make_unique<win::RegisteredWindow>("closing", [&](const win::Message&) {
        closing.reset();
        return 5;
    });
    win::Hwnd h = closing->handle();
    // The window is gone before it can answer: the sender reads 0 and nothing breaks.
    EXPECT_EQ(sendAcross(h, win::WM_SETTEXT, 2, "\r\n").reply, 0);
    EXPECT_EQ(closing, nullptr);
    EXPECT_EQ(sendAcross(handle(), win::WM_SETTEXT, 2, "\r\n").reply, 102);
}

}  // namespace
