// The engine's loopback links to the Unix programs it starts under Wine:
// the first line that proves the other end is the program started (pure),
// the cap on lines either way (pure), and the wait for the right connection
// with other local programs connecting first (real loopback sockets).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "chromium/link_lines.h"
#include "chromium/link_secret.h"
#include "chromium/unix_shell.h"
#include "win32/socket.h"

using namespace engine;

namespace {

// Feeds the chunks in order to the same splitter, so a line begun in one chunk can end in a later
// one. Text still without its newline after the last chunk stays in the splitter and is not
// returned.
std::vector<std::string> Split(LineSplitter& s, const std::vector<std::string>& chunks,
                               size_t* dropped) {
    std::vector<std::string> lines;
    *dropped = 0;
    // Feed returns how many lines it dropped during that call, so the total is the sum over the
    // chunks.
    for (const std::string& c : chunks)
        *dropped += s.Feed(c, [&lines](const std::string& l) { lines.push_back(l); });
    return lines;
}

}  // namespace

TEST(LinkHello, OnlyTheExactSecretOpensTheLink) {
    const std::string secret = "5f9536ee4af55ba689b79457469fd6dc";
    EXPECT_EQ(HelloLine(secret), "hello " + secret);
    // The secret has 32 digits and ends in 1, so putting 0 in its place changes just the last one.
    // The line with two spaces leaves out the secret's first digit: 7 + 31 characters is as long
    // as the right line's 6 + 32, so a check of length alone would let it pass.
    struct Case {
        std::string line;
        bool accepted;
    } cases[] = {
        {"hello " + secret, true},
        {"hello " + secret.substr(0, 31) + "0", false},  // last digit differs
        {"hello " + secret.substr(0, 31), false},        // one short
        {"hello " + secret + "0", false},                // one more
        {"hello " + secret + "\r", false},
        {"HELLO " + secret, false},
        {"hallo " + secret, false},
        {"hello  " + secret.substr(1), false},
        {"ready", false},  // the helper's old first line
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsHello(c.line, secret), c.accepted) << c.line;
    // No secret opens nothing, not even an empty hello.
    EXPECT_FALSE(IsHello("hello ", ""));
    // With an empty secret HelloLine gives "hello ", which equals the line being checked. A plain
    // comparison would accept it, so IsHello has to refuse an empty secret by itself.
    EXPECT_FALSE(IsHello(HelloLine(""), ""));
}

TEST(LinkHello, SecretsAreRandomHexOfTheAskedLength) {
    // The argument counts bytes, not digits: 16 bytes give 32 hex digits.
    const std::string a = RandomHex(16), b = RandomHex(16);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(RandomHex(0), "");
}

TEST(LinkLines, LinesComeWholeAcrossChunksAndOverlongOnesAreDroppedWhole) {
    // The splitters below are made with a cap of 16 bytes, newline not counted: `cap` just fits
    // and `over` is one byte too long.
    const std::string cap(16, 'c'), over(17, 'o');
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        size_t dropped;
    } cases[] = {
        {"two lines in one chunk", {"ready\nembedded t 0x1\n"}, {"ready", "embedded t 0x1"}, 0},
        {"a line over three chunks", {"emb", "edded t", " 0x1\nre"}, {"embedded t 0x1"}, 0},
        {"empty lines too", {"\n\nx\n"}, {"", "", "x"}, 0},
        {"exactly the cap", {cap + "\n"}, {cap}, 0},
        {"one byte over, then the next line", {over + "\nnext\n"}, {"next"}, 1},
        // The rest of a dropped line, however it comes, is never a line.
        {"over in pieces", {"0123456789", "0123456789", "tail\nnext\n"}, {"next"}, 1},
        {"over, its newline later", {over, over, over, "\nnext\n"}, {"next"}, 1},
        {"two overlong lines", {over + "\n" + over + "\nok\n"}, {"ok"}, 2},
    };
    // In "over in pieces" the second chunk brings the line to 20 bytes, past the cap. The "tail"
    // that follows still belongs to that line, and its newline ends the dropping, so "next" comes
    // through and the count is 1.
    for (const Case& c : cases) {
        LineSplitter s(16);
        size_t dropped = 0;
        EXPECT_EQ(Split(s, c.chunks, &dropped), c.lines) << c.name;
        EXPECT_EQ(dropped, c.dropped) << c.name;
    }
}

TEST(LinkLines, AFloodWithoutNewlinesNeverGrowsTheBuffer) {
    LineSplitter s;
    const std::string block(1000, 'x');
    size_t dropped = 0, lines = 0;
    // A million bytes in all without a newline. Pending is checked after each block, so growth at
    // any step shows, not just at the end.
    for (int i = 0; i < 1000; ++i) {
        dropped += s.Feed(block, [&lines](const std::string&) { ++lines; });
        ASSERT_LE(s.Pending(), kMaxLinkLineBytes);
    }
    // The first newline ends the flood's line, which must not be reported as a line; "after" is
    // then read normally.
    dropped += s.Feed("\nafter\n", [&lines](const std::string&) { ++lines; });
    EXPECT_EQ(dropped, 1u) << "one line, dropped once";
    EXPECT_EQ(lines, 1u) << "only the line after it";
}

// --- the wait for the right connection -----------------------------------

namespace {

// Each test gets a fresh fixture, and so a listener, port and secret of its own. Within a test,
// successive waits share them.
class LinkAccept : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(win32::EnsureWinsock());
        listener_ = ListenOnLoopback(&port_);
        ASSERT_TRUE(listener_);
    }

    win32::UniqueSocket Connect() {
        win32::UniqueSocket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<u_short>(port_));
        // connect returns zero on success. On failure the caller gets an empty socket, and the one
        // made here is closed as it goes out of scope.
        if (!s || ::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr)) return {};
        return s;
    }

    static void SendText(SOCKET s, const std::string& text) {
        ::send(s, text.data(), static_cast<int>(text.size()), 0);
    }

    // Whether the other end closed `s` (within a few seconds: the engine
    // closes a wrong connection as soon as it has read its first line).
    static bool ClosedByPeer(SOCKET s) {
        char buf[256];
        for (;;) {
            // The limit applies to each wait, not to the whole loop.
            if (!WaitReadable(s, 5000)) return false;
            const int got = ::recv(s, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative result an error such as a reset, which TCP
            // may send when a socket is closed with unread data. Both count as closed.
            if (got <= 0) return true;
        }
    }

    // Runs the wait on its own thread, so that the test can connect meanwhile. The future's
    // destructor waits for that thread, so a test that stops early still keeps the listener and
    // the secret alive until AcceptHello returns.
    std::future<std::optional<HelloConnection>> Await(DWORD timeout_ms = 20000) {
        return std::async(std::launch::async, [this, timeout_ms] {
            return AcceptHello(listener_.get(), secret_, timeout_ms, nullptr, L"the test's port");
        });
    }

    const std::string secret_ = RandomHex(16);
    win32::UniqueSocket listener_;
    int port_ = 0;
};

}  // namespace

TEST_F(LinkAccept, WhoeverSpeaksFirstWithoutTheSecretIsClosedAndTheChildIsTaken) {
    struct Case {
        const char* name;
        std::string first_line;
    } cases[] = {
        {"garbage", "\x16\x03\x01 GET / HTTP/1.1\r\n"},
        {"the helper's ready", "ready\n"},
        {"a guessed hello", "hello " + std::string(32, '0') + "\n"},
        {"an empty hello", "hello \n"},
        {"an overlong line", std::string(kMaxLinkLineBytes + 10, 'a') + "\n"},
        {"an overlong line without end", std::string(3 * kMaxLinkLineBytes, 'a')},
    };
    for (const Case& c : cases) {
        auto taken = Await();
        win32::UniqueSocket intruder = Connect();
        ASSERT_TRUE(intruder) << c.name;
        // The last case sends no newline at all, so it can be turned away only for its length, not
        // at the end of a line.
        SendText(intruder.get(), c.first_line);
        // Turned away before the child has even connected.
        EXPECT_TRUE(ClosedByPeer(intruder.get())) << c.name;
        win32::UniqueSocket child = Connect();
        // The hello and the next line go out in one send. What was read beyond the hello has to
        // come back in `rest`, or the child's first real line would be lost.
        SendText(child.get(), HelloLine(secret_) + "\nready\n");
        std::optional<HelloConnection> got = taken.get();
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->rest, "ready\n") << c.name;
        // The connection taken is the child's own.
        SendText(got->socket.get(), "place\n");
        // Zeroed, and read with one byte to spare, so the text is terminated for the string
        // comparison.
        char buf[16] = {};
        ASSERT_TRUE(WaitReadable(child.get(), 5000)) << c.name;
        EXPECT_EQ(::recv(child.get(), buf, sizeof buf - 1, 0), 6) << c.name;
        EXPECT_STREQ(buf, "place\n") << c.name;
    }
}

TEST_F(LinkAccept, SilentOrVanishingConnectionsFirstDoNotHoldTheChildUp) {
    struct Case {
        const char* name;
        int silent, vanishing;
    } cases[] = {
        {"one silent", 1, 0},
        {"a flood of silent ones", 40, 0},
        {"some that close at once", 0, 5},
        {"both", 12, 12},
    };
    for (const Case& c : cases) {
        auto taken = Await();
        std::vector<win32::UniqueSocket> intruders;
        // Kept in the vector so that they stay open, saying nothing, while the child is waited
        // for.
        for (int i = 0; i < c.silent; ++i) intruders.push_back(Connect());
        for (int i = 0; i < c.vanishing; ++i) Connect();  // closed again at once
        // The child connects last, behind all the others.
        win32::UniqueSocket child = Connect();
        SendText(child.get(), HelloLine(secret_) + "\n");
        std::optional<HelloConnection> got = taken.get();
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->rest, "") << c.name;
    }
}

TEST_F(LinkAccept, NoRightConnectionWithinTheTimeoutIsNone) {
    // A short limit, since this wait is meant to run out.
    auto taken = Await(400);
    win32::UniqueSocket intruder = Connect();
    SendText(intruder.get(), "ready\n");
    EXPECT_FALSE(taken.get());
    // Without a secret to check nothing is ever taken.
    win32::UniqueSocket child = Connect();
    SendText(child.get(), "hello \n");
    // Called directly, without a second thread: the child has already connected and sent its line,
    // which waits in the listener's queue. That line is exactly the hello of an empty secret.
    EXPECT_FALSE(AcceptHello(listener_.get(), "", 400, nullptr, L"the test's port"));
}
