// The network options, the choice of transport and the start and end of
// networking, on the in-memory transport (registered last, so it is the one
// chosen, as the TCP/UDP transport is in the game).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mem_transport.h"
#include "net/innet.h"
#include "net/protocol.h"
#include "net/webrtc.h"
#include "platform/settings.h"
#include "shell/cycle.h"
#include "shell/loop.h"
#include "shell/packet.h"

namespace ferox::test {
namespace {

mem_network &network() {
    static mem_network n;
    return n;
}

mem_protocol &this_machine() {
    // Transports are never removed from the list: this one lives on.
    static mem_protocol *p = [] {
        auto *m = new mem_protocol(network(), "10.0.0.1", "memory");
        net_protocol::register_transport(m);
        return m;
    }();
    return *p;
}

class NetInit : public ::testing::Test {
protected:
    void SetUp() override { this_machine(); }
    void TearDown() override {
        kill_net();
        delete_net_config();
    }
    int init(std::vector<std::string> args, bool capture = true) {
        args.insert(args.begin(), "ferox");
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        if (capture) testing::internal::CaptureStderr();
        const int r = net_init(static_cast<int>(argv.size()), argv.data());
        if (capture) err = testing::internal::GetCapturedStderr();
        return r;
    }
    std::string err;
};

TEST_F(NetInit, OptionsTable) {
    struct Case {
        std::vector<std::string> args;
        int result;
        int state;
        int port;
        int min_players;
        const char *stderr_has;  // or null
    } cases[] = {
        {{}, 1, 0, kDefaultNetPort, 2, nullptr},
        {{"-port", "0"}, 0, 0, kDefaultNetPort, 2, "Net: Bad value following -port, use 1..32767\n"},
        {{"-port", "abc"}, 0, 0, kDefaultNetPort, 2, "Net: Bad value following -port, use 1..32767\n"},
        {{"-port", "32768"}, 0, 0, kDefaultNetPort, 2, "use 1..32767"},
        {{"-port"}, 0, 0, kDefaultNetPort, 2, "use 1..32767"},
        {{"-port", "32767"}, 1, 0, 32767, 2, nullptr},
        {{"-port", "5000", "-server"}, 1, 1, 5000, 2, nullptr},
        // A value that is the last argument is no value: nothing changes.
        {{"-net"}, 1, 0, kDefaultNetPort, 2, nullptr},
        // A bad count only warns; the options after it still apply.
        {{"-min_players", "9", "-port", "7000"}, 1, 0, 7000, 2, "bad value for min_players use 1..8\n"},
        {{"-min_players"}, 1, 0, kDefaultNetPort, 2, "bad value for min_players"},
        {{"-min_players", "4"}, 1, 0, kDefaultNetPort, 4, nullptr},
        {{"-ndb", "4"}, 0, 0, kDefaultNetPort, 2, "Net: Bad value following -ndb, use 1..3\n"},
        {{"-ndb"}, 0, 0, kDefaultNetPort, 2, "use 1..3"},
        // Option names match exactly.
        {{"-SERVER", "-Port", "0"}, 1, 0, kDefaultNetPort, 2, nullptr},
        // Room-code play needs a signalling URL of the WebSocket kind and
        // runs on the room-code transport, configured as a guest (it meets
        // the signalling server only at its first socket).
        {{"-online-join", "ABC234", "-signal-server", "http://x"}, 0, 2, kDefaultNetPort, 2,
         "Net: Invalid signaling URL; expected ws:// or wss://\n"},
        {{"-online-join", "ABC234"}, 1, 2, kDefaultNetPort, 2, "Protocol Installed : WebRTC room-code transport\n"},
        {{"-nonet", "-port", "0"}, 0, 0, kDefaultNetPort, 2, nullptr},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(init(c.args), c.result);
        ASSERT_NE(main_net_cfg, nullptr) << "the configuration exists whatever the options";
        EXPECT_EQ(main_net_cfg->state, c.state);
        EXPECT_EQ(main_net_cfg->port, c.port);
        EXPECT_EQ(main_net_cfg->min_players, c.min_players);
        if (c.stderr_has) {
            EXPECT_NE(err.find(c.stderr_has), std::string::npos) << err;
        }
        EXPECT_EQ(prot != nullptr, c.result == 1);
        kill_net();
        delete_net_config();
    }
}

TEST_F(NetInit, PlainStartChoosesTheLastInstalledTransportAndThePlainHandler) {
    ASSERT_EQ(init({}), 1);
    EXPECT_EQ(prot, &this_machine());
    ASSERT_NE(game_face, nullptr);
    EXPECT_FALSE(net_game_active()) << "the plain handler is single play";
    EXPECT_EQ(net_client_number(), 0);
    EXPECT_FALSE(net_start());
    EXPECT_NE(err.find("Protocol Installed : memory\n"), std::string::npos) << err;
    // Networking ends once: every global goes, and a second end finds none.
    EXPECT_EQ(kill_net(), 1);
    EXPECT_EQ(prot, nullptr);
    EXPECT_EQ(game_face, nullptr);
    EXPECT_EQ(join_array, nullptr);
    EXPECT_EQ(kill_net(), 0);
}

TEST_F(NetInit, WithoutNetworkingTheLobbyAndDisconnectDoNothing) {
    ASSERT_EQ(init({"-nonet"}), 0);
    EXPECT_EQ(game_face, nullptr);
    wait_min_players();
    disconnect_net_game();
    finish_net_game();
    EXPECT_EQ(become_server("game"), 0);
    EXPECT_TRUE(main_net_cfg->host_error);
}

TEST_F(NetInit, AFailedStartOfTheLastCycleIgnoresItsOption) {
    init({});
    main_net_cfg->join_error = true;
    main_net_cfg->host_error = true;
    kill_net();
    EXPECT_EQ(init({"-server", "-online-join", "ABC234"}), 1);
    EXPECT_EQ(main_net_cfg->state, 0);
    EXPECT_FALSE(main_net_cfg->online);
    main_net_cfg->host_error = false;
    kill_net();
    EXPECT_EQ(init({"-server"}), 1);
    EXPECT_EQ(main_net_cfg->state, 1);

    // Nor is "-net" after a failed join or a lost host: the cycle would
    // otherwise try again and again while nobody is there.
    for (bool *flag : {&main_net_cfg->join_error, &main_net_cfg->host_ended}) {
        main_net_cfg->state = 0;
        *flag = true;
        kill_net();
        init({"-net", "10.0.0.9"});
        EXPECT_EQ(main_net_cfg->state, 0);
        *flag = false;
    }
}

TEST_F(NetInit, RestartStatesTurnIntoTheStateToRun) {
    net_configuration cfg;
    const int next[] = {0, 1, 2, 1, 2, 0};
    for (int s = 0; s <= 5; s++) {
        cfg.state = s;
        EXPECT_EQ(cfg.restart_state(), s >= 3) << s;
        EXPECT_EQ(cfg.notify_reset(), 1);
        EXPECT_EQ(cfg.state, next[s]) << s;
    }
}

TEST_F(NetInit, AClientFindsItsHostWithThePortWrittenInTheHostText) {
    mem_protocol host(network(), "10.0.0.9", "host");
    struct {
        const char *text;
        int port;
    } cases[] = {{"10.0.0.9", kDefaultNetPort}, {"10.0.0.9:4000", 4000}};
    for (const auto &c : cases) {
        ASSERT_EQ(init({"-net", c.text}), 1) << c.text;
        EXPECT_TRUE(net_start());
        ASSERT_NE(net_server, nullptr);
        EXPECT_EQ(net_server->get_port(), c.port);
        kill_net();
        EXPECT_EQ(net_server, nullptr);
        delete_net_config();
    }
}

TEST_F(NetInit, AClientWhoseHostCannotBeFoundFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(init({"-net", "10.0.0.77"}, false), ::testing::ExitedWithCode(1), "");
}

TEST_F(NetInit, AHostThatCannotStartLeavesItsErrorSetAndItsPortsFree) {
    ASSERT_EQ(init({"-port", "6000", "-server"}), 1);
    // Something else holds the game datagram port.
    net_socket *taken = this_machine().create_listen_socket(6001, net_socket::SOCKET_DATAGRAM);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(become_server("game"), 0);
    EXPECT_TRUE(main_net_cfg->host_error);
    EXPECT_EQ(comm_sock, nullptr);
    EXPECT_EQ(game_sock, nullptr);
    net_socket *listener = this_machine().create_listen_socket(6000, net_socket::SOCKET_STREAM);
    EXPECT_NE(listener, nullptr) << "the listening port was given back";
    delete listener;
    delete taken;
}

TEST_F(NetInit, AHostListensOnItsPortAndTakesGameDatagramsOneAbove) {
    ASSERT_EQ(init({"-port", "6100", "-server"}), 1);
    main_net_cfg->host_error = true;  // as the last failure left it
    ASSERT_EQ(become_server("game"), 1);
    EXPECT_FALSE(main_net_cfg->host_error);
    EXPECT_TRUE(net_game_active());
    EXPECT_EQ(net_client_number(), 0);
    ASSERT_NE(comm_sock, nullptr);
    ASSERT_NE(game_sock, nullptr);
    // Both ports are taken now.
    EXPECT_EQ(this_machine().create_listen_socket(6100, net_socket::SOCKET_STREAM), nullptr);
    EXPECT_EQ(this_machine().create_listen_socket(6101, net_socket::SOCKET_DATAGRAM), nullptr);
    mem_protocol client(network(), "10.0.0.5", "client");
    const char *host = "10.0.0.1:6100";
    net_socket *s = client.connect_to_server(host, 0, 0, net_socket::SOCKET_STREAM);
    EXPECT_NE(s, nullptr);
    delete s;
    // Ending it frees them.
    EXPECT_EQ(kill_net(), 1);
    EXPECT_FALSE(net_game_active());
    net_socket *again = this_machine().create_listen_socket(6101, net_socket::SOCKET_DATAGRAM);
    EXPECT_NE(again, nullptr);
    delete again;
}

// The menus switch between single play, hosting and joining by asking for
// a restart: each cycle then starts networking in the state asked for and
// ends it again, and only the configuration lives on.
struct CycleSeen {
    int state;
    bool transport;
    bool handler;
};
std::vector<CycleSeen> cycles_seen;
std::vector<int> cycle_asks;

void recording_cycle(int, char **) {
    cycles_seen.push_back({main_net_cfg ? main_net_cfg->state : -1, prot != nullptr, game_face != nullptr});
    if (!cycle_asks.empty() && main_net_cfg) {
        main_net_cfg->state = cycle_asks.front();
        cycle_asks.erase(cycle_asks.begin());
    }
    // As the real cycle's teardown does.
    net_services.net_uninit();
}

TEST_F(NetInit, TheRestartCycleSwitchesStatesThroughTheNetworkLayer) {
    install_net_services();
    static char prog[] = "ferox";
    static char *argv[] = {prog, nullptr};
    save_command_line(1, argv);
    cycles_seen.clear();
    cycle_asks = {3, 5, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_game(recording_cycle), 0);
    testing::internal::GetCapturedStderr();
    net_services = NetServices{};
    ASSERT_EQ(cycles_seen.size(), 3u);
    const int states[] = {0, 1, 0};
    for (size_t i = 0; i < cycles_seen.size(); i++) {
        EXPECT_EQ(cycles_seen[i].state, states[i]) << i;
        EXPECT_TRUE(cycles_seen[i].transport) << i;
        EXPECT_TRUE(cycles_seen[i].handler) << i;
    }
    EXPECT_EQ(prot, nullptr) << "every cycle ends its networking";
    EXPECT_EQ(main_net_cfg, nullptr) << "the configuration goes when no restart follows";
}

TEST_F(NetInit, JoiningByRoomCodeConfiguresTheRoomCodeTransportUntilTheEnd) {
    ASSERT_EQ(init({"-online-join", "abc234", "-signal-server", "ws://127.0.0.1:9"}), 1);
    EXPECT_EQ(prot, &webrtc);
    EXPECT_TRUE(webrtc.requested());
    EXPECT_TRUE(main_net_cfg->online);
    kill_net();
    EXPECT_FALSE(webrtc.requested());
    EXPECT_EQ(webrtc.installed(), 0);
    // Plain play never picks it.
    delete_net_config();
    ASSERT_EQ(init({}), 1);
    EXPECT_NE(prot, &webrtc);
}

TEST_F(NetInit, OnlineHostingAndTheSignallingServerOfTheSettings) {
    const std::string kept = settings.multiplayer.signal_server;
    settings.multiplayer.signal_server = "ws://10.0.0.9:7000";
    struct Case {
        std::vector<std::string> args;
        bool online;
        int state;
        const char *url;  // the room-code transport's base URL, or null when not chosen
    } cases[] = {
        {{"-server", "NetTest", "-online"}, true, 1, "ws://10.0.0.9:7000"},
        // Wherever it stands, and "-signal-server" wins over the settings.
        {{"-online", "-signal-server", "wss://signal.example:9", "-server"}, true, 1, "wss://signal.example:9"},
        // Without "-server" there is nothing to host online.
        {{"-online"}, false, 0, nullptr},
        // A guest meets the settings' server too.
        {{"-online-join", "ABC234"}, true, 2, "ws://10.0.0.9:7000"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        ASSERT_EQ(init(c.args), 1) << err;
        EXPECT_EQ(main_net_cfg->online, c.online);
        EXPECT_EQ(main_net_cfg->state, c.state);
        EXPECT_EQ(prot == &webrtc, c.url != nullptr);
        if (c.url) {
            EXPECT_EQ(webrtc.signal_server(), c.url);
        }
        kill_net();
        delete_net_config();
    }
    settings.multiplayer.signal_server = kept;
}

}  // namespace
}  // namespace ferox::test
