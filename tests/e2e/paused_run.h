// Looking at a headless run's files while it runs: the run is started in the background with a
// script whose last action writes into a FIFO, so its machine time stands at that action while
// the test waits for the bytes; then the test looks and ends the run with SIGKILL, so nothing
// the host would write at the end of a run is there.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace e2e {

class PausedRun {
  public:
    // Runs `command` (through sh, in `dir`) in the background; `fifo` is made in `dir` and is
    // the file the script's pausing action writes.
    PausedRun(const std::filesystem::path& dir, const std::string& command,
              const std::string& fifo = "pause.txt") {
        fifo_ = (dir / fifo).string();
        ::mkfifo(fifo_.c_str(), 0600);
        // Opened first for reading, without blocking, so the host's write finds a reader.
        reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) {
                ::_exit(127);
            }
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~PausedRun() { kill(); }
    PausedRun(const PausedRun&) = delete;
    PausedRun& operator=(const PausedRun&) = delete;

    // Waits until the pausing action has written (true), the run ended or `limit` passed.
    bool wait_for_pause(std::chrono::seconds limit = std::chrono::seconds(120)) {
        return wait_until(
            [this] {
                char byte = 0;
                return ::read(reader_, &byte, 1) == 1;
            },
            limit);
    }

    // Waits until `condition` holds (true), the run ended or `limit` passed.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < give_up) {
            if (condition()) {
                return true;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // SIGKILL to the run (the shell execs the host, so that is the host itself).
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (reader_ >= 0) {
            ::close(reader_);
            reader_ = -1;
        }
    }

  private:
    std::string fifo_;
    int reader_ = -1;
    pid_t pid_ = -1;
};

}  // namespace e2e
