// Running a program in a child process with its output captured.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ChildResult {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs argv[0] with the given arguments; `env` entries are set (an empty
// value unsets the variable) on top of this process's environment.  The
// child is killed after `timeout_seconds`.
ChildResult run_child(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                      int timeout_seconds = 60, const std::string &working_directory = "");
