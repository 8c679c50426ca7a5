"""Reads a written settings file with the standard TOML reader and checks
its layout: the tables and keys in their fixed order, the value types, the
two-decimal reals and the single final line feed.  With "defaults" it also
checks every default value.  Prints one line per problem; exit status 1
when there is any."""
import sys
import tomllib

ORDER = {
    "video": [("fullscreen", bool), ("borderless", bool), ("widescreen_support", bool),
              ("framebuffer_width", int), ("framebuffer_height", int), ("editor_framebuffer_width", int),
              ("editor_framebuffer_height", int), ("window_scale", int), ("linear_filter", bool),
              ("show_fps", bool), ("hires", int), ("big_font", bool), ("gamma", float)],
    "audio": [("sound_enabled", bool), ("music_enabled", bool), ("sound_volume", float),
              ("music_volume", float), ("mono", bool), ("soundfont", str)],
    "gameplay": [("difficulty", str), ("physics_tick_ms", int), ("max_fps", int), ("skip_intro", bool),
                 ("original_plot", bool), ("menu_demos", bool), ("record_replays", bool)],
    "general": [("language", str), ("player_lower_skin", int), ("player_upper_skin", int),
                ("grab_input", bool), ("local_save", bool)],
    "multiplayer": [("player_name", str), ("player_id", str), ("server_name", str), ("streamer_mode", bool),
                    ("signal_server", str)],
    "keyboard": [("left", list), ("right", list), ("up", list), ("down", list), ("special", list),
                 ("fire", list), ("weapon_prev", list), ("weapon_next", list)],
    "gamepad": [("enabled", bool), ("aim_invert_y", bool), ("aim_correction_x", int),
                ("crosshair_distance", int), ("aim_sensitivity", int), ("aim_dead_zone", int),
                ("move_dead_zone_x", int), ("move_dead_zone_y", int), ("trigger_threshold", int),
                ("trigger_hysteresis", int)]
               + [(k, str) for k in ["south", "east", "west", "north", "left_stick", "right_stick",
                                     "left_shoulder", "right_shoulder", "left_trigger", "right_trigger",
                                     "dpad_up", "dpad_down", "dpad_left", "dpad_right", "start", "back",
                                     "guide", "menu_confirm", "menu_cancel", "quick_save", "quick_load"]],
}

DEFAULTS = {
    "video": [True, False, True, 320, 200, 640, 400, 2, False, False, 0, False, 1.0],
    "audio": [True, True, 1.0, 1.0, False, "MuseScore.sf3"],
    "gameplay": ["hard", 65, 300, False, False, False, False],
    "general": ["auto", 0, 0, False, False],
    "keyboard": [["a", "LEFT"], ["d", "RIGHT"], ["w", "UP"], ["s", "DOWN"], ["SHIFT_L"], ["f"], ["q"], ["e"]],
    "gamepad": [True, False, 0, 90, 10, 5000, 10000, 10000, 10000, 1000, "up", "down", "special", "none",
                "none", "none", "weapon_prev", "weapon_next", "special", "fire", "up", "down", "left",
                "right", "confirm", "cancel", "help", "south", "east", "none", "none"],
}

problems = []


def check_table(name, table, strict, ordered):
    want = [k for k, _ in ORDER[name]]
    have = [k for k in table if k in want]
    if (ordered and have != want) or sorted(have) != sorted(want):
        problems.append(f"{name}: keys {have}")
    if strict and list(table) != want:
        problems.append(f"{name}: extra keys {list(table)}")
    for key, kind in ORDER[name]:
        if key in table and type(table[key]) is not kind:
            problems.append(f"{name}.{key}: {type(table[key]).__name__}")
    if strict and name in DEFAULTS:
        got = [table.get(k) for k in want]
        if got != DEFAULTS[name]:
            problems.append(f"{name}: values {got}")


def main():
    path, mode = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
    raw = open(path, "rb").read()
    doc = tomllib.loads(raw.decode("utf-8"))
    strict = mode == "defaults"
    ordered = strict or mode == "ordered"
    tables = ["video", "audio", "gameplay", "general", "multiplayer", "input"]
    top = list(doc)
    if top[0] != "schema_version" or doc["schema_version"] != 8 or type(doc["schema_version"]) is not int:
        problems.append(f"schema_version: {top}")
    present = [k for k in top if k in tables]
    if (ordered and present != tables) or sorted(present) != sorted(tables):
        problems.append(f"tables: {top}")
    if strict and top != ["schema_version"] + tables:
        problems.append(f"top level: {top}")
    for name in tables[:-1]:
        check_table(name, doc[name], strict, ordered)
    inp = doc["input"]
    if ordered and [k for k in inp if k in ("keyboard", "gamepad")] != ["keyboard", "gamepad"]:
        problems.append(f"input: {list(inp)}")
    check_table("keyboard", inp["keyboard"], strict, ordered)
    check_table("gamepad", inp["gamepad"], strict, ordered)
    for key in ["left", "right", "up", "down"]:
        if len(inp["keyboard"][key]) != 2:
            problems.append(f"keyboard.{key}: {inp['keyboard'][key]}")
    for key in ["special", "fire", "weapon_prev", "weapon_next"]:
        if len(inp["keyboard"][key]) != 1:
            problems.append(f"keyboard.{key}: {inp['keyboard'][key]}")
    text = raw.decode("utf-8")
    for table, key in [("video", "gamma"), ("audio", "sound_volume"), ("audio", "music_volume")]:
        line = f"{key} = {doc[table][key]:.2f}\n"
        if line not in text:
            problems.append(f"{table}.{key}: no line {line!r}")
    if not text.endswith("\n") or text.endswith("\n\n") or "\r" in text[-2:]:
        problems.append("file does not end in exactly one line feed")
    mp = doc["multiplayer"]
    pid = mp["player_id"]
    if len(pid) != 32 or any(c not in "0123456789abcdef" for c in pid):
        problems.append(f"player_id {pid!r}")
    if strict and (mp["server_name"] != "Ferox Game" or not mp["player_name"] or mp["streamer_mode"]
                   or mp["signal_server"] != "wss://localhost:8443"):
        problems.append(f"multiplayer: {mp}")
    for p in problems:
        print(p)
    # Echo a few values for the caller to compare.
    print("player_name=" + repr(mp["player_name"]))
    print("keys=" + repr([inp["keyboard"][k] for k in ["left", "right", "up", "down", "special", "fire",
                                                       "weapon_prev", "weapon_next"]]))
    print("gamma=" + repr(doc["video"]["gamma"]))
    sys.exit(1 if problems else 0)


main()
