// Network play's answers to the shell, the menus and the scripts.
#include <cstdio>

#include "bindings/services.h"
#include "net/exchange.h"
#include "net/innet.h"
#include "net/reload.h"
#include "net/remote_files.h"
#include "net/lan_search.h"
#include "net/lobby.h"

namespace ferox {

// Points entries of net_services at the network code. Functions that fit are assigned directly;
// the lambdas adapt others, turning int results into bools or casting between NetConfigState and
// the net_configuration behind it.
void install_net_services() {
    net_services.config = [] { return static_cast<NetConfigState *>(main_net_cfg); };
    net_services.notify_reset = [] {
        // The pointer can be null, for one after adopt_config was given null.
        if (main_net_cfg) main_net_cfg->notify_reset();
    };
    net_services.delete_config = delete_net_config;
    net_services.net_init = [](int argc, char **argv) { return net_init(argc, argv) != 0; };
    net_services.net_uninit = net_uninit;
    net_services.finish_net_game = finish_net_game;
    net_services.net_start = [] { return net_start() != 0; };
    net_services.net_game_active = net_game_active;
    net_services.client_number = net_client_number;
    net_services.become_server = [](const char *name) { return become_server(name) != 0; };
    net_services.wait_min_players = wait_min_players;
    net_services.request_server_entry = [] { return request_server_entry() != 0; };
    net_services.wait_for_server_lobby = wait_for_server_lobby;
    net_services.net_reload = net_reload;
    net_services.service_net_request = service_net_request;
    net_services.send_local_request = net_send_local_request;
    net_services.get_inputs_from_server = net_get_inputs;
    net_services.net_input_ready = net_input_ready;
    net_services.request_net_input_resend = request_net_input_resend;
    net_services.update_net_player_status = update_net_player_status;
    net_services.handle_net_player_status_event = [](Event &ev, bool shown) {
        return handle_net_player_status_event(ev, shown);
    };
    net_services.transport_chosen = [] { return prot != nullptr; };
    net_services.new_config = [] { return static_cast<NetConfigState *>(new net_configuration); };
    // Takes ownership of cfg and frees the configuration it replaces; null leaves none active.
    net_services.adopt_config = [](NetConfigState *cfg) {
        // Without this test, adopting the active configuration again would delete it and keep a
        // dangling pointer.
        if (cfg == main_net_cfg) return;
        delete main_net_cfg;
        main_net_cfg = static_cast<net_configuration *>(cfg);
    };
    net_services.discard_config = [](NetConfigState *cfg) {
        // The active configuration is kept, since main_net_cfg still points to it. The cast is
        // unchecked, so cfg must really be a net_configuration, as new_config makes.
        if (cfg != main_net_cfg) delete static_cast<net_configuration *>(cfg);
    };
    net_services.find_lan_host = find_lan_host;
    net_services.reset_lan_search = reset_lan_search;
    net_services.disconnect_net_game = disconnect_net_game;
    // Hands out the live buffer, so a later set_game_name changes the text a caller still holds.
    net_services.game_name = [] { return static_cast<const char *>(game_name); };
    net_services.set_game_name = [](const char *name) {
        // Null becomes an empty name, and a longer one is cut to sizeof game_name - 1 bytes plus
        // the NUL.
        std::snprintf(game_name, sizeof game_name, "%s", name ? name : "");
    };
    install_remote_file_services();
}

}  // namespace ferox
