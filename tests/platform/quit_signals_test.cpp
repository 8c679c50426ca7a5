// SIGTERM and SIGINT while an event handler exists: the first is a quit
// request that ends even a wait for events, a second one ends the process.
// Each case runs in a child process of its own (the signal state is the
// process's).

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "event_fixture.h"
#include "platform/quit_signals.h"

namespace {

class QuitSignals : public InputTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        InputTest::SetUp();
        install_quit_signals();
    }
};

// Ends the child with `code` unless `ok`, naming the step on stderr.
void step(bool ok, const char *what, int code) {
    std::fprintf(stderr, "%s: %s\n", what, ok ? "yes" : "no");
    if (!ok)
        _exit(code);
}

TEST_F(QuitSignals, FirstIsAQuitThatEndsAWaitSecondEndsTheProcess) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                step(!application_quit_requested(), "no quit yet", 2);
                // Sent while Get waits with nothing queued.
                std::thread([sig] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    kill(getpid(), sig);
                }).detach();
                Event e;
                handler_->Get(e);
                step(e.type == EVENT_QUIT, "the wait ends in a quit event", 3);
                step(application_quit_requested(), "a quit is requested", 4);
                step(!handler_->IsPending(), "the quit is handed out once", 5);
                kill(getpid(), sig);
                std::this_thread::sleep_for(std::chrono::seconds(5));
                _exit(6);
            },
            testing::KilledBySignal(sig), "a quit is requested: yes");
    }
}

TEST_F(QuitSignals, WithoutAnEventHandlerTheProcessEndsAtOnce) {
    EXPECT_EXIT(
        {
            handler_.reset();
            kill(getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            _exit(2);
        },
        testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
