// The remote error chain: how a source text reads as a hop count and links (well formed or
// not), how a hop adds its link, and that reading stays linear in the text's length.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/errorchain/errorchain.h"

namespace errorchain {

// How a failing check shows a link.
void PrintTo(const Link& l, std::ostream* out)
{
    const auto text = [](const std::optional<std::string>& field) {
        return field ? '"' + *field + '"' : std::string("(absent)");
    };
    *out << "{" << text(l.source) << ", " << text(l.module) << ", " << text(l.procedure) << ", "
         << l.line << ", " << l.number << "}";
}

}  // namespace errorchain

namespace {

using errorchain::Link;

Link link(std::optional<std::string> source, std::optional<std::string> module,
          std::optional<std::string> procedure, int32_t line, int32_t number)
{
    return {std::move(source), std::move(module), std::move(procedure), line, number};
}

const Link kNoFields{};

struct ReadCase {
    const char* name;
    std::string source;
    int16_t hopCount;
    std::vector<Link> links;  // nearest to the reader first
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

class Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Read, GivesTheCountAndTheLinksNearestFirst)
{
    const ReadCase& c = GetParam();
    const errorchain::Chain chain = errorchain::read(c.source, 10);
    EXPECT_EQ(chain.hopCount, c.hopCount);
    EXPECT_EQ(chain.links, c.links);
}

INSTANTIATE_TEST_SUITE_P(
    Chain, Read,
    testing::Values(
        ReadCase{"OneLink", "1BizSrvr!clsServer!test!60!91", 1,
                 {link("BizSrvr", "clsServer", "test", 60, 91)}},
        ReadCase{"TwoLinksTheLastNearest",
                 "2OrderSrv!ORDERS!Sub Load!0!3024!BizSrvr!clsServer!test!60!91", 2,
                 {link("BizSrvr", "clsServer", "test", 60, 91),
                  link("OrderSrv", "ORDERS", "Sub Load", 0, 3024)}},
        ReadCase{"TailAfterTheNumberAndBeforeTheNextLink",
                 "2/opt/a!M!P!7!53\r\n(handled remotely by Tarnwick Bulwark)!/opt/b!N!Q!8!-5", 2,
                 {link("/opt/b", "N", "Q", 8, 0), link("/opt/a", "M", "P", 7, 53)}},
        ReadCase{"NoCountNoLinks", "BizSrvr!clsServer", 0, {}},
        ReadCase{"CountTooBigForSixteenBitsReadsAsNone", "99999A!M!P!1!2", 0, {}},
        ReadCase{"NegativeCountReadsNoLinks", "-2A!M!P!1!2", -2, {}},
        ReadCase{"SourceAndNothingElse", "1Comp!MOD (remote)", 1,
                 {link("Comp", std::nullopt, std::nullopt, 0, 0)}},
        // With three "!" the number reads the text after the last one, the line's own.
        ReadCase{"FourFieldsTheNumberReadsTheLine", "1S!M!P!7", 1, {link("S", "M", "P", 7, 7)}},
        ReadCase{"ThreeFieldsNoNumbers", "1S!M!P", 1, {link("S", "M", std::nullopt, 0, 0)}},
        ReadCase{"EmptyFields", "1!!!!", 1, {link("", "", "", 0, 0)}},
        // The count says three; after its one link the text left holds no "!".
        ReadCase{"MoreHopsThanLinks", "3A!M!P!4!5", 3,
                 {kNoFields, kNoFields, link("A", "M", "P", 4, 5)}},
        // The run time's number reading: halves to even, hexadecimal, blanks skipped, an
        // exponent, and a number too large for 32 bits or not above 0 counting as none.
        ReadCase{"NumbersAsTheRunTimeReadsThem", "2A!M!P!2.5!&H10!B!N!Q!1 2!99999999999", 2,
                 {link("B", "N", "Q", 12, 0), link("A", "M", "P", 2, 16)}},
        ReadCase{"NegativeAndTextNumbersAreNone", "1A!M!P!-4!x5", 1, {link("A", "M", "P", 0, 0)}},
        // The count's width in digits is cut, whatever stood there: a blank before the count.
        ReadCase{"BlankBeforeTheCountCutsOneCharacter", " 1A!M!P!1!2", 1,
                 {link("1A", "M", "P", 1, 2)}},
        // "1e1" reads 10, so two characters go: "1e".
        ReadCase{"ExponentCountCutsAsManyCharactersAsItsDigits", "1e1A!M!P!1!2", 10,
                 {kNoFields, kNoFields, kNoFields, kNoFields, kNoFields, kNoFields, kNoFields,
                  kNoFields, kNoFields, link("1A", "M", "P", 1, 2)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain of `links` links L1 .. Ln, each with fields padded to `width` characters.
std::string longChain(int links, size_t width = 1)
{
    std::string text = std::to_string(links);
    for (int i = 1; i <= links; ++i) {
        const std::string n = std::to_string(i);
        const std::string pad(width > n.size() ? width - n.size() : 0, 'x');
        text += (i == 1 ? "" : "!") + ("C" + n + pad) + "!M" + n + "!P" + n + "!" + n + "!" + n;
    }
    return text;
}

TEST(ChainRead, KeepsTheLinksNearestTheReaderAndReadsPastTheOthers)
{
    const errorchain::Chain chain = errorchain::read(longChain(12), 10);
    EXPECT_EQ(chain.hopCount, 12);
    ASSERT_EQ(chain.links.size(), 10u);
    EXPECT_EQ(chain.links.front(), link("C12", "M12", "P12", 12, 12));
    EXPECT_EQ(chain.links.back(), link("C3", "M3", "P3", 3, 3));
    EXPECT_TRUE(errorchain::read(longChain(12), 0).links.empty());
}

// Reading the text of a long chain takes one pass: the old reader copied the rest of the chain
// at every link, 3 s for 4,000 links and minutes for 32,767. The bounds leave room for a slow
// machine under the sanitizers; a reader quadratic in the length misses them by far.
TEST(ChainRead, ALongChainIsReadInOnePass)
{
    for (const auto& [links, width, bound] :
         {std::tuple{4'000, size_t{1}, std::chrono::milliseconds(100)},
          std::tuple{32'767, size_t{1}, std::chrono::milliseconds(500)},
          std::tuple{32'767, size_t{16}, std::chrono::milliseconds(500)}}) {
        const std::string text = longChain(links, width);
        const auto start = std::chrono::steady_clock::now();
        const errorchain::Chain chain = errorchain::read(text, 10);
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_LT(took, bound) << links << " links, " << text.size() << " bytes";
        EXPECT_EQ(chain.hopCount, links);
        ASSERT_EQ(chain.links.size(), 10u);
        EXPECT_EQ(chain.links.front().number, links);
        EXPECT_EQ(chain.links.back().line, links - 9);
    }
    EXPECT_GT(longChain(32'767, 16).size(), size_t{1} << 20) << "the 1 MB case is 1 MB";
}

// ---- writing ---------------------------------------------------------------------------------

struct HopCase {
    const char* name;
    std::string source;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const HopCase& c) { return out << c.name; }

class AddHop : public testing::TestWithParam<HopCase> {};

TEST_P(AddHop, FollowsTheWritingRule)
{
    const HopCase& c = GetParam();
    EXPECT_EQ(errorchain::addHop(c.source, "/opt/start", "Own", {"MOD", "Sub Go", 12, 53}),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Chain, AddHop,
    testing::Values(
        HopCase{"FirstHopStartsWithTheStartSource", "bulwshow32", "1/opt/start!MOD!Sub Go!12!53"},
        HopCase{"ZeroCountsAsNoChain", "0abc", "1/opt/start!MOD!Sub Go!12!53"},
        HopCase{"LaterHopAddsItsOwnName", "1A!M!P!1!2", "2A!M!P!1!2!Own!MOD!Sub Go!12!53"},
        HopCase{"ADigitAndLettersCountAsAChain", "5abc", "6abc!Own!MOD!Sub Go!12!53"},
        HopCase{"NineHopsBecomeTen", "9x", "10x!Own!MOD!Sub Go!12!53"},
        HopCase{"TenHopsBecomeEleven", "10x", "11x!Own!MOD!Sub Go!12!53"},
        HopCase{"AnUnreadableNumberCountsAsNoChain", "1e999", "1/opt/start!MOD!Sub Go!12!53"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChainWriteAndRead, WhatTheHopsWriteTheReaderReadsBack)
{
    std::string source = "OrderSrv";
    std::vector<Link> written;
    for (int hop = 1; hop <= 12; ++hop) {
        const std::string own = "Hop" + std::to_string(hop);
        const std::string module = "M" + std::to_string(hop);
        source = errorchain::addHop(source, "OrderSrv", own, {module, "Sub P", hop, -hop * 7});
        written.insert(written.begin(), link(hop == 1 ? "OrderSrv" : "Hop" + std::to_string(hop),
                                             module, "Sub P", hop, 0));
    }
    const errorchain::Chain chain = errorchain::read(source, 20);
    EXPECT_EQ(chain.hopCount, 12);
    EXPECT_EQ(chain.links, written);
}

}  // namespace
