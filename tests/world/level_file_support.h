#pragma once
// Fixtures of the level-file tests: an archive lister written from the
// archive format alone (so that the writer's directory is not checked by
// our own reader), a snapshot of a level's objects that two levels can be
// compared by, and helpers to save, load and patch level files.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/file.h"
#include "media/files_support.h"
#include "media/specs.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/sim_support.h"
#include "world/view.h"

namespace level_file_test {

// The archive lister written from the format alone (shared with the
// archive tests).
using Listed = files_test::ListedEntry;
using files_test::list_archive;

inline const Listed *find(const std::vector<Listed> &l, const std::string &name) {
    for (const Listed &e : l)
        if (e.name == name) return &e;
    return nullptr;
}

inline uint32_t le32(const std::string &s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

inline void put_le32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// What two levels are compared by: per object in list order its type
// name, state, variables, type variables and links by position.
struct ObjectShot {
    std::string type;
    int32_t state;
    std::vector<int32_t> vars;
    std::vector<int32_t> lvars;
    std::vector<int> links;        // 1-based positions in the list
    std::vector<int32_t> lights;   // light numbers
    bool operator==(const ObjectShot &) const = default;
};

inline void PrintTo(const ObjectShot &s, std::ostream *os) {
    *os << "{" << s.type << " state " << s.state << " vars";
    for (int32_t v : s.vars) *os << " " << v;
    *os << " lvars";
    for (int32_t v : s.lvars) *os << " " << v;
    *os << " links";
    for (int v : s.links) *os << " " << v;
    *os << " lights";
    for (int32_t v : s.lights) *os << " " << v;
    *os << "}";
}

inline std::vector<ObjectShot> snapshot(ferox::level *lev) {
    using namespace ferox;
    std::vector<game_object *> order;
    for (game_object *o = lev->first; o; o = o->next) order.push_back(o);
    auto pos = [&](game_object *o) {
        for (size_t i = 0; i < order.size(); i++)
            if (order[i] == o) return static_cast<int>(i) + 1;
        return 0;
    };
    std::vector<ObjectShot> out;
    for (game_object *o : order) {
        ObjectShot s;
        s.type = o->otype < object_names.size() ? object_names[o->otype] : "?";
        s.state = o->state;
        for (int i = 0; i < 28; i++) s.vars.push_back(o->get_var(i));
        for (int i = 0; i < o->var_count(); i++) s.lvars.push_back(o->lvars[i]);
        for (int i = 0; i < o->object_link_count; i++) s.links.push_back(pos(o->object_links[i]));
        for (int i = 0; i < o->light_link_count; i++) s.lights.push_back(light_to_number(o->light_links[i]));
        out.push_back(s);
    }
    return out;
}

struct LightShot {
    int32_t type, color, x, y, xshift, yshift, r1, r2;
    bool operator==(const LightShot &) const = default;
};

inline std::vector<LightShot> light_snapshot() {
    std::vector<LightShot> out;
    for (ferox::light_source *l = ferox::first_light_source; l; l = l->next)
        out.push_back({l->type, l->color, l->x, l->y, l->xshift, l->yshift, l->r1, l->r2});
    return out;
}

// Reads a level file by name (through the file prefixes); the messages
// printed on standard output go to `out` when given.
inline ferox::level *load_level(const std::string &name, std::string *out = nullptr) {
    testing::internal::CaptureStdout();
    std::unique_ptr<bFILE> fp(open_file(name.c_str(), "rb"));
    ferox::level *lev = nullptr;
    if (!fp->open_failure()) {
        spec_directory sd(fp.get());
        lev = new ferox::level(&sd, fp.get(), name.c_str());
    }
    std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return lev;
}

}  // namespace level_file_test
