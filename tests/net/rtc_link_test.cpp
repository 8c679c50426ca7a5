// Two peer connections of this process talking over loopback inside the
// test's private network: negotiation, channels, message sizes, buffered
// amount, closing and the heartbeat's loss detection.
#include "net/rtc_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include "net/private_network.h"
#include "net/rtc_wait.h"

namespace ferox {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::settle;

// What one side has seen, filled on the loop thread.
struct seen {
    std::mutex m;
    // Holds strong references, so a channel the peer opened stays alive until TearDown clears the
    // list, even after it has closed.
    std::vector<std::shared_ptr<rtc::data_channel>> incoming;
    std::vector<rtc::connection_state> states;
    std::vector<std::string> descriptions;

    // Null until a channel with this label has arrived. With equal labels the earliest wins,
    // closed or not, so tests that look channels up need distinct labels.
    std::shared_ptr<rtc::data_channel> channel(const std::string &label) {
        std::lock_guard<std::mutex> lock(m);
        for (auto &c : incoming)
            if (c->label() == label) return c;
        return nullptr;
    }
    // Searches the whole history rather than the latest entry, so a state that was passed through
    // quickly still counts.
    bool saw(rtc::connection_state s) {
        std::lock_guard<std::mutex> lock(m);
        return std::find(states.begin(), states.end(), s) != states.end();
    }
};

// Received messages of one channel.
struct inbox {
    std::mutex m;
    std::vector<rtc::message> messages;
    bool closed = false;

    // Kept so that the destructor can detach from each channel; the handlers installed by attach()
    // point into this object.
    std::vector<std::shared_ptr<rtc::data_channel>> attached;

    ~inbox() {
        // Detaching comes first so that no new callback starts; settle() then waits out one
        // already running. In the other order a message could still reach a destroyed inbox.
        for (auto &c : attached) c->reset_callbacks();
        settle();
    }
    void attach(const std::shared_ptr<rtc::data_channel> &c) {
        attached.push_back(c);
        // Captures this, so the inbox must stay where it is while attached. The handler runs on
        // the loop thread, hence the lock here and in the readers.
        c->on_message([this](rtc::message msg) {
            std::lock_guard<std::mutex> lock(m);
            messages.push_back(std::move(msg));
        });
        c->on_closed([this] {
            std::lock_guard<std::mutex> lock(m);
            closed = true;
        });
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(m);
        return messages.size();
    }
    bool is_closed() {
        std::lock_guard<std::mutex> lock(m);
        return closed;
    }
};

// Wires two peers' descriptions and candidates to each other directly.
void wire(const std::shared_ptr<rtc::peer_connection> &from, const std::shared_ptr<rtc::peer_connection> &to,
          seen &from_seen) {
    // Each peer's handlers refer to the other peer. Strong pointers both ways would form a cycle
    // and neither connection would ever be freed.
    std::weak_ptr<rtc::peer_connection> target = to;
    from->on_local_description([target, &from_seen](std::string type, std::string sdp) {
        {
            // The lock covers only the record and is released before the other peer is called, so
            // this mutex is not held across that call.
            std::lock_guard<std::mutex> lock(from_seen.m);
            from_seen.descriptions.push_back(type);
        }
        if (auto t = target.lock()) t->set_remote_description(type, sdp);
    });
    from->on_local_candidate([target](std::string candidate, std::string mid) {
        if (auto t = target.lock()) t->add_remote_candidate(candidate, mid);
    });
    from->on_state_change([&from_seen](rtc::connection_state s) {
        std::lock_guard<std::mutex> lock(from_seen.m);
        from_seen.states.push_back(s);
    });
    from->on_data_channel([&from_seen](std::shared_ptr<rtc::data_channel> c) {
        std::lock_guard<std::mutex> lock(from_seen.m);
        from_seen.incoming.push_back(c);
    });
}

// Peer a is the offering side because it creates the first channels. Handlers refer to a_seen and
// b_seen, so TearDown detaches them all before anything is released.
class RtcLink : public ::testing::Test {
protected:
    void SetUp() override {
        FEROX_NEED_PRIVATE_NETWORK();
        rtc::set_loopback_candidates(true);
        a = rtc::peer_connection::create({});
        b = rtc::peer_connection::create({});
        // Both directions are wired before any channel exists: creating the first channel sets off
        // the negotiation, and a description produced before that would have no handler to carry
        // it across.
        wire(a, b, a_seen);
        wire(b, a, b_seen);
    }
    void TearDown() override {
        // The heartbeat setting belongs to the process, not to a connection, so the short one used
        // by a single test must not leak into the next.
        rtc::set_heartbeat({});
        for (auto *p : {&a, &b}) {
            // Null when SetUp ended before creating the peers, for example where there is no
            // private network.
            if (!*p) continue;
            (*p)->reset_callbacks();
            (*p)->close();
        }
        // These stay null in tests that stopped before or inside open_pair(), so each is checked.
        for (auto *c : {&a_dgram, &a_stream, &b_dgram, &b_stream})
            if (*c) (*c)->reset_callbacks();
        for (auto &c : b_seen.incoming) c->reset_callbacks();
        for (auto &c : a_seen.incoming) c->reset_callbacks();
        // Lets handlers already running finish before the channels and peers they may be using are
        // released. The second settle() below does the same for work queued by the release itself.
        settle();
        a_dgram = a_stream = b_dgram = b_stream = nullptr;
        a_seen.incoming.clear();
        b_seen.incoming.clear();
        a = b = nullptr;
        settle();
        // The pipelines must go; on a machine busy with other test runs
        // that has taken more than 5 s, so the limit only catches a hang.
        EXPECT_TRUE(rtc::wait_for_teardown(20000));
    }

    // The offering side opens a datagram and a stream channel; both arrive.
    void open_pair() {
        a_dgram = a->create_data_channel("dgram", true);
        a_stream = a->create_data_channel("stream", false);
        // The answering side's channels exist only after negotiation, so b_dgram and b_stream can
        // be fetched only once both labels have arrived.
        ASSERT_TRUE(eventually([&] { return b_seen.channel("dgram") && b_seen.channel("stream"); }));
        b_dgram = b_seen.channel("dgram");
        b_stream = b_seen.channel("stream");
        // Arrival at b does not say that a's ends are open yet, so those are waited for
        // separately. A failed ASSERT here leaves only this function, not the calling test.
        ASSERT_TRUE(eventually([&] { return a_stream->is_open() && a_dgram->is_open(); }));
        ASSERT_TRUE(b_stream->is_open() && b_dgram->is_open());
    }

    // Declared before the peers and channels, so these records are destroyed after them.
    seen a_seen, b_seen;
    std::shared_ptr<rtc::peer_connection> a, b;
    std::shared_ptr<rtc::data_channel> a_dgram, a_stream, b_dgram, b_stream;
};

TEST_F(RtcLink, NegotiatesByItselfAndOpensBothKindsOfChannel) {
    open_pair();
    // Comparing with a one-element list also proves that opening two channels took a single offer
    // and a single answer.
    EXPECT_EQ(a_seen.descriptions, std::vector<std::string>{"offer"});
    EXPECT_EQ(b_seen.descriptions, std::vector<std::string>{"answer"});
    EXPECT_TRUE(a_dgram->is_datagram());
    EXPECT_TRUE(b_dgram->is_datagram());
    EXPECT_FALSE(b_stream->is_datagram());
    EXPECT_TRUE(eventually([&] { return a->state() == rtc::connection_state::connected; }));
    // The megabyte test sends chunks of exactly 65536 bytes and depends on this minimum.
    EXPECT_GE(a_stream->max_message_size(), 65536u);

    // A channel opened by the answering side later needs no new offer.
    auto late = b->create_data_channel("late", false);
    EXPECT_TRUE(eventually([&] { return a_seen.channel("late") != nullptr; }));
    EXPECT_TRUE(eventually([&] { return late->is_open(); }));
    // Still the one answer from the start: the late channel travelled over the existing
    // connection.
    EXPECT_EQ(b_seen.descriptions.size(), 1u);
}

TEST_F(RtcLink, ReliableMessagesArriveWholeAndInOrderUpToTheLimit) {
    open_pair();
    inbox in;
    in.attach(b_stream);
    const std::size_t max = a_stream->max_message_size();
    std::vector<std::size_t> sizes = {1, 3, 1000, 16384, max};
    for (std::size_t n : sizes) {
        std::vector<std::uint8_t> bytes(n);
        // The fill starts at the size modulo 256 and counts up, wrapping after 255. Size 3 gives
        // 3, 4, 5 and size 1000 starts at 232, so a truncated or shifted message does not compare
        // equal.
        std::iota(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(n));
        std::string why;
        ASSERT_TRUE(a_stream->send(bytes.data(), n, &why)) << n << ": " << why;
    }
    // One byte over the limit, and an empty message, are refused and the
    // channel stays usable.
    std::vector<std::uint8_t> big(max + 1, 7);
    std::string why;
    EXPECT_FALSE(a_stream->send(big.data(), big.size(), &why));
    EXPECT_FALSE(why.empty());
    // The same valid buffer is passed with length 0, so the length alone is the cause of the
    // refusal.
    EXPECT_FALSE(a_stream->send(big.data(), 0));
    EXPECT_TRUE(a_stream->is_open());
    // A marker sent after the refusals. Five sizes plus this make six messages, and with 42 as the
    // last one nothing of the refused sends can have slipped in between.
    const std::uint8_t last = 42;
    ASSERT_TRUE(a_stream->send(&last, 1));

    ASSERT_TRUE(eventually([&] { return in.count() == sizes.size() + 1; }));
    // Declared after the inbox and therefore released before its destructor runs, whose settle()
    // could otherwise wait for a handler blocked on this mutex.
    std::lock_guard<std::mutex> lock(in.m);
    for (std::size_t i = 0; i < sizes.size(); i++) {
        std::vector<std::uint8_t> want(sizes[i]);
        std::iota(want.begin(), want.end(), static_cast<std::uint8_t>(sizes[i]));
        EXPECT_EQ(in.messages[i].bytes, want) << "message " << i;
        EXPECT_TRUE(in.messages[i].binary);
    }
    EXPECT_EQ(in.messages.back().bytes, std::vector<std::uint8_t>{42});
}

TEST_F(RtcLink, AMegabyteArrivesIntactAndTheBufferDrains) {
    open_pair();
    inbox in;
    in.attach(b_stream);
    std::mutex m;
    bool low = false;
    // With a threshold of 0 the callback reports a completely drained buffer. It writes to locals
    // of this test, which is why it is removed at the end.
    a_stream->on_buffered_amount_low(0, [&] {
        std::lock_guard<std::mutex> lock(m);
        low = true;
    });
    constexpr std::size_t kTotal = 1 << 20, kChunk = 65536;
    std::vector<std::uint8_t> data(kTotal);
    // The shifted term keeps neighbouring chunks different: byte 0 is 0 while byte 65536 is 128,
    // so two of them arriving swapped would fail the comparison.
    for (std::size_t i = 0; i < kTotal; i++) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    std::size_t most = 0;
    for (std::size_t off = 0; off < kTotal; off += kChunk) {
        ASSERT_TRUE(a_stream->send(data.data() + off, kChunk));
        // Sampled right after each send to catch the peak. If it never rose above 0, seeing the
        // buffer at 0 later would prove nothing.
        most = std::max(most, a_stream->buffered_amount());
    }
    EXPECT_GT(most, 0u);
    // 1048576 / 65536 is 16 messages; each send must arrive as one message, neither split nor
    // merged.
    ASSERT_TRUE(eventually([&] { return in.count() == kTotal / kChunk; }));
    std::vector<std::uint8_t> got;
    {
        std::lock_guard<std::mutex> lock(in.m);
        for (auto &msg : in.messages) got.insert(got.end(), msg.bytes.begin(), msg.bytes.end());
    }
    EXPECT_TRUE(got == data);
    EXPECT_TRUE(eventually([&] { return a_stream->buffered_amount() == 0; }));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(m);
        return low;
    }));
    // Must happen before m and low go out of scope, with settle() waiting for a callback that is
    // still using them.
    a_stream->reset_callbacks();
    settle();
}

TEST_F(RtcLink, DatagramsAreDeliveredAndHeartbeatsAreNot) {
    open_pair();
    inbox in;
    in.attach(b_dgram);
    // Long enough for several heartbeats to pass both ways.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * rtc::heartbeat().interval_ms));
    const std::uint8_t frame[] = {1, 0, 2, 0, 9};
    ASSERT_TRUE(a_dgram->send(frame, sizeof frame));
    ASSERT_TRUE(eventually([&] { return in.count() >= 1; }));
    // Extra time for a stray heartbeat to turn up behind the frame; the exact count below would
    // then be 2.
    std::this_thread::sleep_for(100ms);
    std::lock_guard<std::mutex> lock(in.m);
    ASSERT_EQ(in.messages.size(), 1u);
    EXPECT_EQ(in.messages[0].bytes, std::vector<std::uint8_t>(frame, frame + sizeof frame));
}

TEST_F(RtcLink, ClosingAChannelReachesBothSidesAndLeavesTheOthersOpen) {
    open_pair();
    inbox here, there;
    here.attach(a_stream);
    there.attach(b_stream);
    a_stream->close();
    EXPECT_TRUE(eventually([&] { return here.is_closed() && there.is_closed(); }));
    // A closed channel refuses a send through its return value, while the datagram channel on the
    // same connection carries on.
    EXPECT_FALSE(a_stream->send("x", 1));
    EXPECT_TRUE(a_dgram->is_open());
    EXPECT_TRUE(b_dgram->is_open());
}

TEST_F(RtcLink, AChannelOpenedRightAfterAnotherClosedReachesThePeer) {
    open_pair();
    // As the game does with its streams: one is used and closed by the
    // side that answers it, and the side that opened it opens the next as
    // soon as it sees the close, before the other side has finished closing.
    // Each new channel must reach the other side as a channel of its own
    // and carry its message there.
    for (int i = 0; i < 8; i++) {
        // A fresh label each round, since b_seen keeps the closed channels and channel() would
        // return the first one with a repeated label.
        const std::string label = "s" + std::to_string(i);
        auto c = a->create_data_channel(label, false);
        ASSERT_TRUE(eventually([&] { return c->is_open(); })) << label;
        ASSERT_TRUE(c->send("hello", 5)) << label;
        std::shared_ptr<rtc::data_channel> got;
        ASSERT_TRUE(eventually([&] { return (got = b_seen.channel(label)) != nullptr; }, 5s)) << label;
        inbox in;
        in.attach(got);
        EXPECT_TRUE(eventually([&] { return in.count() == 1; }, 5s)) << label;
        got->close();
        // Only the opener's view is awaited. Waiting for got to close as well would remove the
        // overlap this test is about.
        ASSERT_TRUE(eventually([&] { return c->is_closed(); }, 5s)) << label;
        c->reset_callbacks();
    }
}

TEST_F(RtcLink, ClosingTheConnectionClosesItsChannelsAtOnce) {
    open_pair();
    inbox stream, dgram;
    stream.attach(a_stream);
    dgram.attach(a_dgram);
    a->close();
    EXPECT_EQ(a->state(), rtc::connection_state::closed);
    // Checked without waiting: the state has to change before close() returns. The callbacks come
    // through the loop thread, so those get up to a second.
    EXPECT_TRUE(a_stream->is_closed());
    EXPECT_TRUE(eventually([&] { return stream.is_closed() && dgram.is_closed(); }, 1s));
    EXPECT_TRUE(eventually([&] { return a_seen.saw(rtc::connection_state::closed); }, 1s));
}

TEST_F(RtcLink, AVanishedPeerIsNoticedByTheHeartbeat) {
    // Set before the channels open, so the short timing applies for their whole life; TearDown
    // puts the default back.
    rtc::set_heartbeat({100, 1000});
    open_pair();
    inbox stream, dgram;
    stream.attach(b_stream);
    dgram.attach(b_dgram);
    // The offering side goes silent without a word: its callbacks are gone
    // and its pipeline stops.
    a->reset_callbacks();
    a->close();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return stream.is_closed() && dgram.is_closed(); }, 5s));
    // The wait above allows 5 s but the limit is 3 s, so closes noticed after 4 s fail here on
    // time rather than as missing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(b_seen.saw(rtc::connection_state::failed) || b_stream->is_closed());
}

TEST(RtcSocket, RefusesOtherSchemesAndReportsARefusedPort) {
    FEROX_NEED_PRIVATE_NETWORK();
    auto ws = rtc::web_socket::create();
    // Bad addresses throw from open() itself instead of reaching on_error, and the same socket is
    // used again below. The second has an unclosed bracket.
    EXPECT_THROW(ws->open("http://127.0.0.1:1/"), std::invalid_argument);
    EXPECT_THROW(ws->open("ws://[::1/"), std::invalid_argument);

    std::mutex m;
    std::vector<std::string> events;
    ws->on_error([&](std::string e) {
        std::lock_guard<std::mutex> lock(m);
        events.push_back("error " + e);
    });
    ws->on_closed([&] {
        std::lock_guard<std::mutex> lock(m);
        events.push_back("closed");
    });
    ws->on_open([&] {
        std::lock_guard<std::mutex> lock(m);
        events.push_back("open");
    });
    // Relies on nothing listening on port 9 inside the private network, so the connection is
    // refused quickly.
    ws->open("ws://127.0.0.1:9/v1/rooms/host");
    const bool both = eventually([&] {
        std::lock_guard<std::mutex> lock(m);
        return events.size() >= 2;
    }, 3s);
    // Detached before the first ASSERT, because an early return would otherwise leave handlers
    // pointing at m and events. After settle() the list can be read without the lock.
    ws->reset_callbacks();
    settle();
    ASSERT_TRUE(both);
    // rfind with position 0 matches only at the start, making this a prefix test; the rest of the
    // error text is free.
    EXPECT_EQ(events[0].rfind("error ", 0), 0u) << events[0];
    EXPECT_EQ(events[1], "closed");
    EXPECT_FALSE(ws->is_open());
    EXPECT_FALSE(ws->send("{}"));
}

}  // namespace
}  // namespace ferox
