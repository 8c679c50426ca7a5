#pragma once
// The command stream of a tick's packet: every player action reaches the
// world as one of these commands, and every machine executes the same
// packet at the same point of its tick.  Also the key bindings and the
// decoding of held keys into movement.
//
// A command is one byte followed by its operands, little-endian:
//   0 remove player    player
//   1 view geometry    player, cx1 cy1 cx2 cy2 pan_x pan_y shift_down shift_right (32-bit)
//   2 input            player, flags, pointer x, pointer y (16-bit signed)
//   3 weapon           player, weapon (32-bit)
//   4 end
//   5 reload
//   6/7 key down/up    player, key code 0-255
//   8/9 high key       player, key code - 256
//   10 chat key        player, character
//   11 sync            value (16-bit)
//   12 difficulty      level
//   13 co-op restart   flag

#include <cstdint>

namespace ferox {

enum packet_command : uint8_t {
    CMD_REMOVE_PLAYER = 0,
    CMD_VIEW_RESIZE = 1,
    CMD_INPUT = 2,
    CMD_WEAPON_CHANGE = 3,
    CMD_END = 4,
    CMD_RELOAD = 5,
    CMD_KEYPRESS = 6,
    CMD_KEYRELEASE = 7,
    CMD_EXT_KEYPRESS = 8,
    CMD_EXT_KEYRELEASE = 9,
    CMD_CHAT_KEY = 10,
    CMD_SYNC = 11,
    CMD_DIFFICULTY = 12,
    CMD_COOP_RESTART = 13,
};

// Room for a packet's commands.
constexpr int kPacketDataSize = 1018;

// An outgoing packet's data.  A value is appended only while it fits
// whole: a byte while the length is at most 1017, a 16-bit value while it
// is at most 1016, a 32-bit value while it is at most 1014.  The extra
// byte holds the end command that the reader stores after the data.
struct command_packet {
    uint8_t data[kPacketDataSize + 1] = {};
    int32_t length = 0;

    void put8(uint8_t v);
    void put16(uint16_t v);
    void put32(uint32_t v);
};

// Executes every command of data[0 .. length) in order.  data[length] must
// be writable: the end command is stored there.  A negative length or one
// above kPacketDataSize is refused with a message.
void process_packet_commands(uint8_t *data, int length);

// --- Key bindings ---------------------------------------------------------
// Players with bindings (1), and for each 12 codes: left, right, up, down,
// b1, b2, b3, b4, left2, right2, up2, down2.
extern int32_t key_players;
extern int32_t *key_map;
// Rebuilds key_map from the settings.
void get_key_bindings();
// Frees key_map.
void config_cleanup();
// The direction (-1, 0, 1) and buttons that key player `player` holds; all
// 0 for a player without bindings.  Left and right cancel; up wins over
// down.
void get_movement(int player, int &x, int &y, int &b1, int &b2, int &b3, int &b4);
// The code of a key name: one character its code (as a signed byte), else
// a special key's name in lower case with blanks as underscores; -1 when
// none matches or the name is empty.
int get_keycode(const char *name);

}  // namespace ferox
