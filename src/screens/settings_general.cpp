#include "screens/settings_general.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/language.h"
#include "bindings/services.h"
#include "bindings/symbols.h"
#include "gui/scroller.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/font.h"
#include "media/image.h"
#include "media/specs.h"
#include "media/timage.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "screens/icons.h"
#include "screens/modal.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/items.h"
#include "world/view.h"

namespace ferox {

namespace {

constexpr int kLanguageMsg = 3393, kLowerSkinMsg = 3394, kUpperSkinMsg = 3395;
constexpr int kEscape = 27;

struct LanguageRow {
    const char *symbol;
    const char *code;
};
// The only languages the dialog loads: a script is named by one of these
// codes, never by the raw setting.
constexpr LanguageRow languages[] = {
    {"language_english", "english"},
    {"language_german", "german"},
    {"language_french", "french"},
};
constexpr int kLanguages = 3;

constexpr const char *skin_label_symbols[11] = {
    "skin_standard", "skin_blue",     "skin_yellow", "skin_fire",   "skin_olive", "skin_pink",
    "skin_darkblue", "skin_purple",   "skin_africa", "skin_gold",   "skin_land",
};

bool known_language(const std::string &code) {
    for (const LanguageRow &row : languages)
        if (code == row.code) return true;
    return false;
}

// The language list: every move of its highlight is reported, so that the
// dialog applies each language as soon as it is highlighted.
class language_picker : public pick_list {
public:
    language_picker(int x, int y, int id, char **names, int start, int min_width, ifield *next)
        : pick_list(x, y, id, kLanguages, names, kLanguages, start, next, nullptr, false), min_width_(min_width) {}

    void handle_up(image *screen, InputManager *) override {
        if (cur_sel <= 0) return;
        cur_sel--;
        scroll_event(0, screen);
        post_message();
    }
    void handle_down(image *screen, InputManager *) override {
        if (cur_sel >= t - 1) return;
        cur_sel++;
        scroll_event(0, screen);
        post_message();
    }
    void set_x(int index, image *screen) override {
        const int before = get_selection();
        spicker::set_x(index, screen);
        if (get_selection() != before) post_message();
    }
    int item_width() override { return std::max(min_width_, pick_list::item_width()); }
    void note_new_current(image *, InputManager *, int) override { post_message(); }

private:
    int min_width_;
};

// The figure's sprite drawn with its horizontal centre at `ax` and its
// bottom row at `ay`, through the skin's tint when it has one.
void draw_figure(image *screen, int figure_id, int skin, int ax, int ay) {
    if (figure_id < 0) return;
    figure *f = cache.fig(figure_id);
    if (!f || !f->forward) return;
    TransImage *sprite = f->forward;
    const vx::Vec2<int> at(ax - f->center_x, ay - sprite->Size().y + 1);
    uint8_t *remap = nullptr;
    if (skin > 0 && l_player_tints) {
        LObject *tints = l_player_tints->GetValue();
        if (tints && tints->tag == LType::Array) {
            auto *array = static_cast<LArray *>(tints);
            if (static_cast<size_t>(skin) < array->len) remap = cache.ctint(lnumber_value(array->Get(skin)));
        }
    }
    if (remap) sprite->PutRemap(screen, at, remap);
    else sprite->PutImage(screen, at);
}

// The player figure in the chosen skins, 36 x 58 pixels; it only shows.
class skin_preview : public ifield {
public:
    skin_preview(int x, int y, int lower_figure, int upper_figure, ifield *next_field)
        : lower_(lower_figure), upper_(upper_figure) {
        m_pos = {x, y};
        m_id = 0;
        next = next_field;
    }

    void area(int &x1, int &y1, int &x2, int &y2) override {
        x1 = m_pos.x;
        y1 = m_pos.y;
        x2 = m_pos.x + 35;
        y2 = m_pos.y + 57;
    }
    void draw_first(image *screen) override { draw(0, screen); }
    void draw(int, image *screen) override {
        if (!screen) return;
        const int ax = m_pos.x + 18, ay = m_pos.y + 42;
        draw_figure(screen, lower_, settings.general.player_lower_skin, ax, ay);
        draw_figure(screen, upper_, settings.general.player_upper_skin, ax, ay);
    }
    void handle_event(Event &, image *, InputManager *) override {}
    int selectable() override { return 0; }
    void *read() override { return nullptr; }

private:
    int lower_, upper_;
};

// A figure of the player's art; -1 when that archive lacks it (the preview
// then leaves that part out rather than ending the program).
int player_figure(const char *file, const char *name) {
    spec_directory *sd = sd_cache.get_spec_directory(file);
    if (!sd || !sd->find(name, SPEC_CHARACTER)) return -1;
    return cache.reg(file, name, SPEC_CHARACTER, 1);
}

int text_width(const char *text, int cw) {
    return static_cast<int>(KTFont::EncodeForFont(text).size()) * cw;
}

// Network play is configured or running: skins then wait for the next game
// start, so that every machine stays in step.
bool network_game() {
    NetConfigState *cfg = net_services.config ? net_services.config() : nullptr;
    return cfg && cfg->state != 0 && cfg->state != 5;
}

void tint_local_players(bool lower, int skin) {
    if (network_game()) return;
    for (view *v = player_list; v; v = v->next) {
        if (!v->local_player() || !v->focus) continue;
        if (lower) v->set_tint(skin);
        else v->set_upper_tint(skin);
    }
}

// Loads the language's script with the game's section current; true when
// the load gave a non-nil value.
bool load_language(const std::string &code) {
    struct Restore {
        LSpace *previous = LSpace::Current;
        ~Restore() { LSpace::Current = previous; }
    } restore;
    LSpace::Current = &LSpace::Perm;
    LSymbol *section = LSymbol::FindOrCreate("section");
    LObject *old_section = section->GetValue();
    PtrRef keep(old_section);
    section->SetValue(LSymbol::FindOrCreate("game_section"));
    const std::string text = "(load \"lisp/" + code + ".lsp\")";
    const char *cursor = text.c_str();
    LObject *expr = LObject::Compile(cursor);
    PtrRef keep_expr(expr);
    LObject *result = expr ? expr->Eval() : nullptr;
    section->SetValue(old_section);
    return result != nullptr;
}

// Applies the highlighted language; true when the setting changed (the
// dialog is then rebuilt).
bool apply_language(const std::string &code) {
    if (code == settings.general.language) return false;
    const std::string old = settings.general.language;
    settings.general.language = code;
    const std::string effective = settings.GetEffectiveLanguage();
    if (known_language(effective) && load_language(effective)) {
        LObject *name = LString::Create(effective.c_str());
        LSymbol::FindOrCreate("current_language")->SetValue(name);
        return true;
    }
    settings.general.language = old;
    std::fprintf(stderr, "Unable to load language '%s'\n", effective.c_str());
    return true;
}

// Stores a skin the player chose and shows it on the local players; true
// when the setting changed.
bool apply_skin(bool lower, int skin) {
    int32_t &setting = lower ? settings.general.player_lower_skin : settings.general.player_upper_skin;
    if (skin == setting) return false;
    setting = skin;
    tint_local_players(lower, skin);
    return true;
}

struct Dialog {
    Qwindow *win = nullptr;
    language_picker *list = nullptr;
    choice_picker *upper = nullptr, *lower = nullptr;
};

Dialog build_dialog() {
    KTFont *font = wm->font();
    const int cw = font ? font->Width() : 0, ch = font ? font->Height() : 0;
    const std::string effective = settings.GetEffectiveLanguage();

    std::vector<std::string> language_texts;
    int start = 0, widest_language = 0;
    for (int i = 0; i < kLanguages; i++) {
        language_texts.emplace_back(symbol_str(languages[i].symbol));
        widest_language = std::max(widest_language, text_width(language_texts.back().c_str(), cw));
        if (effective == languages[i].code) start = i;
    }
    std::vector<std::string> skins;
    for (const char *s : skin_label_symbols) skins.emplace_back(symbol_str(s));
    const std::string language_heading = symbol_str("language");
    const std::string upper_heading = symbol_str("player_upper_skin");
    const std::string lower_heading = symbol_str("player_lower_skin");
    const int widest_heading = std::max({text_width(language_heading.c_str(), cw),
                                         text_width(upper_heading.c_str(), cw),
                                         text_width(lower_heading.c_str(), cw)});

    auto *preview = new skin_preview(0, 4 * ch + 20, player_figure("art/cop.spe", "stopped0001.pcx"),
                                     player_figure("art/coptop.spe", "4gma0001.pcx"), nullptr);
    const int lower_skin = std::clamp(settings.general.player_lower_skin, 0, 10);
    const int upper_skin = std::clamp(settings.general.player_upper_skin, 0, 10);
    auto *upper = new choice_picker(6, 5 * ch + 23, kUpperSkinMsg, skins, upper_skin, nullptr);
    int x1, y1, x2, upper_bottom;
    upper->area(x1, y1, x2, upper_bottom);
    auto *lower = new choice_picker(6, upper_bottom + ch + 9, kLowerSkinMsg, skins, lower_skin, preview);
    int lower_bottom;
    lower->area(x1, y1, x2, lower_bottom);
    upper->next = new info_field(6, upper_bottom + 6, 0, lower_heading.c_str(), lower);

    const int width = std::max({widest_heading + 16, widest_language + 24,
                                std::max(upper->total_width(), lower->total_width()) + 60,
                                settings.video.big_font ? 156 : 132});
    preview->Move({width - 44, 4 * ch + 20});
    auto *upper_title = new info_field(6, 4 * ch + 20, 0, upper_heading.c_str(), upper);

    // The list keeps pointers to the names: they live in the strings above
    // only until this returns, so it gets its own copies.
    static std::vector<std::string> names;
    names = language_texts;
    char *name_ptrs[kLanguages];
    for (int i = 0; i < kLanguages; i++) name_ptrs[i] = names[static_cast<size_t>(i)].data();
    auto *list = new language_picker(6, ch + 7, kLanguageMsg, name_ptrs, start, width - 20, upper_title);
    auto *chain = new info_field(6, 4, 0, language_heading.c_str(), list);

    const int height = std::max(lower_bottom + 1, 4 * ch + 78) + 8;
    const int left = frame_left(), right = frame_right();
    const int top = frame_top() + (font ? font->Height() : 0), bottom = frame_bottom();
    Dialog d;
    d.list = list;
    d.upper = upper;
    d.lower = lower;
    d.win = wm->CreateWindow({(xres - (left + right + width)) / 2, (yres - (top + bottom + height)) / 2},
                             {width, height}, chain, symbol_str("ic_general"));
    return d;
}

}  // namespace

void show_general_settings() {
    if (!wm) return;
    modal_loop_ran();
    Dialog d = build_dialog();
    bool changed = false;
    for (bool done = false; !done;) {
        wm->flush_screen();
        Event ev;
        take_coalesced(ev, get_menu_event);
        if (quit_requested(ev)) {
            pass_quit_on(ev);
            break;
        }
        if ((ev.type == EVENT_CLOSE_WINDOW && ev.window == d.win) ||
            (ev.type == EVENT_KEY_DOWN && ev.key == kEscape))
            break;
        if (ev.type != EVENT_WIDGET_MESSAGE) continue;
        switch (ev.message_id) {
        case kLanguageMsg: {
            const int row = d.list->get_selection();
            if (row < 0 || row >= kLanguages) break;
            if (!apply_language(languages[row].code)) break;
            if (settings.general.language == languages[row].code) changed = true;
            wm->close_window(d.win);
            d = build_dialog();
            break;
        }
        case kLowerSkinMsg:
        case kUpperSkinMsg: {
            // A report posted before a language change rebuilt the dialog
            // names a picker that is gone: only the pickers shown count.
            const bool lower = ev.message_id == kLowerSkinMsg;
            choice_picker *picker = lower ? d.lower : d.upper;
            if (!picker || ev.message_data != picker) break;
            if (apply_skin(lower, picker->current())) {
                d.win->redraw();
                changed = true;
            }
            break;
        }
        default:
            break;
        }
    }
    // A skin click whose report the close overtook still counts: the
    // pickers show what the player chose.
    for (bool lower : {true, false})
        if (choice_picker *picker = lower ? d.lower : d.upper; picker && apply_skin(lower, picker->current()))
            changed = true;
    wm->close_window(d.win);
    wm->flush_screen();
    if (changed && !settings.Save()) std::fprintf(stderr, "Unable to save general settings\n");
}

}  // namespace ferox
