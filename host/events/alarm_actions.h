// The user's program run when an alarm is raised (--on-alarm PROGRAM [ARG...] ';'). It is started
// from an argument vector, never through a shell, with the event in its environment, standard
// input from /dev/null and its standard output on the host's standard error. A thread of its own
// starts, watches and reaps it, so the machine never waits: an alarm raised again while its
// program still runs starts no second one, and a program still running at the time limit is
// killed with its process group.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace host {

// The words of --on-alarm and how long a run of it may take.
struct AlarmAction {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no '/'
    std::chrono::milliseconds time_limit{10'000};
};

// False with a one-line reason when the program cannot be found or is not executable.
bool check_alarm_action(const AlarmAction& action, std::string* error);

// How one run of the program ended.
struct ActionOutcome {
    enum class Kind : std::uint8_t { done, failed, killed };
    std::size_t alarm = 0;
    Kind kind = Kind::done;
    int status = 0;  // exit status (done, failed) or signal (failed by a signal)
    bool signaled = false;
    std::string reason;  // what went wrong, for messages and the event log; empty when done
};

class AlarmActions {
  public:
    explicit AlarmActions(AlarmAction action);
    // Waits for the programs still running (each at most until its time limit).
    ~AlarmActions();
    AlarmActions(const AlarmActions&) = delete;
    AlarmActions& operator=(const AlarmActions&) = delete;

    // Starts the program for `alarm` with `environment` ("NAME=value" added to the host's own);
    // false, starting none, while one for that alarm still runs. Never waits.
    bool start(std::size_t alarm, std::vector<std::string> environment);
    // The outcomes since the last call; never waits for a program.
    std::vector<ActionOutcome> take_outcomes();
    // Waits until every program started has ended or been killed.
    void finish();

  private:
    struct Request {
        std::size_t alarm = 0;
        std::vector<std::string> environment;
    };
    struct Running {
        std::size_t alarm = 0;
        pid_t pid = 0;
        std::chrono::steady_clock::time_point deadline;
    };
    void supervise();
    void spawn(const Request& request);
    void reap();

    AlarmAction action_;
    std::vector<std::string> host_environment_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Request> requests_;
    std::vector<std::size_t> busy_;  // alarms whose program is queued or running
    std::vector<ActionOutcome> outcomes_;
    bool stopping_ = false;
    std::vector<Running> running_;  // the supervisor's own
    std::thread supervisor_;
};

}  // namespace host
