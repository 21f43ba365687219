// The window's request reader: the same requests whatever pieces the bytes arrive in, nothing
// after a refused header, and an unfinished request held until its last byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/wire.h"
#include "tests/platform/desktop/helpers.h"

namespace {

using desktoptest::request;
using win::wire::FrameReader;
using win::wire::HeaderFault;

// A frame's message, wParam and text as owned values, with defaulted equality so that whole lists
// of frames compare in EXPECT_EQ.
struct Got {
    uint32_t message;
    int32_t wParam;
    std::string text;
    bool operator==(const Got&) const = default;
};

// Found by googletest through argument lookup, so failure messages show each frame as
// message/wParam/"text".
void PrintTo(const Got& got, std::ostream* out)
{
    *out << got.message << "/" << got.wParam << "/\"" << got.text << '"';
}

// Stops at the first empty next(), either because no whole frame is buffered yet or because the
// reader has faulted.
std::vector<Got> drain(FrameReader& reader)
{
    std::vector<Got> got;
    while (std::optional<FrameReader::Frame> frame = reader.next())
        got.push_back(Got{frame->header.message, frame->header.wParam, std::string{frame->text}});
    return got;
}

// The three requests are a text line, a request with empty text, and a text holding a NUL byte, so
// lengths must come from the header and not from a terminator.
const std::string kStream = request(win::WM_SETTEXT, 6, "line\r\n") +
                            request(win::kViewerHoldMessage, 1, "") +
                            request(win::WM_SETTEXT, 3, std::string("a\0b", 3));
const std::vector<Got> kExpected = {Got{win::WM_SETTEXT, 6, "line\r\n"},
                                    Got{win::kViewerHoldMessage, 1, ""},
                                    Got{win::WM_SETTEXT, 3, std::string("a\0b", 3)}};

TEST(FrameReader, FindsTheSameRequestsWhereverTheBytesAreCut)
{
    // Every pair of cut points with first <= second splits the stream into three pieces, some of
    // them empty; the cuts land inside headers and inside texts alike.
    for (size_t first = 0; first <= kStream.size(); ++first) {
        for (size_t second = first; second <= kStream.size(); ++second) {
            FrameReader reader;
            std::vector<Got> got;
            for (auto [from, to] : {std::pair{size_t{0}, first}, std::pair{first, second},
                                    std::pair{second, kStream.size()}}) {
                // Empty pieces are appended as well, for example when first is 0 or first equals
                // second.
                reader.append(std::string_view{kStream}.substr(from, to - from));
                for (Got& one : drain(reader))
                    got.push_back(std::move(one));
            }
            EXPECT_EQ(got, kExpected) << "cut at " << first << " and " << second;
            EXPECT_EQ(reader.unfinished(), 0u);
            EXPECT_EQ(reader.fault(), HeaderFault::None);
        }
    }
}

TEST(FrameReader, HoldsAnUnfinishedRequestUntilItsLastByte)
{
    const std::string one = request(win::WM_SETTEXT, 5, "hello");
    FrameReader reader;
    // Feeds every byte but the last, one at a time; unfinished() counts the buffered bytes, so
    // after 3 bytes it reads 3.
    for (size_t at = 0; at + 1 < one.size(); ++at) {
        reader.append(one.substr(at, 1));
        EXPECT_FALSE(reader.next().has_value()) << "after " << at + 1 << " bytes";
        EXPECT_EQ(reader.unfinished(), at + 1);
    }
    reader.append(one.substr(one.size() - 1));
    EXPECT_EQ(drain(reader), (std::vector<Got>{Got{win::WM_SETTEXT, 5, "hello"}}));
    EXPECT_EQ(reader.unfinished(), 0u);
}

TEST(FrameReader, FindsNothingAfterARefusedHeader)
{
    win::wire::RequestHeader bad;
    bad.magic = 0x12345678;
    const std::string badBytes(reinterpret_cast<const char*>(&bad), sizeof bad);
    FrameReader reader;
    reader.append(request(win::WM_SETTEXT, 2, "ok") + badBytes);
    EXPECT_EQ(drain(reader), (std::vector<Got>{Got{win::WM_SETTEXT, 2, "ok"}}));
    EXPECT_EQ(reader.fault(), HeaderFault::Magic);
    // Once faulted, the reader stays faulted, and even a well-formed request appended later yields
    // no frame.
    reader.append(request(win::WM_SETTEXT, 5, "after"));
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_EQ(reader.fault(), HeaderFault::Magic);
}

TEST(FrameReader, RefusesATooLongTextAsSoonAsItsHeaderIsIn)
{
    win::wire::RequestHeader header;
    header.message = win::WM_SETTEXT;
    // One byte over the limit, and only the header is appended with no text after it, so the fault
    // must come from the header alone.
    header.length = win::kMaxMessageText + 1;
    FrameReader reader;
    reader.append(std::string_view{reinterpret_cast<const char*>(&header), sizeof header});
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_EQ(reader.fault(), HeaderFault::Length);
}

}  // namespace
