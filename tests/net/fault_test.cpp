// The fault-injecting wrapper: its settings, the faults it makes (and that
// one seed makes the same ones), select over held datagrams, streams left
// alone, and the variable that turns it on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "conformance.h"
#include "mem_transport.h"
#include "net/fault.h"
#include "net/tcpip.h"
#include "posix_peer.h"
#include "private_network.h"

namespace ferox::test {
namespace {

// Lays a fault_protocol over one machine of an in-memory network, and at the end over the real
// transport, and compares what comes out of it with the settings that went in. Apart from that
// last test, time is the variable fake_now, which the wrapper reads through fake_clock: a held
// datagram comes due when a test moves the variable, without sleeping. The run() helper sends a
// numbered series and returns the deliveries and the wrapper's own tally, which the statistical
// tests check against each other. Since fake_now is shared, run() and the select test set their
// own starting time.
uint64_t fake_now = 0;
uint64_t fake_clock() { return fake_now; }

TEST(FaultSettings, ReadFromTheVariablesText) {
    fault_settings s;
    std::string why;
    ASSERT_TRUE(parse_fault_settings("seed=7,loss=0.05,dup=0.01,delay=30,jitter=20", s, why)) << why;
    EXPECT_EQ(s.seed, 7u);
    // Chances are kept as whole parts per million: 0.05 becomes 50000 and 0.01 becomes 10000.
    EXPECT_EQ(s.loss_ppm, 50000u);
    EXPECT_EQ(s.dup_ppm, 10000u);
    EXPECT_EQ(s.delay_ms, 30);
    EXPECT_EQ(s.jitter_ms, 20);
    // The same s is parsed into again, so an empty text has to put the defaults back rather than
    // keep seed 7 and the 30 ms delay from above.
    ASSERT_TRUE(parse_fault_settings("", s, why));
    EXPECT_EQ(s.seed, 1u);
    EXPECT_EQ(s.loss_ppm, 0u);
    EXPECT_EQ(s.delay_ms, 0);
    ASSERT_TRUE(parse_fault_settings("jitter=40,", s, why)) << why;
    EXPECT_EQ(s.jitter_ms, 40);

    for (const char *bad : {"loss=1.5", "loss=-0.1", "loss=", "loss=x", "delay=-1", "delay=60001", "jitter=5ms",
                            "seed=-3", "drop=0.1", "loss"}) {
        // The 99 marks the caller's own settings: a text that fails anywhere must leave them as
        // they were and still give a reason in why.
        fault_settings kept;
        kept.delay_ms = 99;
        EXPECT_FALSE(parse_fault_settings(bad, kept, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
        EXPECT_EQ(kept.delay_ms, 99) << "nothing taken from a bad text: " << bad;
    }
}

// One machine sends numbered datagrams to another, whose transport is
// wrapped, five per 10 ms; what arrives when, as (time, number) pairs.
struct delivery {
    // The fake time at which the datagram was read, not when it came due, so it always falls on a
    // 10 ms step.
    uint64_t at;
    int number;
    bool operator==(const delivery &) const = default;
};

struct run_result {
    std::vector<delivery> got;
    fault_protocol::tally counts;
};

// Only the receiving machine is wrapped, so faults are made on arrival and the sender notices
// nothing. The 20 steps beyond total / 5 add 200 ms without sends, enough to let out what a 30 ms
// delay and 20 ms of jitter still hold.
run_result run(const fault_settings &settings, int total = 500) {
    mem_network network;
    mem_protocol sender(network, "10.0.0.1");
    mem_protocol receiver(network, "10.0.0.2");
    fault_protocol faulty(receiver, settings, fake_clock);
    fake_now = 1000;
    std::unique_ptr<net_socket> in(faulty.create_listen_socket(5000, net_socket::SOCKET_DATAGRAM));
    const char *text = "10.0.0.2:5000";
    std::unique_ptr<net_socket> out(sender.connect_to_server(text, 0, 0, net_socket::SOCKET_DATAGRAM));
    run_result r;
    // An empty result stands for a failed setup; the callers notice it because they check for
    // deliveries or for the number that arrived.
    if (!in || !out) return r;
    int sent = 0;
    for (int step = 0; step < total / 5 + 20; ++step) {
        // Numbers 0 to 4 leave at 1000, 5 to 9 at 1010 and so on. The clock moves before the reads
        // below, so even without faults a datagram is read one step after it was sent.
        for (int k = 0; k < 5 && sent < total; ++k, ++sent) out->write(&sent, sizeof sent, nullptr);
        fake_now += 10;
        int n = 0;
        while (in->read(&n, sizeof n, nullptr) == static_cast<int>(sizeof n)) r.got.push_back({fake_now, n});
    }
    r.counts = faulty.counts();
    return r;
}

TEST(FaultWrapper, OneSeedMakesTheSameFaults) {
    fault_settings s;
    std::string why;
    ASSERT_TRUE(parse_fault_settings("seed=7,loss=0.1,dup=0.05,delay=30,jitter=20", s, why));
    const run_result a = run(s), b = run(s);
    // Two runs that both failed to open their sockets would compare equal, so an empty result is
    // ruled out first.
    ASSERT_FALSE(a.got.empty());
    EXPECT_EQ(a.got, b.got);
    s.seed = 8;
    EXPECT_NE(run(s).got, a.got) << "another seed, other faults";
}

TEST(FaultWrapper, LosesDuplicatesDelaysAndReorders) {
    fault_settings s;
    std::string why;
    ASSERT_TRUE(parse_fault_settings("seed=3,loss=0.1,dup=0.05,delay=30,jitter=20", s, why));
    const run_result r = run(s, 1000);
    EXPECT_EQ(r.counts.arrived, 1000u);
    // About 100 of 1000 are expected to be lost and about 50 doubled; the wide bounds allow for
    // chance without tying the test to one sequence of random numbers.
    EXPECT_GT(r.counts.dropped, 60u);
    EXPECT_LT(r.counts.dropped, 140u);
    EXPECT_GT(r.counts.duplicated, 20u);
    EXPECT_LT(r.counts.duplicated, 80u);
    // The balance holds only if nothing is still held when run() ends: 100 lost and 45 doubled
    // would have to give exactly 945 reads.
    EXPECT_EQ(r.got.size(), r.counts.arrived - r.counts.dropped + r.counts.duplicated);

    // Datagram i was sent at 1000 + 10 * (i / 5) and is read at the first
    // step at or after its due time, 30 to 50 ms later.
    bool reordered = false;
    for (size_t i = 0; i < r.got.size(); ++i) {
        // The integer division gives the batch: number 12 is in batch 2 and left at 1020. The
        // latest read allowed is 30 ms delay, 20 ms jitter and one 10 ms step later, at 1080.
        const uint64_t sent_at = 1000 + 10 * static_cast<uint64_t>(r.got[i].number / 5);
        EXPECT_GE(r.got[i].at, sent_at + 30) << r.got[i].number;
        EXPECT_LE(r.got[i].at, sent_at + 60) << r.got[i].number;
        // A copy read right after its original has the same number and does not count as
        // reordering; a copy held back past later numbers does.
        if (i && r.got[i].number < r.got[i - 1].number) reordered = true;
    }
    EXPECT_TRUE(reordered);

    // Without faults everything comes, in order, at once.
    const run_result clean = run(fault_settings{}, 100);
    ASSERT_EQ(clean.got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(clean.got[static_cast<size_t>(i)].number, i);
}

TEST(FaultWrapper, SelectAndReadSeeAHeldDatagramOnlyWhenDue) {
    mem_network network;
    mem_protocol sender(network, "10.0.0.1");
    mem_protocol receiver(network, "10.0.0.2");
    fault_settings s;
    s.delay_ms = 50;
    fault_protocol faulty(receiver, s, fake_clock);
    fake_now = 500;
    std::unique_ptr<net_socket> in(faulty.create_listen_socket(5000, net_socket::SOCKET_DATAGRAM));
    std::unique_ptr<net_socket> out(sender.create_listen_socket(6000, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(in && out);
    // Puts the socket among those that select looks at; the counts below depend on it.
    in->read_selectable();
    mem_address to("10.0.0.2", 5000);
    ASSERT_EQ(out->write("late", 4, &to), 4);
    EXPECT_EQ(receiver.select(false), 1) << "it has arrived underneath";
    // The wrapper has to meet the datagram while the clock still says 500, so that it falls due at
    // 550: at 549 it is still held, at 550 it is there.
    EXPECT_EQ(faulty.select(false), 0);
    EXPECT_EQ(in->ready(1), 0);
    char buf[8];
    // Starts out non-null so that the empty read can be seen to clear it. It points at a local
    // object, which must not be deleted.
    net_address *from = &to;
    EXPECT_EQ(in->read(buf, sizeof buf, &from), 0);
    EXPECT_EQ(from, nullptr);
    fake_now += 49;
    EXPECT_EQ(faulty.select(false), 0);
    fake_now += 1;
    EXPECT_EQ(faulty.select(false), 1);
    EXPECT_EQ(in->ready(1), 1);
    ASSERT_EQ(in->read(buf, 2, &from), 2) << "cut to the buffer, as underneath";
    std::unique_ptr<net_address> sender_address(from);
    ASSERT_TRUE(sender_address);
    EXPECT_EQ(sender_address->get_port(), 6000);
    char text[32];
    sender_address->store_string(text, sizeof text);
    EXPECT_STREQ(text, "10.0.0.1:6000");
    EXPECT_EQ(std::memcmp(buf, "la", 2), 0);
    // The rest of the cut datagram is gone: "te" does not come as a second read.
    EXPECT_EQ(faulty.select(false), 0);
}

TEST(FaultWrapper, StreamsPassUntouched) {
    mem_network network;
    mem_protocol joiner(network, "10.0.0.1");
    mem_protocol host(network, "10.0.0.2");
    fault_settings s;
    s.delay_ms = 1000;
    s.loss_ppm = 1000000;  // every datagram lost: streams must not care
    fault_protocol faulty(host, s, fake_clock);
    std::unique_ptr<net_socket> listener(faulty.create_listen_socket(20202, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(listener);
    listener->read_selectable();
    const char *text = "10.0.0.2";
    std::unique_ptr<net_socket> client(joiner.connect_to_server(text, 20202, 0, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(client);
    // The clock never moves here, so the waiting connection would stay hidden if the 1000 ms delay
    // applied to streams.
    EXPECT_EQ(faulty.select(false), 1);
    net_address *peer = nullptr;
    std::unique_ptr<net_socket> server(listener->accept(peer));
    std::unique_ptr<net_address> peer_owned(peer);
    ASSERT_TRUE(server && peer);
    ASSERT_EQ(client->write("6abc", 4, nullptr), 4);
    EXPECT_EQ(server->ready(4), 1);
    char buf[4];
    EXPECT_EQ(server->read(buf, 4, nullptr), 4);
    EXPECT_EQ(std::memcmp(buf, "6abc", 4), 0);
    ASSERT_EQ(server->write("7", 1, nullptr), 1);
    EXPECT_EQ(client->read(buf, 1, nullptr), 1);
}

TEST(FaultWrapper, OnlyTheVariableTurnsItOn) {
    static mem_network network;  // the wrappers made here live until exit
    static mem_protocol chosen(network, "10.0.0.9");
    // The variable may be set in the environment the tests run in, so it is cleared before the
    // case without a wrapper.
    unsetenv("FEROX_TEST_NETFAULTS");
    EXPECT_EQ(apply_test_faults(&chosen), &chosen);
    EXPECT_EQ(apply_test_faults(nullptr), nullptr);
    setenv("FEROX_TEST_NETFAULTS", "seed=11,loss=0.02", 1);
    net_protocol *wrapped = apply_test_faults(&chosen);
    ASSERT_NE(wrapped, &chosen);
    auto *f = dynamic_cast<fault_protocol *>(wrapped);
    ASSERT_TRUE(f);
    EXPECT_EQ(&f->wrapped(), &chosen);
    EXPECT_EQ(f->settings().seed, 11u);
    EXPECT_EQ(f->settings().loss_ppm, 20000u);
    EXPECT_STREQ(wrapped->name(), chosen.name());
    EXPECT_EQ(apply_test_faults(&chosen), wrapped) << "the next cycle gets the same wrapper";
    unsetenv("FEROX_TEST_NETFAULTS");
}

TEST(FaultWrapperDeathTest, AMalformedVariableStopsTheRun) {
    static mem_network network;
    static mem_protocol chosen(network, "10.0.0.8");
    // The statement runs in a child process, so neither the exit nor the changed variable reaches
    // the other tests.
    EXPECT_EXIT(
        {
            setenv("FEROX_TEST_NETFAULTS", "loss=lots", 1);
            apply_test_faults(&chosen);
        },
        ::testing::ExitedWithCode(2), "FEROX_TEST_NETFAULTS: bad value for loss");
}

TEST(FaultWrapper, WrapsTheRealTransport) {
    FEROX_NEED_PRIVATE_NETWORK();
    ASSERT_TRUE(tcpip.installed());
    fault_settings s;
    std::string why;
    ASSERT_TRUE(parse_fault_settings("seed=5,loss=0.5,dup=0.1", s, why));
    // No clock is passed, so the wrapper uses its default one; with neither delay nor jitter set,
    // the test has no time to step.
    fault_protocol faulty(tcpip, s);
    std::unique_ptr<net_socket> in(faulty.create_listen_socket(42000, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(in);
    posix_fd peer = udp_bind(0);
    ASSERT_TRUE(peer);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(udp_send(peer.get(), 42000, &i, sizeof i));
    size_t got = 0;
    int n = 0;
    net_address *from = nullptr;
    // Waits for the wrapper's count of arrivals, since the number of reads depends on the losses.
    // The checks inside are EXPECT because ASSERT cannot return from a lambda that yields a bool.
    ASSERT_TRUE(wait_until([&] {
        while (in->read(&n, sizeof n, &from) == static_cast<int>(sizeof n)) {
            EXPECT_TRUE(from);
            if (from) {
                EXPECT_EQ(from->get_port(), local_port(peer.get()));
            }
            // Each successful read hands over a new address object, which the reader has to free.
            delete from;
            ++got;
        }
        return faulty.counts().arrived == 200;
    }));
    EXPECT_EQ(got, 200 - faulty.counts().dropped + faulty.counts().duplicated);
    EXPECT_GT(faulty.counts().dropped, 60u);
    EXPECT_LT(faulty.counts().dropped, 140u);
}

}  // namespace
}  // namespace ferox::test
