// Leak reports the sanitizer build ignores, compiled into the programs that
// open a real desktop window (the game and the desktop probe), so they hold
// however the program is started (tests pass a scrubbed environment).
//
// SDL's desktop integration talks to the session bus through libdbus, which
// keeps its connection buffers for the life of the process.  Online play's
// media framework makes one DTLS certificate (OpenSSL objects) at its first
// peer connection and keeps it for the life of the process, too.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libcrypto.so\n";
}
