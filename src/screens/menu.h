#pragma once
// The title menu: ten picture buttons in two columns over whatever the
// screen shows, from which play starts, a saved game loads, the editor,
// the settings dialogs and the multiplayer set-up open, and the game ends.
// It runs as a modal loop inside the game's menu state, keeps a network
// lobby serviced behind it and plays demo replays after a pause.  Also the
// help pages that F1 shows during play, the credits, and the difficulty
// change.

struct Event;
class InputManager;
class ifield;
struct LSymbol;

namespace ferox {

class ico_button;
class ico_switch_button;

// Message ids of the menu's buttons and of the messages it takes.
enum MenuMessage {
    kMenuLoad = 3200,
    kMenuVolume = 3287,
    kMenuQuit = 3301,
    kMenuReturn = 3303,
    kMenuCredits = 3304,
    kMenuMultiplayer = 3305,
    kMenuEditor = 3306,
    kMenuStart = 3369,
    kMenuCampaignFerox = 3370,
    kMenuCampaignGrivo = 3371,
    kMenuEasy = 3372,
    kMenuMedium = 3373,
    kMenuHard = 3374,
    kMenuExtreme = 3375,
    kMenuGamma = 3377,
    kMenuGeneral = 3392,
};

// Runs the menu until a choice leaves it; a quit (or Quit) ends the game.
void main_menu();
// Carries out one menu event; `im` is the menu's widgets, redrawn after a
// dialog closes.
void menu_handler(Event &ev, InputManager *im);

// An icon button from icon number `icon` of "art/icons.spe" (pictures
// "newi%04d.pcx" 3n + 1 to 3n + 3, "_hires" appended in hires mode), with
// no focus message; `height` receives its height.
ico_button *load_icon(int icon, int id, int x, int y, int &height, ifield *next, const char *help_key);
// Return with Load chained after it (Load also in `load`); each button at
// (x, y), y growing by its height.
ifield *make_context_buttons(int x, int &y, ico_button *&load);
// General, Start, the difficulty switch, Gamma, Volume, Multiplayer and
// Quit, appended to `list` (or alone when it is null); the head.
ifield *make_default_buttons(int x, int &y, ifield *list, ico_switch_button *&difficulty);

// Sets the difficulty (the host asks every machine in a network game) and
// saves it in the settings.
void change_difficulty(LSymbol *level);
// The credits pages of `sell_screens`, each until a key; with `abortable`
// Escape ends them.
void show_sell(int abortable);

// The help pages: F1 opens them in play, any key turns the page, the last
// page or Escape returns to play.
void help_handle_event(Event &ev);
void draw_help();
// The page shown.
int help_page();

}  // namespace ferox
