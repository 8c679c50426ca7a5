#pragma once
// Fixture of the script-binding suites: a scratch data and save directory,
// the real bindings installed in the interpreter and the world's service
// table (both put back afterwards), a fresh interpreter per test, and
// helpers that run script text, print values and catch breaks.
//
// Each suite is built twice, the second time in the collect-before-every-
// allocation mode (see CMakeLists.txt); name fixtures with BINDINGS_SUITE.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "interpreter/lisp.h"
#include "world/data_support.h"
#include "world/services.h"

#ifdef FEROX_GC_STRESS_BUILD
#define BINDINGS_SUITE(name) name##UnderGcStress
#else
#define BINDINGS_SUITE(name) name
#endif

class BindingsTest : public data_test::Scratch {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Evaluates every expression of the text in the temporary space; the
    // value of the last.
    static LObject *run(const char *text);
    // The printed form of run's value.
    static std::string print(const char *text);
    // The message of the break the text raises (a test failure when it
    // raises none); the interpreter is started again afterwards.
    static std::string break_of(const char *text);
    static std::string break_of(const std::function<void()> &f);
    // The same, with what was printed on standard output before the break.
    static std::string break_of(const char *text, std::string &printed);
    static std::string break_of(const std::function<void()> &f, std::string &printed);
    // Standard output written by f.
    static std::string stdout_of(const std::function<void()> &f);
    // Ends this cycle's interpreter and starts the next.
    static void restart();

private:
    LispHooks saved_hooks;
    ferox::WorldServices saved_world;
};
