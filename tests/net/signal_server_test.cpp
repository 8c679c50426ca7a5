// The signalling server as a separate process on loopback in the test's
// private network, driven by scripted WebSocket clients.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "net/private_network.h"
#include "net/rtc_wait.h"
#include "net/rtc_link.h"
#include "net/signal_server_process.h"

namespace ferox {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test::settle;

// The characters a room code may contain: no I, O, U or V and no 0 or 1, which leaves 30.
constexpr const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTWXYZ23456789";

// One scripted client: every text frame it receives, and whether the server
// closed it.
class client {
public:
    // All handlers are installed before open(), so neither the welcome nor an immediate close can
    // be missed. They run on the loop thread and share m_ with the waiting test.
    explicit client(const std::string &url) : ws_(rtc::web_socket::create()) {
        ws_->on_message([this](rtc::message msg) {
            std::lock_guard<std::mutex> lock(m_);
            // Binary frames are not queued, so next() hands out text only.
            if (!msg.binary) inbox_.emplace_back(msg.bytes.begin(), msg.bytes.end());
            cv_.notify_all();
        });
        ws_->on_open([this] {
            std::lock_guard<std::mutex> lock(m_);
            open_ = true;
            cv_.notify_all();
        });
        ws_->on_closed([this] {
            std::lock_guard<std::mutex> lock(m_);
            closed_ = true;
            cv_.notify_all();
        });
        ws_->open(url, 5000);
    }
    ~client() {
        // The handlers capture this. They are removed first, then settle() waits for a running
        // one, and only then may the mutex and queue be destroyed.
        ws_->reset_callbacks();
        settle();
    }

    bool wait_open() {
        std::unique_lock<std::mutex> lock(m_);
        // A close also ends the wait, so a failed connection returns false at once instead of
        // after 5 s. One that opened and then closed still counts as opened.
        return cv_.wait_for(lock, 5s, [&] { return open_ || closed_; }) && open_;
    }
    // The next message, or nothing within `limit`.
    std::optional<json> next(std::chrono::milliseconds limit = 5s) {
        // Takes the oldest unread message, so tests must read in arrival order. Text that is not
        // JSON makes parse() throw, which fails the test.
        std::unique_lock<std::mutex> lock(m_);
        if (!cv_.wait_for(lock, limit, [&] { return !inbox_.empty(); })) return std::nullopt;
        std::string text = inbox_.front();
        inbox_.pop_front();
        return json::parse(text);
    }
    bool wait_closed() {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, 5s, [&] { return closed_; });
    }
    // A failed ASSERT leaves only this method; the test goes on and usually fails at its next
    // wait.
    void send(const json &msg) { ASSERT_TRUE(ws_->send(msg.dump())); }
    void send_text(const std::string &text) { ASSERT_TRUE(ws_->send(text)); }
    void close() { ws_->close(); }

private:
    std::shared_ptr<rtc::web_socket> ws_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> inbox_;
    bool open_ = false, closed_ = false;
};

class SignalServer : public ::testing::Test {
protected:
    void SetUp() override {
        FEROX_NEED_PRIVATE_NETWORK();
        // The STUN address only has to come back in the welcome's iceServers.
        ASSERT_TRUE(server_.start({"--stun", "stun:10.9.8.7:3478"})) << "the server did not start";
        base_ = server_.url();
    }
    void TearDown() override {
        // The port stays 0 when the test was skipped or the server never came up, and then there
        // is no exit status to judge.
        if (server_.port != 0) {
            // stop() sends SIGTERM and returns -1 for a process that died from a signal, so 0
            // requires the server to handle the request and exit by itself.
            EXPECT_EQ(server_.stop(), 0) << "the server did not exit cleanly";
        }
    }

    // A host with its welcome.
    std::unique_ptr<client> host(json *welcome, const std::string &prefix = "") {
        // On failure the welcome is left as it was and the client is still returned, so the caller
        // never gets a null pointer.
        auto c = std::make_unique<client>(base_ + prefix + "/v1/rooms/host");
        EXPECT_TRUE(c->wait_open());
        auto w = c->next();
        EXPECT_TRUE(w);
        if (w) *welcome = *w;
        return c;
    }
    // A guest of the room with its welcome; the host hears of it.
    std::unique_ptr<client> guest(client &h, const json &room, json *welcome) {
        auto c = std::make_unique<client>(base_ + "/v1/rooms/" + room["code"].get<std::string>());
        EXPECT_TRUE(c->wait_open());
        auto w = c->next();
        EXPECT_TRUE(w);
        if (!w) return c;
        *welcome = *w;
        // Consumes the host's notice, so a test starts with an empty host queue. It also means the
        // host must have no unread message when a guest is added.
        auto joined = h.next();
        EXPECT_TRUE(joined);
        if (joined) {
            EXPECT_EQ(*joined, (json{{"type", "peer-joined"}, {"id", (*w)["id"]}}));
        }
        return c;
    }

    test::signal_server_process server_;
    std::string base_;
};

TEST_F(SignalServer, OpensRoomsAndWelcomesHostAndGuests) {
    json hw, gw, gw2;
    // The prefix shows that the server accepts a path with something in front of /v1.
    auto h = host(&hw, "/some/prefix");
    EXPECT_EQ(hw["type"], "welcome");
    const std::string code = hw["code"];
    ASSERT_EQ(code.size(), 6u);
    for (char ch : code) EXPECT_NE(std::string(kAlphabet).find(ch), std::string::npos) << code;
    EXPECT_EQ(hw["id"], hw["hostId"]);
    // The id is one the server made up, not the word from the request path.
    EXPECT_NE(hw["id"], "host");
    EXPECT_EQ(hw["iceServers"], json::parse(R"([{"urls":["stun:10.9.8.7:3478"]}])"));

    auto g = guest(*h, hw, &gw);
    auto g2 = guest(*h, hw, &gw2);
    EXPECT_EQ(gw["hostId"], hw["id"]);
    EXPECT_EQ(gw["code"], code);
    EXPECT_NE(gw["id"], hw["id"]);
    EXPECT_NE(gw["id"], gw2["id"]);
    EXPECT_EQ(gw["iceServers"], hw["iceServers"]);

    // A second host gets another room.
    json hw2;
    auto h2 = host(&hw2);
    EXPECT_NE(hw2["code"], code);
    EXPECT_NE(hw2["id"], hw["id"]);
}

TEST_F(SignalServer, RefusesUnknownRoomsAndPaths) {
    json hw;
    auto h = host(&hw);
    std::string lower = hw["code"];
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The first three have the right path shape but name no room: an unused code, the real code in
    // lower case, and the real code with a seventh character. The others do not have a known
    // shape.
    struct row {
        std::string path, message;
    } rows[] = {
        {"/v1/rooms/ZZZZZZ", "room not found"},
        {"/v1/rooms/" + lower, "room not found"},
        {"/v1/rooms/" + hw["code"].get<std::string>() + "X", "room not found"},
        {"/v1/rooms/" + hw["code"].get<std::string>() + "/host", "unknown request path"},
        {"/v1/rooms/", "unknown request path"},
        {"/v2/rooms/host", "unknown request path"},
    };
    for (auto &r : rows) {
        client c(base_ + r.path);
        // A refusal arrives as a message on an opened socket followed by a close, not as a failed
        // handshake.
        auto msg = c.next();
        ASSERT_TRUE(msg) << r.path;
        EXPECT_EQ(*msg, (json{{"type", "error"}, {"message", r.message}})) << r.path;
        EXPECT_TRUE(c.wait_closed()) << r.path;
    }
    // The host heard of none of them.
    EXPECT_FALSE(h->next(200ms));
}

TEST_F(SignalServer, RelaysWithinTheRoomAndFromGuestsOnlyToTheirHost) {
    json hw, gw, gw2, ow, ogw;
    auto h = host(&hw);
    auto g = guest(*h, hw, &gw);
    auto g2 = guest(*h, hw, &gw2);
    auto other = host(&ow);
    auto og = guest(*other, ow, &ogw);

    h->send({{"type", "signal"}, {"to", gw["id"]}, {"signalType", "offer"}, {"description", "v=0\r\nX"}});
    auto got = g->next();
    ASSERT_TRUE(got);
    // The whole object is compared: "to" must be gone and "from" must be the sender's id as the
    // server knows it.
    EXPECT_EQ(*got, (json{{"type", "signal"}, {"from", hw["id"]}, {"signalType", "offer"}, {"description", "v=0\r\nX"}}));

    // Dropped: a guest to another guest, to itself, to a stranger; a host to
    // another room's guest or an unknown id; a signal without "to".
    g->send({{"type", "signal"}, {"to", gw2["id"]}, {"signalType", "candidate"}, {"candidate", "c1"}});
    g->send({{"type", "signal"}, {"to", gw["id"]}, {"signalType", "candidate"}, {"candidate", "c2"}});
    g->send({{"type", "signal"}, {"to", ow["id"]}, {"signalType", "candidate"}, {"candidate", "c3"}});
    h->send({{"type", "signal"}, {"to", ogw["id"]}, {"signalType", "offer"}, {"description", "d"}});
    h->send({{"type", "signal"}, {"to", "nobody"}, {"signalType", "offer"}, {"description", "d"}});
    g->send({{"type", "signal"}, {"signalType", "candidate"}, {"candidate", "c4"}});
    // Passed on, in order, with "mid" and unknown keys dropped.
    g->send({{"type", "signal"}, {"to", hw["id"]}, {"signalType", "candidate"}, {"candidate", "c5"}, {"mid", "0"},
             {"extra", 1}});
    g->send({{"type", "signal"}, {"to", hw["id"]}, {"signalType", "answer"}, {"description", "a"}});

    auto c5 = h->next();
    ASSERT_TRUE(c5);
    // c4 was sent earlier on the same connection, so c5 being first shows that c4 was dropped.
    // "mid" is kept and "extra" is removed.
    EXPECT_EQ(*c5,
              (json{{"type", "signal"}, {"from", gw["id"]}, {"signalType", "candidate"}, {"candidate", "c5"}, {"mid", "0"}}));
    auto answer = h->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["signalType"], "answer");
    // The waits add up: after 200 ms here the rest need only 50 ms each, and by the last one the
    // host has had 400 ms for a stray message.
    EXPECT_FALSE(g2->next(200ms));
    EXPECT_FALSE(g->next(50ms));
    EXPECT_FALSE(other->next(50ms));
    EXPECT_FALSE(og->next(50ms));
    EXPECT_FALSE(h->next(50ms));
}

TEST_F(SignalServer, IgnoresMalformedMessagesAndStaysUsable) {
    json hw, gw;
    auto h = host(&hw);
    auto g = guest(*h, hw, &gw);
    // One kind of damage each: no JSON, JSON that is not an object, a type that is no string, a
    // missing type, a type only the server sends, a numeric "to", and empty text.
    for (const char *text : {"not json", "[1,2]", "\"signal\"", R"({"type":7,"to":"x"})", R"({"to":"x"})",
                             R"({"type":"welcome","id":"host"})", R"({"type":"signal","to":5})", ""})
        g->send_text(text);
    g->send({{"type", "signal"}, {"to", hw["id"]}, {"signalType", "answer"}, {"description", "still here"}});
    // The host's next message is the valid one, so nothing from the malformed texts was relayed.
    auto got = h->next();
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["description"], "still here");

    // A message over the size limit ends that connection only.
    g->send_text(json{{"type", "signal"}, {"to", hw["id"]}, {"description", std::string(70000, 'x')}}.dump());
    // The 70000-character description alone takes the message over the limit, and the server
    // answers by closing the guest's socket.
    EXPECT_TRUE(g->wait_closed());
    // The host's connection survives and is told of the loss just as for an ordinary departure.
    auto left = h->next();
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (json{{"type", "peer-left"}, {"id", gw["id"]}}));
}

TEST_F(SignalServer, TellsWhoLeftAndClosesTheRoomWithItsHost) {
    json hw, gw, gw2;
    auto h = host(&hw);
    auto g = guest(*h, hw, &gw);
    auto g2 = guest(*h, hw, &gw2);
    g->close();
    auto left = h->next();
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (json{{"type", "peer-left"}, {"id", gw["id"]}}));

    h->close();
    // This is the first message g2 gets after its welcome, so guests are not told when another
    // guest leaves, only when the host does.
    auto host_left = g2->next();
    ASSERT_TRUE(host_left);
    EXPECT_EQ(*host_left, (json{{"type", "peer-left"}, {"id", hw["id"]}}));
    EXPECT_TRUE(g2->wait_closed());

    // Tried only after g2 was notified and closed, so the room is already gone and its code no
    // longer admits anyone.
    client late(base_ + "/v1/rooms/" + hw["code"].get<std::string>());
    auto refused = late.next();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["message"], "room not found");
}

}  // namespace
}  // namespace ferox
