/*
 * Turns the text of a level layout into a Layout, stopping at the first error. Parser::run reads
 * the text once: settings and map rows are stored straight away, while lines about objects, links
 * and lights are put aside. When the map is complete, it is padded and checked, ladders and doors
 * are collected from it, and only then are the waiting lines handled in their order. Names and
 * links come last, when the object list is full. The steps share the Layout and a current line
 * number, from which messages are made.
 */
#include "layout.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace datagen {

// A character added here can no longer be a marker, since is_marker_char takes only what this
// rejects.
bool is_tile_char(char c) {
    switch (c) {
    case ' ':
    case '.':
    case '#':
    case 'B':
    case '=':
    case 'H':
    case 'D':
    case '^':
    case 'o':
    case '/':
    case '\\': return true;
    default: return false;
    }
}

namespace {

// The cast matters: std::isalnum is undefined for negative values, which a plain char can have for
// bytes above 127.
bool is_marker_char(char c) { return !is_tile_char(c) && std::isalnum(static_cast<unsigned char>(c)); }

std::vector<std::string> words_of(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

// Leaves out untouched on failure. The empty string needs its own test, because strtol would stop
// at its terminator and look successful.
bool to_int(const std::string &s, int32_t &out) {
    if (s.empty()) return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // *end catches trailing characters, as in "12px"; errno catches values too big for long, and
    // the comparisons those too big for int32_t where long is wider.
    if (*end || errno || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

struct Parser {
    Parser(const std::string &src, Layout &layout, std::string &err) : source(src), out(layout), error(err) {}

    const std::string &source;
    Layout &out;
    std::string &error;
    // The line that fail puts in its message. Once the text has been read it no longer follows the
    // input, so later steps set it to the line an item came from.
    int line = 0;
    std::vector<int> row_lines;  // the source line of each map row

    bool fail(const std::string &what) {
        error = source + ":" + std::to_string(line) + ": " + what;
        return false;
    }

    // The cells marked with c, top row first, left to right.
    std::vector<std::pair<int, int>> cells(char c) const {
        std::vector<std::pair<int, int>> v;
        for (int r = 0; r < out.height; r++)
            for (int col = 0; col < out.width; col++)
                if (out.rows[static_cast<size_t>(r)][static_cast<size_t>(col)] == c) v.push_back({col, r});
        return v;
    }

    // The leading '@' is optional here. After success cells(c) has at least one entry. A lone "@"
    // leaves an empty string, which the size test refuses.
    bool marker(const std::string &word, char &c) {
        std::string m = word[0] == '@' ? word.substr(1) : word;
        if (m.size() != 1 || !is_marker_char(m[0]))
            return fail("\"" + word + "\" is not a marker (one letter or digit that is not a tile)");
        c = m[0];
        if (cells(c).empty()) return fail(std::string("no cell of the map is marked '") + c + "'");
        return true;
    }

    // key=value pairs of an object line.
    bool object_keys(const std::vector<std::string> &w, size_t from, LayoutObject &o, int32_t &dx, int32_t &dy) {
        for (size_t i = from; i < w.size(); i++) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == w[i].size())
                return fail("expected key=value, got \"" + w[i] + "\"");
            std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            if (key == "name") {
                o.name = value;
                continue;
            }
            int32_t v;
            if (!to_int(value, v)) return fail("the value of " + key + " is not a whole number: \"" + value + "\"");
            // The offsets are handed back separately, because for `at` lines the position is not
            // known yet. Other keys are stored unchecked; build_level refuses those the type
            // lacks.
            if (key == "dx")
                dx = v;
            else if (key == "dy")
                dy = v;
            else
                o.vars.push_back({key, v});
        }
        return true;
    }

    bool light_keys(const std::vector<std::string> &w, size_t from, LayoutLight &l) {
        for (size_t i = from; i < w.size(); i++) {
            size_t eq = w[i].find('=');
            int32_t v;
            if (eq == std::string::npos || !to_int(w[i].substr(eq + 1), v))
                return fail("expected color=, xshift= or yshift= with a number, got \"" + w[i] + "\"");
            std::string key = w[i].substr(0, eq);
            if (key == "color" && v >= 0 && v <= 8)
                l.color = v;
            else if (key == "xshift" && v >= 0 && v < 32)
                l.xshift = v;
            else if (key == "yshift" && v >= 0 && v < 32)
                l.yshift = v;
            else
                return fail("bad light setting \"" + w[i] + "\" (color 0-8, shifts 0-31)");
        }
        return true;
    }

    bool run(const std::string &text) {
        std::istringstream in(text);
        std::string l;
        bool in_map = false, had_map = false;
        std::vector<std::pair<int, std::string>> later;  // lines that need the map
        while (std::getline(in, l)) {
            line++;
            // Drops the carriage return of a CRLF file; otherwise "end" would not match and map
            // rows would carry a stray character.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            // Inside the map a line is taken raw: '#' is earth, not a comment, and a blank line is
            // an empty row. Only exactly "end" closes it; with a trailing space it would be a row.
            if (in_map) {
                if (l == "end") {
                    in_map = false;
                    continue;
                }
                out.rows.push_back(l);
                row_lines.push_back(line);
                continue;
            }
            std::vector<std::string> w = words_of(l);
            if (w.empty() || w[0][0] == '#') continue;
            if (w[0] == "map") {
                if (had_map) return fail("a second map");
                if (w.size() != 1) return fail("\"map\" stands alone on its line");
                in_map = had_map = true;
            } else if (w[0] == "background") {
                if (w.size() != 2 || (w[1] != "cave" && w[1] != "night"))
                    return fail("background is cave or night");
                out.background = w[1];
            } else if (w[0] == "ambient") {
                int32_t v;
                if (w.size() != 2 || !to_int(w[1], v) || v < 0 || v > 63) return fail("ambient takes a level 0 to 63");
                out.ambient = v;
            } else if (w[0] == "at" || w[0] == "object" || w[0] == "link" || w[0] == "light") {
                // These need the finished map or the full object list, so putting them aside lets
                // them stand before the map in the text.
                later.push_back({line, l});
            } else {
                return fail("unknown line \"" + w[0] + "\"");
            }
        }
        if (in_map) return fail("the map has no \"end\"");
        if (!had_map || out.rows.empty()) return fail("no map");

        out.height = static_cast<int>(out.rows.size());
        for (const std::string &r : out.rows) out.width = std::max(out.width, static_cast<int>(r.size()));
        if (out.width == 0) return fail("the map is empty");
        if (out.width > 65535 || out.height > 65535) return fail("the map is larger than 65535 tiles a side");
        // Pads with a tile character, so short rows end in empty cells. From here on each row can
        // be indexed up to width, which cells and the searches below rely on.
        for (std::string &r : out.rows) r.resize(static_cast<size_t>(out.width), ' ');
        for (int r = 0; r < out.height; r++)
            for (int c = 0; c < out.width; c++) {
                char ch = out.rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
                if (!is_tile_char(ch) && !is_marker_char(ch)) {
                    line = row_lines[static_cast<size_t>(r)];
                    return fail("the map has the character '" + std::string(1, ch) + "' in column " +
                                std::to_string(c + 1) + ", which is neither a tile nor a marker");
                }
            }
        // Doors are added before the waiting lines are handled, so they come first in the object
        // list and their names are there for links.
        find_ladders();
        find_doors();

        for (auto &[n, text_line] : later) {
            line = n;
            if (!object_line(words_of(text_line))) return false;
        }
        return check_names();
    }

    void find_ladders() {
        for (int c = 0; c < out.width; c++)
            for (int r = 0; r < out.height; r++) {
                if (out.rows[static_cast<size_t>(r)][static_cast<size_t>(c)] != 'H') continue;
                // Only the top cell of a run starts a ladder, so each run is recorded once. 'H' in
                // rows 2 to 4 of column 5 gives {5, 2, 4}; a single cell has equal top and bottom
                // rows.
                if (r > 0 && out.rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c)] == 'H') continue;
                int b = r;
                while (b + 1 < out.height && out.rows[static_cast<size_t>(b + 1)][static_cast<size_t>(c)] == 'H') b++;
                out.ladders.push_back({c, r, b});
            }
    }

    void find_doors() {
        int n = 0;
        for (int c = 0; c < out.width; c++)
            for (int r = 0; r < out.height; r++) {
                if (out.rows[static_cast<size_t>(r)][static_cast<size_t>(c)] != 'D') continue;
                // Skips all but the lowest cell of a run. Separate doors in one column are
                // numbered from the top down.
                if (r + 1 < out.height && out.rows[static_cast<size_t>(r + 1)][static_cast<size_t>(c)] == 'D') continue;
                LayoutObject o;
                o.type = "DOOR";
                o.name = "door" + std::to_string(++n);
                // Column 3, row 5 gives x = 3 * 16 + 8 = 56 and y = 5 * 16 + 15 = 95.
                o.x = c * kTileSize + kTileSize / 2;
                o.y = r * kTileSize + kTileSize - 1;
                o.line = row_lines[static_cast<size_t>(r)];
                out.objects.push_back(o);
            }
    }

    bool object_line(const std::vector<std::string> &w) {
        if (w[0] == "at") {
            if (w.size() < 3) return fail("expected: at MARKER TYPE [key=value...]");
            char c;
            if (!marker(w[1], c)) return false;
            LayoutObject proto;
            proto.type = w[2];
            proto.line = line;
            int32_t dx = 0, dy = 0;
            if (!object_keys(w, 3, proto, dx, dy)) return false;
            auto where = cells(c);
            if (!proto.name.empty() && where.size() > 1)
                return fail(std::string("a name belongs to one object, but '") + c + "' marks " +
                            std::to_string(where.size()) + " cells");
            for (auto [col, row] : where) {
                LayoutObject o = proto;
                o.x = col * kTileSize + kTileSize / 2 + dx;
                o.y = row * kTileSize + kTileSize - 1 + dy;
                out.objects.push_back(o);
            }
            return true;
        }
        if (w[0] == "object") {
            LayoutObject o;
            o.line = line;
            if (w.size() < 4 || !to_int(w[2], o.x) || !to_int(w[3], o.y))
                return fail("expected: object TYPE X Y [key=value...]");
            o.type = w[1];
            int32_t dx = 0, dy = 0;
            if (!object_keys(w, 4, o, dx, dy)) return false;
            o.x += dx;
            o.y += dy;
            out.objects.push_back(o);
            return true;
        }
        if (w[0] == "link") {
            if (w.size() != 3) return fail("expected: link OWNER TARGET");
            // The names are not looked up yet, since either object may be defined further down;
            // check_names does that.
            out.links.push_back({w[1], w[2], line});
            return true;
        }
        // light
        LayoutLight proto;
        proto.line = line;
        if (w.size() < 2 || !to_int(w[1], proto.shape) || proto.shape < 0 || proto.shape > 8)
            return fail("expected: light SHAPE (0 to 8) @MARKER|lamps|X Y R1 R2");
        // Index of the first radius: 3 after lamps or a marker, 4 after X Y. The optional settings
        // start at next + 2.
        size_t next;
        std::vector<std::pair<int32_t, int32_t>> at;
        if (w.size() > 2 && w[2] == "lamps") {
            for (int r = 0; r < out.height; r++)
                for (int col = 0; col < out.width; col++)
                    if (out.rows[static_cast<size_t>(r)][static_cast<size_t>(col)] == 'o')
                        at.push_back({col * kTileSize + kTileSize / 2, r * kTileSize + kTileSize / 2});
            if (at.empty()) return fail("the map has no lamps");
            next = 3;
        } else if (w.size() > 2 && w[2][0] == '@') {
            char c;
            if (!marker(w[2], c)) return false;
            // Lights sit in the middle of the cell, at row * 16 + 8, whereas objects stand on its
            // bottom row.
            for (auto [col, row] : cells(c))
                at.push_back({col * kTileSize + kTileSize / 2, row * kTileSize + kTileSize / 2});
            next = 3;
        } else {
            int32_t x, y;
            if (w.size() < 4 || !to_int(w[2], x) || !to_int(w[3], y)) return fail("a light needs @MARKER, lamps or X Y");
            at.push_back({x, y});
            next = 4;
        }
        if (w.size() < next + 2 || !to_int(w[next], proto.r1) || !to_int(w[next + 1], proto.r2))
            return fail("a light needs its inner and outer radius");
        if (proto.r1 < 0 || proto.r2 <= proto.r1) return fail("a light's radii must be 0 <= R1 < R2");
        if (!light_keys(w, next + 2, proto)) return false;
        for (auto [x, y] : at) {
            LayoutLight l = proto;
            l.x = x;
            l.y = y;
            out.lights.push_back(l);
        }
        return true;
    }

    // build_level looks up both ends of a link without testing for a missing name, so it depends
    // on this check. Generated names count too: where the map has a door, an object with
    // name=door1 is refused.
    bool check_names() {
        std::map<std::string, int> names;
        for (const LayoutObject &o : out.objects) {
            if (o.name.empty()) continue;
            line = o.line;
            if (!names.emplace(o.name, o.line).second) return fail("the name \"" + o.name + "\" is given twice");
        }
        for (const LayoutLink &k : out.links) {
            line = k.line;
            for (const std::string &n : {k.owner, k.target})
                if (!names.count(n)) return fail("no object is named \"" + n + "\"");
            if (k.owner == k.target) return fail("an object cannot link itself");
        }
        return true;
    }
};

}  // namespace

bool parse_layout(const std::string &text, const std::string &source, Layout &out, std::string &error) {
    // Nothing of an earlier parse may remain: rows are appended, and width must start at 0 for the
    // maximum taken in run. After a failure out holds whatever was read until then.
    out = Layout{};
    Parser p(source, out, error);
    return p.run(text);
}

}  // namespace datagen
