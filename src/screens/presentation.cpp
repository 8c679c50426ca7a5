/*
 * Gives the full-screen scenes their event, quit, pointer, sound and picture helpers. A scene
 * drains events with take_event and shows each one to its quit_watch, which remembers a quit and
 * hands it on to the outer loop. Scenes then check pending between waits, which also notices a
 * quit the platform reports without an event.
 */
#include "screens/presentation.h"

#include "bindings/language.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/font.h"
#include "media/image.h"
#include "platform/event.h"
#include "platform/sound.h"
#include "screens/modal.h"
#include "shell/clock.h"
#include "world/cache.h"
#include "world/loader.h"

namespace ferox {

bool quit_watch::saw(const Event &ev) {
    if (!quit_requested(ev)) return false;
    // Only the first quit is put back; m_seen stays set afterwards, so pending keeps returning
    // true for this watch.
    if (!m_seen) pass_quit_on(ev);
    m_seen = true;
    return true;
}

bool quit_watch::pending() const { return m_seen || application_quit_requested(); }

bool take_event(Event &ev) {
    if (!event_pending()) return false;
    wm->get_event(ev);
    return true;
}

bool is_key_or_button(const Event &ev) {
    // Letting go of the last button also sends a button event, but with no buttons set, so it does
    // not count.
    return ev.type == EVENT_KEY_DOWN || (ev.type == EVENT_MOUSE_BUTTON && ev.mouse_buttons != 0);
}

uint64_t now_ms() { return clock_ms(); }

void hold(uint64_t ms, quit_watch &quit) {
    const uint64_t start = now_ms();
    while (now_ms() - start < ms) {
        Event ev;
        while (take_event(ev))
            if (quit.saw(ev)) return;
        if (quit.pending()) return;
        idle_wait(10);
    }
}

void blank_cursor() {
    if (!wm || !wm->event_source()) return;
    auto *blank = new image({2, 2});
    blank->clear(0);
    wm->event_source()->SetMouseShape(blank, {0, 0});
}

void normal_cursor() {
    if (!wm || !wm->event_source() || c_normal < 0) return;
    if (image *im = cache.img(c_normal)) wm->event_source()->SetMouseShape(im->copy(), {1, 1});
}

void play_symbol_sound(const char *symbol, float volume) {
    if (!sound_is_initialized()) return;
    LSymbol *s = LSymbol::Find(symbol);
    if (!s) return;
    LObject *v = s->GetValue();
    if (!v || v == l_undefined || v->tag != LType::Number) return;
    if (sound_effect *e = cache.sfx(static_cast<int>(lnumber_value(v)))) e->play(volume, 1.0f, 128);
}

std::string font_text(const char *symbol) { return KTFont::EncodeForFont(symbol_str(symbol)); }

// The corner is 0, 0 when either image is null. A 101-pixel-wide image on a 320-pixel screen gets
// x = 160 - 50 = 110.
void put_centred(image *screen, image *im, int &x, int &y) {
    x = y = 0;
    if (!screen || !im) return;
    x = (screen->Size().x + 1) / 2 - im->Size().x / 2;
    y = (screen->Size().y + 1) / 2 - im->Size().y / 2;
    screen->PutImage(im, {x, y});
}

}  // namespace ferox
