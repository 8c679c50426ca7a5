// SIGTERM and SIGINT.  Where nothing reads quit requests (start-up, the
// Lisp prompt, a script run before the game loop) they end the process at
// once, by the signal's own default action so that the parent sees which
// signal it was.  While an event handler exists the game loop reads its
// events: the first such signal becomes a quit request, which
// application_quit_requested() reports and the event handler hands out as
// a quit event, and the game ends the way closing its window ends it.  A
// second signal while that request is still pending ends the process at
// once, for a loop that is stuck and reads nothing.
#pragma once

// Takes SIGTERM and SIGINT (once per process; later calls do nothing).
void install_quit_signals();

// Whether a signal has asked for a quit (only while signals are taken as
// requests; see above).
bool quit_signal_received();

// While at least one holder is on, the signals are taken as quit requests.
// The event handler holds it for its lifetime.
void quit_signals_as_requests(bool on);
