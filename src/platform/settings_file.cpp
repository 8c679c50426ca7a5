// Reading and writing "settings.toml".  The document is kept as an ordered
// TOML table with its comments, so a save keeps the template's layout, the
// user's comments and any keys this program does not know.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml.hpp>

#include "media/file.h"
#include "platform/settings.h"
#include "platform/settings_syntax.h"
#include "platform/settings_table.h"

namespace {

// The library's ordered document, with a table that finds its keys by
// hashing.
struct document_config : toml::ordered_type_config {
    // Every table in the document, nested ones included, uses this type, so the find,
    // emplace_back, at and erase calls below all go to settings_table. Entries keep their order,
    // which lets a save write the keys back where they stood.
    template <typename K, typename T>
    using table_type = settings_table<K, T>;
};
using Value = toml::basic_value<document_config>;
using Table = Value::table_type;
using Array = Value::array_type;

// Written into the file by each save. A file with a higher number is neither read nor overwritten;
// one with a lower number, or none, is read normally and gets this number at the next save. So 9
// is refused, while 8, 3 and a missing key are accepted.
const int64_t kSchemaVersion = 8;

// Settings files are a few kilobytes of a few levels of tables.  Anything
// far larger or deeper is refused before the parser, which recurses once
// per level, sees it; so is any syntax error (settings_syntax.h).
constexpr size_t kMaxFileBytes = 256 * 1024;
// Handed to settings_syntax_problem together with the text; a problem found there keeps the text
// from reaching the recursive parser.
constexpr int kMaxNesting = 32;

// Parsing and formatting share this one TOML version, so a save does not use syntax that the next
// load would reject.
toml::spec file_spec() { return toml::spec::v(1, 0, 0); }

// A library message without its own trailing line feeds, so that ours ends
// it exactly once.
std::string message_text(const std::exception &e) {
    // Callers print a line feed after the text, and parser messages can span several lines; only
    // the line ends at the very end are dropped, inner ones stay.
    std::string text = e.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Reads and parses a settings file (the user's or the template).
Value parse_file(const std::filesystem::path &path) {
    // Throws std::runtime_error when the file cannot be opened or read, is too large or has a
    // syntax problem. Callers catch the exception before any setting has been changed, so a bad
    // file leaves the fields as they were.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot open the file: ") + std::strerror(errno));
    struct stat info {};
    std::vector<unsigned char> bytes;
    // Collects the reason for a refusal instead of throwing at once, so that every refusal after
    // the open passes through the single close below. Empty means that nothing is wrong so far.
    std::string refusal;
    // On POSIX systems a directory can be opened for reading and fails only at read, so it is
    // recognised here and gets a plainer message.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        refusal = "it is not a file";
    } else {
        unsigned char chunk[8192];
        for (;;) {
            ssize_t got = ::read(fd, chunk, sizeof chunk);
            // A signal interrupted the read before any data arrived; the same read is tried again
            // and is not taken as an error.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                refusal = std::string("it cannot be read: ") + std::strerror(errno);
                break;
            }
            if (got == 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
            // Tested after each chunk, not from the size fstat gave, so a file that grows while
            // being read is caught too. The buffer passes the limit by at most one chunk: exactly
            // 262144 bytes are accepted, and reading stops at 270336 at the latest.
            if (bytes.size() > kMaxFileBytes) {
                refusal = "the file is larger than " + std::to_string(kMaxFileBytes) +
                          " bytes, far more than settings take";
                break;
            }
        }
    }
    ::close(fd);
    if (refusal.empty())
        refusal = settings_syntax_problem(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), kMaxNesting);
    if (!refusal.empty())
        throw std::runtime_error(refusal);
    // The path serves only to name the source in the library's error messages; the content comes
    // from the bytes already read, so the file is not opened a second time.
    return toml::parse<document_config>(std::move(bytes), path.string(), file_spec());
}

// The schema of a parsed document; 0 when it has none we can read.
int64_t schema_of(const Value &doc) {
    // A missing, non-integer or unreadable schema counts as 0, below any real version, so such a
    // file is read like an old one instead of being refused.
    if (!doc.is_table())
        return 0;
    auto it = doc.as_table().find("schema_version");
    if (it == doc.as_table().end() || !it->second.is_integer())
        return 0;
    return it->second.as_integer();
}

// ---------------------------------------------------------------- reading

const Value *find_table(const Value *doc, const char *name) {
    // Accepts null and returns null for it, so look-ups can be chained: without an "input" table,
    // the look-ups of "keyboard" and "gamepad" give null as well, and every read from them leaves
    // its field alone. A key that is not a table counts as missing, without a message.
    if (!doc || !doc->is_table())
        return nullptr;
    auto it = doc->as_table().find(name);
    if (it == doc->as_table().end() || !it->second.is_table())
        return nullptr;
    return &it->second;
}

// Null means "no such key", which the readers take silently as "keep the present value". A message
// appears only for a key that exists but holds something unusable.
const Value *find_value(const Value *table, const char *key) {
    if (!table || !table->is_table())
        return nullptr;
    auto it = table->as_table().find(key);
    if (it == table->as_table().end())
        return nullptr;
    return &it->second;
}

// A bad value does not fail the load. The field keeps what it had before, and the next save writes
// that over the bad value in the file.
void ignoring(const char *table_name, const char *key, const char *expected) {
    std::fprintf(stderr, "Config: Ignoring %s.%s; expected %s\n", table_name, key, expected);
}

// The name parameter is used only in the message; for nested tables it is the dotted path, such as
// "input.gamepad", while the table itself is already resolved.
void read_boolean(const Value *table, const char *name, const char *key, bool &field) {
    const Value *v = find_value(table, key);
    if (!v)
        return;
    if (v->is_boolean())
        field = v->as_boolean();
    else
        ignoring(name, key, "true or false");
}

// The range comes from the type of the field passed in, int16_t or int32_t. It only guards the
// conversion; the narrower limits of each setting are left to Validate.
template <typename T>
void read_integer(const Value *table, const char *name, const char *key, T &field) {
    const Value *v = find_value(table, key);
    if (!v)
        return;
    if (!v->is_integer()) {
        ignoring(name, key, "an integer");
        return;
    }
    int64_t n = v->as_integer();
    // Compared while still 64 bits wide. A window_scale of 40000 is above 32767 and is reported,
    // where a plain cast to int16_t would turn it into -25536.
    if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
        ignoring(name, key, "an in-range integer");
        return;
    }
    field = static_cast<T>(n);
}

// Accepts integers too, because someone editing the file by hand may write "gamma = 1", which TOML
// reads as an integer and not as a float.
void read_number(const Value *table, const char *name, const char *key, double &field) {
    const Value *v = find_value(table, key);
    if (!v)
        return;
    if (v->is_floating())
        field = v->as_floating();
    else if (v->is_integer())
        field = static_cast<double>(v->as_integer());
    else
        ignoring(name, key, "a number");
}

void read_string(const Value *table, const char *name, const char *key, std::string &field) {
    const Value *v = find_value(table, key);
    if (!v)
        return;
    if (v->is_string())
        field = v->as_string();
    else
        ignoring(name, key, "a string");
}

// One binding (second == nullptr) or a pair of bindings from an array of
// key names.  Nothing changes unless the whole array is acceptable.
void read_keys(const Value *table, const char *name, const char *key, int32_t &first, int32_t *second) {
    const Value *v = find_value(table, key);
    if (!v)
        return;
    // The number of field pointers sets the longest array allowed, which also keeps the loop below
    // inside codes[2]. An empty array is refused as well; a key is unbound by writing "none",
    // which parses to code 0.
    const size_t most = second ? 2 : 1;
    if (!v->is_array() || v->as_array().empty() || v->as_array().size() > most) {
        ignoring(name, key, second ? "an array containing one or two keys" : "a one-key array");
        return;
    }
    // Codes are gathered here first and copied to the fields after the loop, so with ["a",
    // "nonsense"] neither binding changes.
    int codes[2] = {0, 0};
    const auto &array = v->as_array();
    for (size_t i = 0; i < array.size(); ++i) {
        if (!array[i].is_string() || !parse_key(array[i].as_string(), codes[i])) {
            ignoring(name, key, "valid key names");
            return;
        }
    }
    first = codes[0];
    // A one-key array leaves the second binding at its present value: "left" with a single name
    // changes left and keeps left2. Clearing the second takes an explicit "none" as the second
    // name.
    if (second && array.size() == 2)
        *second = codes[1];
}

void read_gamepad_action(const Value *table, const char *name, const char *key, std::string &field) {
    const Value *v = find_value(table, key);
    if (!v)
        return;
    std::string action;
    if (v->is_string())
        action = internal_action(v->as_string());
    // Both a value that is not a string and a name that internal_action answers with an empty
    // string end up here. The field stores the internal name; SaveText turns it back with
    // external_action.
    if (action.empty()) {
        ignoring(name, key, "a supported action name");
        return;
    }
    field = action;
}

void read_gamepad_button(const Value *table, const char *name, const char *key, int32_t &field) {
    const Value *v = find_value(table, key);
    if (!v)
        return;
    int button = 0;
    // The type is tested first because as_string on another type would throw, and that would
    // abandon the rest of the load over one bad key.
    if (!v->is_string() || !parse_gamepad_button(v->as_string(), button)) {
        ignoring(name, key, "a gamepad button name or 'none'");
        return;
    }
    field = button;
}

// ---------------------------------------------------------------- writing

// The sub-table `name` of `doc`, appended when missing.  A key that holds
// something other than a table is the user's value: it is not replaced, the
// save fails instead.
Value &ensure_table(Value &doc, const char *name) {
    // The returned reference points into the parent table, and a later append to that parent may
    // move its entries. SaveText therefore finishes with each reference before it calls
    // ensure_table on the same parent again.
    if (!doc.is_table())
        doc = Value(Table{});
    Table &t = doc.as_table();
    auto it = t.find(name);
    if (it == t.end()) {
        t.emplace_back(name, Value(Table{}));
        // Looked up again after the append, since the iterator from before it is the end position
        // and does not name the new entry.
        return t.at(name);
    }
    if (!it->second.is_table())
        throw std::runtime_error(std::string("\"") + name + "\" holds a " + toml::to_string(it->second.type()) +
                                 " where a table is expected");
    return it->second;
}

// The slot for `key`, created at the end of the table when missing.
Value &slot(Value &table, const char *key) {
    // A new entry starts out as an empty value of no useful type. The set_value functions see that
    // it is not of their type and go through assign, so a missing key and a key of the wrong type
    // take the same path.
    Table &t = table.as_table();
    auto it = t.find(key);
    if (it == t.end()) {
        t.emplace_back(key, Value());
        return t.at(key);
    }
    return it->second;
}

// Replaces the value and keeps the comment lines attached to the key.
void assign(Value &target, Value value) {
    // Copied before the assignment, because the new value brings its own empty comment list and
    // would wipe out the user's lines above the key.
    auto comments = target.comments();
    target = std::move(value);
    target.comments() = std::move(comments);
}

// When the type already fits, the value is changed in place, which keeps its formatting as well as
// its comments. A string literal passed as the value would choose this overload, since a pointer
// converts to bool before it converts to std::string; pass a std::string.
void set_value(Value &table, const char *key, bool value) {
    Value &v = slot(table, key);
    if (v.is_boolean())
        v.as_boolean() = value;
    else
        assign(v, Value(value));
}

void set_value(Value &table, const char *key, int64_t value) {
    Value &v = slot(table, key);
    if (v.is_integer()) {
        // The number base read from the file is kept, so a value written in hexadecimal is saved
        // in hexadecimal. If it becomes negative, say 0x0A changing to -5, the format has to
        // switch to decimal, the one base in which TOML allows a sign.
        v.as_integer() = value;
        // Only decimal integers may be negative.
        if (value < 0)
            v.as_integer_fmt().fmt = toml::integer_format::dec;
    } else {
        assign(v, Value(value));
    }
}

// Whether a string can keep the literal (unescaped) style it was read in.
bool literal_style_can_hold(const std::string &s, bool multiline) {
    // Literal strings have no escapes, so a quote or a control character cannot be written in
    // them; a tab can, and a line feed in the multiline form. Reading bytes as unsigned keeps the
    // bytes of non-ASCII UTF-8 characters, 0x80 and up, from comparing as negative and being taken
    // for control characters.
    for (unsigned char c : s) {
        if (c == '\'' || c == 0x7F || (c < 0x20 && c != '\t' && !(multiline && c == '\n')))
            return false;
    }
    return true;
}

void set_value(Value &table, const char *key, const std::string &value) {
    Value &v = slot(table, key);
    if (v.is_string()) {
        v.as_string() = value;
        // The user's quoting style is kept while it can hold the new text. If 'Ferox' becomes
        // "it's", the single quote would end a literal string early, so the style changes to
        // basic, which can escape anything.
        auto &fmt = v.as_string_fmt();
        if ((fmt.fmt == toml::string_format::literal && !literal_style_can_hold(value, false)) ||
            (fmt.fmt == toml::string_format::multiline_literal && !literal_style_can_hold(value, true)))
            fmt.fmt = toml::string_format::basic;
    } else {
        assign(v, Value(value));
    }
}

void set_value(Value &table, const char *key, const std::vector<std::string> &values) {
    Value &v = slot(table, key);
    Array array;
    for (const std::string &s : values)
        array.emplace_back(s);
    if (v.is_array()) {
        // Taken before assign replaces the whole value and its format with it; this preserves, for
        // example, an array spread over several lines.
        auto fmt = v.as_array_fmt();
        assign(v, Value(std::move(array)));
        // Strings cannot be written as [[array.of.tables]].
        if (fmt.fmt != toml::array_format::array_of_tables)
            v.as_array_fmt() = fmt;
    } else {
        assign(v, Value(std::move(array)));
    }
}

void set_fixed_number(Value &table, const char *key, double value) {
    // Leaves a floating value in every case, so the format lines below apply to new, integer and
    // existing entries alike. The value is written with two decimals: 1.0 becomes 1.00 and 1.256
    // becomes 1.26, so the next run starts from the rounded number.
    Value &v = slot(table, key);
    if (v.is_floating())
        v.as_floating() = value;
    else
        assign(v, Value(value));
    v.as_floating_fmt().fmt = toml::floating_format::fixed;
    v.as_floating_fmt().prec = 2;
}

// Merges the user's document into the template. Where both have a key, the base's value stays and
// only comments and nested keys are merged; SaveText afterwards sets the known settings from
// memory. A key found only in the user's file is copied whole, comments included, to the end of
// its table.
void merge_comments_and_unknown_values(Value &base, const Value &user) {
    auto &base_comments = base.comments();
    for (const std::string &line : user.comments()) {
        bool present = false;
        // A line that is already present is not added again. The saved file holds the template's
        // comments, so without this test each save would add another copy of them.
        for (const std::string &have : base_comments)
            if (have == line) {
                present = true;
                break;
            }
        if (!present)
            base_comments.push_back(line);
    }
    if (!base.is_table() || !user.is_table())
        return;
    Table &b = base.as_table();
    for (const auto &[key, value] : user.as_table()) {
        auto it = b.find(key);
        if (it != b.end())
            merge_comments_and_unknown_values(it->second, value);
        else
            b.emplace_back(key, value);
    }
}

// Whether a table written only through the headers of its sub-tables can
// hold `v`: the formatter writes nothing else of such a table.
bool fits_implicit_table(const Value &v) {
    // Only sub-tables that are written under a header of their own qualify. A plain value such as
    // "fullscreen = true", an inline table or a dotted-key table needs the parent's own header
    // above it.
    if (v.is_table()) {
        const auto fmt = v.as_table_fmt().fmt;
        return fmt == toml::table_format::multiline || fmt == toml::table_format::implicit;
    }
    if (!v.is_array_of_tables() || v.as_array_fmt().fmt != toml::array_format::array_of_tables)
        return false;
    // One element in another style, for instance inline, is enough to rule out the whole array.
    for (const Value &e : v.as_array())
        if (e.as_table_fmt().fmt != toml::table_format::multiline)
            return false;
    return true;
}

// A table that the file only declared through its sub-tables ("[video.x]"
// without "[video]") and has since gained a value of its own, from a save or
// from the other file of a merge, gets its own header.
void give_headers_where_needed(Value &v) {
    if (v.is_table()) {
        // Held by reference, so the assignment below changes the table itself. One child that does
        // not fit is enough, hence the break.
        auto &fmt = v.as_table_fmt().fmt;
        if (fmt == toml::table_format::implicit) {
            for (const auto &[key, child] : v.as_table())
                if (!fits_implicit_table(child)) {
                    fmt = toml::table_format::multiline;
                    break;
                }
        }
        // Runs for tables of every format, since an implicit table can lie below one that already
        // has a header. A child changed here from implicit to multiline still fits an implicit
        // parent, so deciding the parent first gives the same result.
        for (auto &[key, child] : v.as_table())
            give_headers_where_needed(child);
    } else if (v.is_array()) {
        for (Value &e : v.as_array())
            give_headers_where_needed(e);
    }
}

// A name as the file may hold it: valid UTF-8 of at most 18 bytes.
std::string file_name_text(const std::string &name) { return utf8_cut(utf8_sanitize(name), 18); }

// Takes one or two codes at the call sites, matching the array lengths read_keys accepts. Code 0
// becomes "none", so an unbound second key is written as ["a", "none"] and is read back as
// unbound.
std::vector<std::string> key_names(std::initializer_list<int> codes) {
    std::vector<std::string> names;
    for (int code : codes)
        names.push_back(key_string(code));
    return names;
}

}  // namespace

std::filesystem::path settings_path(const char *name) {
    const char *prefix = get_save_filename_prefix();
    // A null prefix becomes an empty path, and joining to that gives the bare name, relative to
    // the current directory.
    return std::filesystem::path(prefix ? prefix : "") / name;
}

namespace {

std::filesystem::path temporary_path() {
    // Built from the settings path by changing the extension, so "settings.toml" gives
    // "settings.tmp" in the same directory. It must stay there: a rename is atomic only within one
    // file system.
    std::filesystem::path p = settings_path(settings_filename);
    p.replace_extension(".tmp");
    return p;
}

std::filesystem::path template_path() {
    // Uses the prefix of the program's data, not the save prefix of settings_path, so the template
    // and the user's file are found separately.
    const char *prefix = get_filename_prefix();
    return std::filesystem::path(prefix ? prefix : "") / "user" / settings_filename;
}

bool exists_quietly(const std::filesystem::path &p) {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined is reported as not
    // existing.
    return std::filesystem::exists(p, ec);
}

}  // namespace

// Reads the user's file over the present field values, so a missing table or key keeps its
// default. False means that no field was changed; true can still come with ignored keys, each
// reported on standard error.
bool Settings::ReadTomlFile() {
    const std::filesystem::path path = settings_path(settings_filename);
    Value doc;
    try {
        doc = parse_file(path);
    } catch (const std::exception &e) {
        std::cerr << "Config: Unable to parse " << path << ":\n" << message_text(e) << "\n";
        return false;
    }
    const int64_t schema = schema_of(doc);
    // Tested before the first field is read, so settings of a newer layout are not half applied.
    // The flag lasts for the rest of the run and makes every later save refuse, even if the file
    // has changed in the meantime.
    if (schema > kSchemaVersion) {
        newer_schema_seen_ = true;
        std::fprintf(stderr, "Config: %s uses unsupported schema version %lld\n", path.string().c_str(),
                     static_cast<long long>(schema));
        return false;
    }

    const Value *t = find_table(&doc, "video");
    const char *n = "video";
    read_boolean(t, n, "fullscreen", video.fullscreen);
    read_boolean(t, n, "borderless", video.borderless);
    read_boolean(t, n, "widescreen_support", video.widescreen_support);
    read_integer(t, n, "framebuffer_width", video.framebuffer_width);
    read_integer(t, n, "framebuffer_height", video.framebuffer_height);
    read_integer(t, n, "editor_framebuffer_width", video.editor_framebuffer_width);
    read_integer(t, n, "editor_framebuffer_height", video.editor_framebuffer_height);
    read_integer(t, n, "window_scale", video.window_scale);
    read_boolean(t, n, "linear_filter", video.linear_filter);
    read_boolean(t, n, "show_fps", video.show_fps);
    read_integer(t, n, "hires", video.hires);
    read_boolean(t, n, "big_font", video.big_font);
    read_number(t, n, "gamma", video.gamma);

    t = find_table(&doc, "audio");
    n = "audio";
    // The file stores "enabled" while the fields store "no". Starting from the negated fields
    // means that a missing key turns back into the value the field already had.
    bool sound_enabled = !no_sound, music_enabled = !no_music;
    read_boolean(t, n, "sound_enabled", sound_enabled);
    read_boolean(t, n, "music_enabled", music_enabled);
    no_sound = !sound_enabled;
    no_music = !music_enabled;
    read_boolean(t, n, "mono", audio.mono);
    read_number(t, n, "sound_volume", audio.sound_volume);
    read_number(t, n, "music_volume", audio.music_volume);
    read_string(t, n, "soundfont", audio.soundfont);

    t = find_table(&doc, "gameplay");
    n = "gameplay";
    read_string(t, n, "difficulty", gameplay.difficulty);
    read_integer(t, n, "physics_tick_ms", gameplay.physics_tick_ms);
    read_integer(t, n, "max_fps", gameplay.max_fps);
    read_boolean(t, n, "skip_intro", gameplay.skip_intro);
    read_boolean(t, n, "original_plot", gameplay.original_plot);
    read_boolean(t, n, "menu_demos", gameplay.menu_demos);
    read_boolean(t, n, "record_replays", gameplay.record_replays);

    t = find_table(&doc, "general");
    n = "general";
    read_string(t, n, "language", general.language);
    // The retired single skin sets both halves; the newer keys win.
    read_integer(t, n, "player_skin", general.player_lower_skin);
    // Has to stand between the old key and the two newer ones. With player_skin = 3 and
    // player_upper_skin = 5, both halves first become 3, then the upper one becomes 5, giving
    // lower 3 and upper 5.
    general.player_upper_skin = general.player_lower_skin;
    read_integer(t, n, "player_lower_skin", general.player_lower_skin);
    read_integer(t, n, "player_upper_skin", general.player_upper_skin);
    read_boolean(t, n, "grab_input", general.grab_input);
    read_boolean(t, n, "local_save", general.local_save);

    t = find_table(&doc, "multiplayer");
    n = "multiplayer";
    read_string(t, n, "player_name", multiplayer.player_name);
    read_string(t, n, "player_id", multiplayer.player_id);
    read_string(t, n, "server_name", multiplayer.server_name);
    read_boolean(t, n, "streamer_mode", multiplayer.streamer_mode);
    read_string(t, n, "signal_server", multiplayer.signal_server);

    const Value *input_table = find_table(&doc, "input");
    // If "input" is missing, input_table is null and find_table passes that on, so neither the
    // keyboard nor the gamepad part needs a check of its own.
    t = find_table(input_table, "keyboard");
    n = "input.keyboard";
    read_keys(t, n, "left", left, &left2);
    read_keys(t, n, "right", right, &right2);
    read_keys(t, n, "up", up, &up2);
    read_keys(t, n, "down", down, &down2);
    read_keys(t, n, "special", b1, nullptr);
    read_keys(t, n, "fire", b2, nullptr);
    read_keys(t, n, "weapon_prev", b3, nullptr);
    read_keys(t, n, "weapon_next", b4, nullptr);

    t = find_table(input_table, "gamepad");
    n = "input.gamepad";
    Input::Gamepad &g = input.gamepad;
    read_boolean(t, n, "enabled", g.enabled);
    read_boolean(t, n, "aim_invert_y", g.aim_invert_y);
    read_integer(t, n, "aim_correction_x", g.aim_correction_x);
    read_integer(t, n, "crosshair_distance", g.crosshair_distance);
    read_integer(t, n, "aim_sensitivity", g.aim_sensitivity);
    read_integer(t, n, "aim_dead_zone", g.aim_dead_zone);
    read_integer(t, n, "move_dead_zone_x", g.move_dead_zone_x);
    read_integer(t, n, "move_dead_zone_y", g.move_dead_zone_y);
    read_integer(t, n, "trigger_threshold", g.trigger_threshold);
    read_integer(t, n, "trigger_hysteresis", g.trigger_hysteresis);
    read_gamepad_action(t, n, "south", g.south);
    read_gamepad_action(t, n, "east", g.east);
    read_gamepad_action(t, n, "west", g.west);
    read_gamepad_action(t, n, "north", g.north);
    read_gamepad_action(t, n, "left_stick", g.left_stick);
    read_gamepad_action(t, n, "right_stick", g.right_stick);
    read_gamepad_action(t, n, "left_shoulder", g.left_shoulder);
    read_gamepad_action(t, n, "right_shoulder", g.right_shoulder);
    read_gamepad_action(t, n, "left_trigger", g.left_trigger);
    read_gamepad_action(t, n, "right_trigger", g.right_trigger);
    read_gamepad_action(t, n, "dpad_up", g.dpad_up);
    read_gamepad_action(t, n, "dpad_down", g.dpad_down);
    read_gamepad_action(t, n, "dpad_left", g.dpad_left);
    read_gamepad_action(t, n, "dpad_right", g.dpad_right);
    read_gamepad_action(t, n, "start", g.start);
    read_gamepad_action(t, n, "back", g.back);
    read_gamepad_action(t, n, "guide", g.guide);
    read_gamepad_button(t, n, "menu_confirm", g.menu_confirm);
    read_gamepad_button(t, n, "menu_cancel", g.menu_cancel);
    read_gamepad_button(t, n, "quick_save", g.quick_save);
    read_gamepad_button(t, n, "quick_load", g.quick_load);

    // Comes after all the reads, since the readers check only type and integer width; a value such
    // as a negative window_scale gets this far.
    Validate();
    return true;
}

// Run at start-up: reads the file if there is one, and writes one when it is missing or has no
// valid player id. A valid id returns early without touching the disk. When reading fails, nothing
// is written, so a file with a typing error stays as the user left it.
bool Settings::Load() {
    const std::filesystem::path path = settings_path(settings_filename);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    bool existed = false;
    // A missing file can set the error code too, so the code alone does not show a failure; only
    // an error other than "not found" stops here.
    if (ec && status.type() != std::filesystem::file_type::not_found) {
        // Whether there is a file cannot be told; creating one could
        // replace it, so the run goes on with the defaults.
        std::cerr << "Config: Unable to read " << path << ": " << ec.message() << "\n";
        return false;
    }
    if (std::filesystem::exists(status)) {
        existed = true;
        if (!ReadTomlFile())
            return false;
        if (is_valid_player_id(multiplayer.player_id))
            return true;
    }
    // With no file, ReadTomlFile and its Validate have not run, so the defaults are checked here
    // before they are written.
    Validate();
    // Reached without a file, or with one whose id is missing or malformed; in the second case the
    // existing file is rewritten with the new id. The id stays in memory even if the save fails.
    multiplayer.player_id = generate_player_id();
    if (!Save())
        return false;
    if (!existed)
        std::printf("Default \"%s\" created\n", settings_filename);
    return true;
}

std::string Settings::SaveText() const {
    const std::filesystem::path path = settings_path(settings_filename);
    const std::filesystem::path template_file = template_path();

    // Checked before the disk is looked at, so the refusal holds even when the newer file has
    // since been removed or replaced.
    if (newer_schema_seen_)
        throw std::runtime_error("the file uses a newer schema version than " + std::to_string(kSchemaVersion) +
                                 " and is kept as it is");
    Value doc(Table{});
    const bool have_template = exists_quietly(template_file);
    const bool have_file = exists_quietly(path);
    if (have_file) {
        // The file is parsed again at each save, not remembered from the load, so comments and
        // unknown keys added while the program runs survive. Known settings are still overwritten
        // from memory. If the file no longer parses, the exception ends the save and the file
        // stays as it is.
        Value user = parse_file(path);
        const int64_t schema = schema_of(user);
        if (schema > kSchemaVersion) {
            // Possible in a const method because the flag is mutable: a newer file may first be
            // met here, when it was put in place after the load.
            newer_schema_seen_ = true;
            throw std::runtime_error("the file uses schema version " + std::to_string(schema) +
                                     ", newer than " + std::to_string(kSchemaVersion) + ", and is kept as it is");
        }
        if (have_template) {
            doc = parse_file(template_file);
            // The template is the base, so its layout and order win, and the user's additions
            // follow at the end of their tables. Without a template the user's document itself is
            // the base.
            merge_comments_and_unknown_values(doc, user);
        } else {
            doc = std::move(user);
        }
    } else if (have_template) {
        doc = parse_file(template_file);
    }
    if (!doc.is_table())
        doc = Value(Table{});

    const CommandLineSnapshot &s = command_line_snapshot;
    // While the snapshot is active, the ten settings it holds are written from it and the rest
    // from the fields. A run started with an override for fullscreen thus uses the override but
    // saves the value in the snapshot.
    const bool snap = s.active;

    set_value(doc, "schema_version", kSchemaVersion);

    Value &v = ensure_table(doc, "video");
    set_value(v, "fullscreen", snap ? s.fullscreen : video.fullscreen);
    set_value(v, "borderless", video.borderless);
    set_value(v, "widescreen_support", snap ? s.widescreen_support : video.widescreen_support);
    // The braces widen the value to int64_t explicitly. Passing an int16_t or int32_t as it is
    // would not compile, since the bool and int64_t overloads match equally well.
    set_value(v, "framebuffer_width", int64_t{snap ? s.framebuffer_width : video.framebuffer_width});
    set_value(v, "framebuffer_height", int64_t{snap ? s.framebuffer_height : video.framebuffer_height});
    set_value(v, "editor_framebuffer_width",
              int64_t{snap ? s.editor_framebuffer_width : video.editor_framebuffer_width});
    set_value(v, "editor_framebuffer_height",
              int64_t{snap ? s.editor_framebuffer_height : video.editor_framebuffer_height});
    set_value(v, "window_scale", int64_t{video.window_scale});
    set_value(v, "linear_filter", snap ? s.linear_filter : video.linear_filter);
    set_value(v, "show_fps", video.show_fps);
    set_value(v, "hires", int64_t{video.hires});
    set_value(v, "big_font", video.big_font);
    set_fixed_number(v, "gamma", video.gamma);

    Value &a = ensure_table(doc, "audio");
    // Negated back to the form the file uses. Only the sound switch has a snapshot value; the
    // music switch comes straight from its field.
    set_value(a, "sound_enabled", !(snap ? s.no_sound : no_sound));
    set_value(a, "music_enabled", !no_music);
    set_fixed_number(a, "sound_volume", audio.sound_volume);
    set_fixed_number(a, "music_volume", audio.music_volume);
    set_value(a, "mono", snap ? s.mono : audio.mono);
    set_value(a, "soundfont", audio.soundfont);

    Value &gp = ensure_table(doc, "gameplay");
    set_value(gp, "difficulty", gameplay.difficulty);
    set_value(gp, "physics_tick_ms", int64_t{gameplay.physics_tick_ms});
    set_value(gp, "max_fps", int64_t{gameplay.max_fps});
    set_value(gp, "skip_intro", gameplay.skip_intro);
    set_value(gp, "original_plot", gameplay.original_plot);
    set_value(gp, "menu_demos", gameplay.menu_demos);
    set_value(gp, "record_replays", gameplay.record_replays);

    Value &ge = ensure_table(doc, "general");
    set_value(ge, "language", general.language);
    set_value(ge, "player_lower_skin", int64_t{general.player_lower_skin});
    set_value(ge, "player_upper_skin", int64_t{general.player_upper_skin});
    // Needed because the merge keeps every key it does not know: without the erase, the retired
    // key would be carried along from save to save, though its value now lives in the two keys
    // above.
    ge.as_table().erase("player_skin");
    ge.as_table().erase("editor");
    set_value(ge, "grab_input", general.grab_input);
    set_value(ge, "local_save", snap ? s.local_save : general.local_save);

    Value &m = ensure_table(doc, "multiplayer");
    // Cleaned and cut to 18 bytes for the file only; the name in memory stays as it is, so a
    // longer one is shortened once it is loaded again.
    set_value(m, "player_name", file_name_text(multiplayer.player_name));
    set_value(m, "player_id", multiplayer.player_id);
    set_value(m, "server_name", file_name_text(multiplayer.server_name));
    set_value(m, "streamer_mode", multiplayer.streamer_mode);
    set_value(m, "signal_server", multiplayer.signal_server);

    Value &in = ensure_table(doc, "input");
    // Like "player_skin", removed by name, since otherwise it would be kept as an unknown key.
    in.as_table().erase("mouse_scale");
    Value &k = ensure_table(in, "keyboard");
    set_value(k, "left", key_names({left, left2}));
    set_value(k, "right", key_names({right, right2}));
    set_value(k, "up", key_names({up, up2}));
    set_value(k, "down", key_names({down, down2}));
    set_value(k, "special", key_names({b1}));
    set_value(k, "fire", key_names({b2}));
    set_value(k, "weapon_prev", key_names({b3}));
    set_value(k, "weapon_next", key_names({b4}));

    Value &g = ensure_table(in, "gamepad");
    const Input::Gamepad &p = input.gamepad;
    set_value(g, "enabled", p.enabled);
    set_value(g, "aim_invert_y", p.aim_invert_y);
    set_value(g, "aim_correction_x", int64_t{p.aim_correction_x});
    set_value(g, "crosshair_distance", int64_t{p.crosshair_distance});
    set_value(g, "aim_sensitivity", int64_t{p.aim_sensitivity});
    set_value(g, "aim_dead_zone", int64_t{p.aim_dead_zone});
    set_value(g, "move_dead_zone_x", int64_t{p.move_dead_zone_x});
    set_value(g, "move_dead_zone_y", int64_t{p.move_dead_zone_y});
    set_value(g, "trigger_threshold", int64_t{p.trigger_threshold});
    set_value(g, "trigger_hysteresis", int64_t{p.trigger_hysteresis});
    // Fields hold internal action names and the file holds external ones; writing the field
    // directly would store a name that the loader does not look up in that form.
    set_value(g, "south", external_action(p.south));
    set_value(g, "east", external_action(p.east));
    set_value(g, "west", external_action(p.west));
    set_value(g, "north", external_action(p.north));
    set_value(g, "left_stick", external_action(p.left_stick));
    set_value(g, "right_stick", external_action(p.right_stick));
    set_value(g, "left_shoulder", external_action(p.left_shoulder));
    set_value(g, "right_shoulder", external_action(p.right_shoulder));
    set_value(g, "left_trigger", external_action(p.left_trigger));
    set_value(g, "right_trigger", external_action(p.right_trigger));
    set_value(g, "dpad_up", external_action(p.dpad_up));
    set_value(g, "dpad_down", external_action(p.dpad_down));
    set_value(g, "dpad_left", external_action(p.dpad_left));
    set_value(g, "dpad_right", external_action(p.dpad_right));
    set_value(g, "start", external_action(p.start));
    set_value(g, "back", external_action(p.back));
    set_value(g, "guide", external_action(p.guide));
    set_value(g, "menu_confirm", gamepad_button_name(p.menu_confirm));
    set_value(g, "menu_cancel", gamepad_button_name(p.menu_cancel));
    set_value(g, "quick_save", gamepad_button_name(p.quick_save));
    set_value(g, "quick_load", gamepad_button_name(p.quick_load));

    // Has to follow all the set_value calls, because they can give a plain value to a table that
    // until now had only sub-tables; the formatter would leave that value out.
    give_headers_where_needed(doc);
    std::string text = toml::format(doc, file_spec());
    // Whatever number of line ends the formatter leaves, the text ends in exactly one, so repeated
    // saves do not grow the file.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    text += '\n';
    return text;
}

bool Settings::Save() const {
    const std::filesystem::path path = settings_path(settings_filename);
    const std::filesystem::path temporary = temporary_path();

    std::string text;
    try {
        // The complete text is built before anything on disk is touched; an exception here leaves
        // the old file as it was.
        text = SaveText();
    } catch (const std::exception &e) {
        std::cerr << "Config: Unable to prepare " << path << ":\n" << message_text(e) << "\n";
        return false;
    }

    std::error_code ec;
    // The error is not looked at here: it is no error if the directory exists already, and if it
    // could not be made, creating the temporary file fails and is reported below.
    if (temporary.has_parent_path())
        std::filesystem::create_directories(temporary.parent_path(), ec);

    // The file holds the player's identity: only its owner may read it
    // (the temporary is made anew for this user, never written through
    // whatever stood in its place).  One atomic replace: the old file stays
    // whole until the new one is on disk, and stays in place when the move
    // fails.
    int error = 0;
    // The result names the step that failed, and none means success. The error number is printed
    // only for the move, the one step whose message uses it.
    switch (replace_file_contents(path.c_str(), temporary.c_str(), text.data(), text.size(), error)) {
    case ReplaceStep::none:
        break;
    case ReplaceStep::create:
        std::cerr << "Config: Unable to write " << temporary << "\n";
        return false;
    case ReplaceStep::write:
        std::cerr << "Config: Unable to finish writing " << temporary << "\n";
        return false;
    case ReplaceStep::move:
        std::cerr << "Config: Unable to replace " << path << ": " << std::strerror(error) << "\n";
        return false;
    }
    return true;
}
