#pragma once
// The signalling server program run as a process of its own for one test,
// on an ephemeral loopback port, stopped (and its files removed) when the
// object goes.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace ferox::test {

class signal_server_process {
public:
    signal_server_process() = default;
    signal_server_process(const signal_server_process &) = delete;
    signal_server_process &operator=(const signal_server_process &) = delete;

    // Starts the server with the extra arguments; false when it does not
    // come up within 5 s.
    bool start(std::vector<std::string> extra = {}) {
        char dir[] = "/tmp/ferox-signal-XXXXXX";
        if (!mkdtemp(dir)) return false;
        dir_ = dir;
        const std::string port_file = dir_ + "/port";
        std::vector<std::string> args = {FEROX_SIGNAL_SERVER_PATH, "--port", "0", "--port-file", port_file};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return false;
        }
        for (int i = 0; i < 500 && port == 0; i++) {
            std::ifstream in(port_file);
            if (!(in >> port)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return port != 0;
    }
    // Stops the server; its exit status (-1 when it did not exit normally).
    int stop() {
        int code = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            if (WIFEXITED(status)) code = WEXITSTATUS(status);
            pid_ = -1;
        }
        return code;
    }
    ~signal_server_process() {
        stop();
        if (!dir_.empty()) {
            std::remove((dir_ + "/port").c_str());
            rmdir(dir_.c_str());
        }
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port); }

    int port = 0;

private:
    pid_t pid_ = -1;
    std::string dir_;
};

}  // namespace ferox::test
