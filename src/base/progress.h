#pragma once
// Progress of long work: loading script files, reading a level, computing
// the light tables, writing the checksum table.  The code doing the work
// pushes a named task, updates its percentage now and then and pops it when
// done; tasks nest.  It reports here, whatever module it lives in, and the
// progress windows of the GUI answer (gui/progress.h installs them and
// forwards to `stat_man` while it exists).  An empty entry means nothing
// shows the progress: the work goes on exactly the same.
//
// Main thread only.  Tests may install fakes; each puts the table back.

namespace ferox {

struct ProgressServices {
    // A task with this name begins (nested in the task pushed before it).
    void (*push)(const char *name) = nullptr;
    // The task most recently pushed is this far along, 0 to 100.
    void (*update)(int percent) = nullptr;
    // The task most recently pushed has ended.
    void (*pop)() = nullptr;
};

inline ProgressServices progress_services;

inline void progress_push(const char *name) {
    if (progress_services.push) progress_services.push(name);
}
inline void progress_update(int percent) {
    if (progress_services.update) progress_services.update(percent);
}
inline void progress_pop() {
    if (progress_services.pop) progress_services.pop();
}

}  // namespace ferox
