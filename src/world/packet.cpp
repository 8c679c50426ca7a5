// Executing a tick's packet: the commands in order on the views, the sync
// values of the machines, the reload and difficulty requests.  Packets come
// from other machines: every command's operands are checked against the
// bytes present before they are read.
#include "world/packet.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "interpreter/lisp.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

bool replay_playback() { return view_services.replay_playback && view_services.replay_playback(); }
bool coop() { return world_services.coop_game && world_services.coop_game(); }

void net_reload() {
    if (view_services.net_reload) view_services.net_reload();
}

view *find_view(int player) {
    for (view *v = player_list; v; v = v->next)
        if (v->player_number == player) return v;
    return nullptr;
}

// Bytes of operands after the player byte of a player command.
int player_operands(int command) {
    switch (command) {
    case CMD_VIEW_RESIZE: return 32;
    case CMD_INPUT: return 5;
    case CMD_WEAPON_CHANGE: return 4;
    default: return 1;  // key codes and chat characters
    }
}

void cut_short(int command) { std::printf("Net command %d cut short by the end of the packet\n", command); }

int32_t read32(const uint8_t *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint16_t read16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void remove_player(int player) {
    view *v = find_view(player);
    if (!v) {
        std::printf("evil : delete client %d, but no such client\n", player);
        return;
    }
    if (view_services.remember_coop_player) view_services.remember_coop_player(v);
    // Only this view's objects: another view of the same number keeps its own.
    delete_view_objects(v);
    for (view **link = &player_list; *link; link = &(*link)->next)
        if (*link == v) {
            *link = v->next;
            break;
        }
    delete v;  // a local view leaves the status bar as it goes
}

void apply_difficulty(int level_byte) {
    const char *name = level_byte == 0 ? "easy" : level_byte == 1 ? "medium" : level_byte == 3 ? "extreme" : "hard";
    LSymbol *wanted = LSymbol::FindOrCreate(name);
    LSymbol *difficulty = LSymbol::FindOrCreate("difficulty");
    if (difficulty->value == wanted) return;
    // The log line's time stamp is for the reader only; nothing else uses it.
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (localtime_r(&secs, &local)) {
        int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
        std::printf("[%02d:%02d:%02d.%03d] %s: Applying host difficulty %d\n", local.tm_hour, local.tm_min,
                    local.tm_sec, ms, __FILE__, level_byte);
    } else {
        std::printf("[time unavailable] %s: Applying host difficulty %d\n", __FILE__, level_byte);
    }
    difficulty->SetValue(wanted);
}

// Runs the commands; a reload they ask for is only noted in `reloaded`.
void run_packet_commands(uint8_t *data, int length, bool &reloaded) {
    bool have_sync = false;
    uint16_t first_sync = 0;
    int pos = 0;
    while (pos < length) {
        const int command = data[pos++];
        const int left = length - pos;
        switch (command) {
        case CMD_END:
            return;
        case CMD_REMOVE_PLAYER:
            if (left < 1) return cut_short(command);
            remove_player(data[pos++]);
            break;
        case CMD_RELOAD:
            reloaded = true;
            break;
        case CMD_SYNC: {
            if (left < 2) return cut_short(command);
            const uint16_t value = read16(data + pos);
            pos += 2;
            if (replay_playback()) break;
            if (!have_sync) {
                have_sync = true;
                first_sync = value;
            } else if (value != first_sync && !reloaded) {
                std::printf("out of sync %d (packet=%d, calced=%d)\n",
                            current_level ? static_cast<int>(current_level->tick_counter) : 0, value, first_sync);
                reloaded = true;
            }
            break;
        }
        case CMD_DIFFICULTY:
            if (left < 1) return cut_short(command);
            apply_difficulty(data[pos++]);
            break;
        case CMD_COOP_RESTART: {
            if (left < 1) return cut_short(command);
            const int flag = data[pos++];
            if (flag == 0 && !reloaded && coop()) {
                int32_t client = view_services.client_number ? view_services.client_number() : 0;
                if (client == 0 && view_services.restart_coop_from_checkpoint)
                    view_services.restart_coop_from_checkpoint();
                reloaded = true;
            }
            break;
        }
        case CMD_VIEW_RESIZE:
        case CMD_INPUT:
        case CMD_WEAPON_CHANGE:
        case CMD_KEYPRESS:
        case CMD_KEYRELEASE:
        case CMD_EXT_KEYPRESS:
        case CMD_EXT_KEYRELEASE:
        case CMD_CHAT_KEY: {
            if (left < 1) return cut_short(command);
            view *v = find_view(data[pos++]);
            if (!v) {
                std::printf("Evil error : bad player number in packet\n");
                return;
            }
            if (length - pos < player_operands(command)) return cut_short(command);
            v->process_input(command, data, pos, length);
            break;
        }
        default:
            std::printf("Unknown net command %d\n", command);
            break;
        }
    }
}

}  // namespace

void process_packet_commands(uint8_t *data, int length) {
    if (length == 0) return;
    if (!data || length < 0 || length > kPacketDataSize) {
        std::printf("Net packet of %d bytes refused\n", length);
        return;
    }
    data[length] = CMD_END;
    // The reload (at most one per packet) comes after every command of the
    // packet: the host's snapshot then holds the whole packet's effect, so
    // a machine that starts from it, as a joining one does, steps from the
    // same world as those that executed the packet.
    bool reloaded = false;
    run_packet_commands(data, length, reloaded);
    if (reloaded) net_reload();
}

int view::process_input(int command, const uint8_t *data, int &pos, int end) {
    if (pos < 0 || end - pos < player_operands(command)) {
        pos = end;
        return 1;
    }
    const uint8_t *p = data + pos;
    pos += player_operands(command);
    switch (command) {
    case CMD_VIEW_RESIZE: {
        cx1 = read32(p);
        cy1 = read32(p + 4);
        cx2 = read32(p + 8);
        cy2 = read32(p + 12);
        pan_x = read32(p + 16);
        pan_y = read32(p + 20);
        shift_down = read32(p + 24);
        shift_right = read32(p + 28);
        int32_t xres = 0, yres = 0;
        bool small = false;
        if (view_services.screen_size && view_services.screen_size(xres, yres, small) && small &&
            view_services.resize_small_render) {
            int64_t w = static_cast<int64_t>(cx2) - cx1 + 1, h = static_cast<int64_t>(cy2) - cy1 + 1;
            // The image layer refuses nothing: keep its size inside the screen.
            if (w > 0 && h > 0 && w <= xres && h <= yres)
                view_services.resize_small_render(static_cast<int32_t>(w), static_cast<int32_t>(h));
        }
        resize_pending = 0;
        if (local_player() && view_services.draw_screen) view_services.draw_screen();
        break;
    }
    case CMD_INPUT: {
        const uint8_t flags = p[0];
        x_suggestion = (flags & 1) ? 1 : (flags & 2) ? -1 : 0;
        y_suggestion = (flags & 4) ? 1 : (flags & 8) ? -1 : 0;
        b1_suggestion = (flags >> 4) & 1;
        b2_suggestion = (flags >> 5) & 1;
        b3_suggestion = (flags >> 6) & 1;
        b4_suggestion = (flags >> 7) & 1;
        pointer_x = static_cast<int16_t>(read16(p + 1));
        pointer_y = static_cast<int16_t>(read16(p + 3));
        break;
    }
    case CMD_WEAPON_CHANGE:
        current_weapon = read32(p);
        if (local_player() && view_services.status_bar_redraw) view_services.status_bar_redraw();
        weapon_change_pending = 0;
        break;
    case CMD_KEYPRESS:
    case CMD_KEYRELEASE: {
        const int key = p[0];
        if (key == 27 && replay_playback()) break;
        if (command == CMD_KEYPRESS)
            keys_down[key / 8] = static_cast<uint8_t>(keys_down[key / 8] | (1u << (key % 8)));
        else
            keys_down[key / 8] = static_cast<uint8_t>(keys_down[key / 8] & ~(1u << (key % 8)));
        break;
    }
    case CMD_EXT_KEYPRESS:
    case CMD_EXT_KEYRELEASE: {
        const int key = p[0];
        if (command == CMD_EXT_KEYPRESS)
            keys_down_high[key / 8] = static_cast<uint8_t>(keys_down_high[key / 8] | (1u << (key % 8)));
        else
            keys_down_high[key / 8] = static_cast<uint8_t>(keys_down_high[key / 8] & ~(1u << (key % 8)));
        break;
    }
    case CMD_CHAT_KEY:
        add_chat_key(p[0]);
        break;
    default:
        break;
    }
    return 1;
}

}  // namespace ferox
