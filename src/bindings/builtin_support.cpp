/*
 * Answers what the built-ins ask before they act: whether a script's id or text can be used,
 * whether there is an image to draw on, and whether this machine is a network client, in a network
 * game or playing a replay. The argument checks break the script on failure, while the other
 * functions return an answer that the caller must act on. Services are function pointers, tested
 * for null before they are called.
 */
#include "bindings/builtin_support.h"

#include <cstdio>

#include "bindings/services.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

bool cache_item_is(int32_t id, int type) {
    // The range test has to come before cache.item. A slot whose file_number is negative counts as
    // unregistered even if its type matches.
    if (id < 0 || id >= cache.total()) return false;
    const CacheItem &it = cache.item(id);
    return it.file_number >= 0 && it.type == type;
}

image *arg_image(int32_t id, const char *who) {
    if (!cache_item_is(id, SPEC_IMAGE)) lbreak("%s : %d is not the id of an image\n", who, id);
    return cache.img(id);
}

void check_sound_id(int32_t id, const char *who) {
    if (!cache_item_is(id, SPEC_EXTERN_SFX)) lbreak("%s : %d is not the id of a sound\n", who, id);
}

void check_tint_id(int32_t id, const char *who) {
    if (!cache_item_is(id, SPEC_PALETTE)) lbreak("%s : %d is not the id of a tint\n", who, id);
}

const char *arg_text(LObject *value, const char *who) {
    if (!value || value->tag != LType::String) {
        lprint(value);
        lbreak(" : %s expected a string\n", who);
    }
    return static_cast<LString *>(value)->GetString();
}

image *drawing_screen() {
    view *drawn = current_view;
    if (!drawn || !world_services.screen) return nullptr;
    // The renderer leaves the pointer behind when it is done: only a view
    // that the game still has counts.
    view *first = world_services.game_views ? world_services.game_views() : player_list;
    // The views are compared by address and drawn is not dereferenced, since it may point at a
    // view that is already gone.
    for (view *v = first; v; v = v->next)
        if (v == drawn) return world_services.screen();
    return nullptr;
}

bool script_file_name_ok(const char *name, const char *who) {
    const char *why = script_name_refusal(name);
    if (!why) return true;
    std::printf("%s : file name \"%s\" refused: %s\n", who, name ? name : "", why);
    return false;
}

bool network_game() { return view_services.net_game_active && view_services.net_game_active(); }

bool replay_playback() { return view_services.replay_playback && view_services.replay_playback(); }

bool on_network_client() {
    // A client's start-up script is the host's, before any configuration
    // says so.
    if (world_services.net_start && world_services.net_start()) return true;
    // From here on only state 2 makes this machine a client; without a configuration the answer is
    // false.
    NetConfigState *c = net_services.config ? net_services.config() : nullptr;
    return c && c->state == 2;
}

bool refuse_on_client(const char *who) {
    if (!on_network_client()) return false;
    std::printf("%s : refused on a network client\n", who);
    return true;
}

}  // namespace ferox
