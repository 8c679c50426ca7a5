#pragma once
// The replay layer's place in the game: the manager that the tick asks
// whether a replay records or plays, and the input filter through which the
// input pass takes every event.
//
// Recording and playback are not built yet: the manager stays in its normal
// state, so the tick always exchanges its packet with the network layer and
// every event reaches the game.  The filter already keeps the pointer that
// the simulation sees (`last_demo_mpos`, `last_demo_mbut`).

#include <cstdint>

#include "media/vec.h"

struct Event;

namespace ferox {

class demo_manager {
public:
    enum { NORMAL = 0, RECORDING = 1, PLAYING = 2 };

    int state = NORMAL;
    // True while the recording was started by the setting record_replays.
    bool automatic = false;

    bool recording_automatically() const { return state == RECORDING && automatic; }
    // Without replays no recording can start.
    bool start_automatic_recording() { return false; }
    void set_state(int /*new_state*/) {}
    // Playback's tick: executes the recorded packet.
    void do_inputs() {}
    // Playback's packet of this tick; its size.
    int get_packet(uint8_t * /*out*/) { return 0; }
    // Before a tick's packet runs: a recording moves to a new file after a
    // level load.
    void prepare_recording() {}
    void save_packet(const uint8_t * /*data*/, int /*size*/) {}
    // A level has been loaded while recording.
    void level_loaded() {}
};

extern demo_manager demo_man;

// The pointer position and buttons of the last event taken.
extern vx::Vec2<int> last_demo_mpos;
extern int32_t last_demo_mbut;

// Whether an event waits for the input pass; takes it (routed by the window
// manager) and notes the pointer.
bool event_waiting();
void get_event(Event &ev);

}  // namespace ferox
