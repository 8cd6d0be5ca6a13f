/*
 * Runs an external program for alarms on a supervisor thread, so callers queue a request and go
 * on. start() puts a request under the mutex and marks its alarm busy; the supervisor takes the
 * queue, spawns the programs, polls them and posts outcomes, which take_outcomes() collects. The
 * mutex guards the queue, the busy list, the outcomes and the stop flag, while the list of running
 * processes belongs to the supervisor alone and needs no lock. finish() lets queued and running
 * programs end before it joins the thread.
 */
#include "host/events/alarm_actions.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace host {

namespace {

// How often the supervisor looks at a running program.
constexpr std::chrono::milliseconds kWatchInterval{10};

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because a directory can pass X_OK too.
bool executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// 10000 ms gives "10 s" and 1500 ms gives "1.5 s".
std::string seconds_text(std::chrono::milliseconds limit) {
    std::ostringstream text;
    text << static_cast<double>(limit.count()) / 1000.0 << " s";
    return text.str();
}

// An entry without '=' is returned whole, as find gives npos.
std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The spawned program's start: its own process group (so a time limit's kill reaches what it
// started), the host's blocked and ignored signals back at their defaults.
class SpawnSettings {
  public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&files_);
        posix_spawn_file_actions_addopen(&files_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&files_, STDERR_FILENO, STDOUT_FILENO);
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // Ignored signals and the signal mask survive an exec, so without this the program would
        // inherit, for example, an ignored SIGPIPE.
        for (const int signal :
             {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        // Group 0 means a new group whose id is the child's own pid; reap() relies on that when it
        // kills by negative pid.
        posix_spawnattr_setpgroup(&attributes_, 0);
        // The attributes set above take effect only when their flags are set here.
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&files_);
        posix_spawnattr_destroy(&attributes_);
    }
    // A copy would destroy the same spawn objects twice.
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* files() const { return &files_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t files_{};
    posix_spawnattr_t attributes_{};
};

}  // namespace

// Fails early, before any alarm is raised, but the program may still vanish later, which spawn()
// reports as a failed outcome. `error` must not be null.
bool check_alarm_action(const AlarmAction& action, std::string* error) {
    if (action.argv.empty() || action.argv.front().empty()) {
        *error = "no program to run";
        return false;
    }
    const std::string& program = action.argv.front();
    if (program.find('/') != std::string::npos) {
        if (!executable_file(program)) {
            *error = "'" + program + "' is no executable file";
            return false;
        }
        return true;
    }
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry stands for the current directory.
        if (executable_file((dir.empty() ? "." : dir) + "/" + program)) {
            return true;
        }
    }
    *error = "'" + program + "' is not found on PATH";
    return false;
}

AlarmActions::AlarmActions(AlarmAction action) : action_(std::move(action)) {
    // Copied before the thread starts, so the supervisor reads it without a lock; later changes to
    // the host's environment do not reach the programs.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        host_environment_.emplace_back(*entry);
    }
    supervisor_ = std::thread([this] { supervise(); });
}

AlarmActions::~AlarmActions() {
    finish();
}

// Call it before finish(): once the supervisor has returned, nothing takes requests from the
// queue.
bool AlarmActions::start(std::size_t alarm, std::vector<std::string> environment) {
    {
        const std::lock_guard lock(mutex_);
        // An alarm stays in busy_ from here until its outcome is posted, so a request still
        // waiting in the queue blocks a second one as well.
        if (std::find(busy_.begin(), busy_.end(), alarm) != busy_.end()) {
            return false;
        }
        busy_.push_back(alarm);
        requests_.push_back(Request{alarm, std::move(environment)});
    }
    wake_.notify_one();
    return true;
}

std::vector<ActionOutcome> AlarmActions::take_outcomes() {
    const std::lock_guard lock(mutex_);
    std::vector<ActionOutcome> outcomes;
    outcomes.swap(outcomes_);
    return outcomes;
}

// Calling it again does no harm, as the joinable test skips a thread already joined; the
// destructor depends on this after an explicit finish().
void AlarmActions::finish() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (supervisor_.joinable()) {
        supervisor_.join();
    }
}

void AlarmActions::supervise() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (running_.empty()) {
            wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
        } else {
            // With programs running it wakes every interval to poll them, or earlier for a new
            // request. stopping_ is left out of this condition on purpose: with it the wait would
            // return at once and the loop would spin until the last program ended.
            wake_.wait_for(lock, kWatchInterval, [this] { return !requests_.empty(); });
        }
        std::vector<Request> requests;
        requests.swap(requests_);
        // Spawning and reaping run unlocked, so start() and take_outcomes() are not held up by
        // them; both take the mutex themselves for their short updates, and would deadlock if it
        // were still held.
        lock.unlock();
        for (const Request& request : requests) {
            spawn(request);
        }
        reap();
        lock.lock();
        // The queue is tested again because a request may have come in while the lock was
        // released.
        if (stopping_ && requests_.empty() && running_.empty()) {
            return;
        }
    }
}

void AlarmActions::spawn(const Request& request) {
    std::vector<std::string> environment;
    for (const std::string& entry : host_environment_) {
        const std::string name = name_of(entry);
        // Host entries that the request also names are dropped, so the program sees one value for
        // each such name, the request's.
        if (std::none_of(request.environment.begin(), request.environment.end(),
                         [&name](const std::string& e) { return name_of(e) == name; })) {
            environment.push_back(entry);
        }
    }
    environment.insert(environment.end(), request.environment.begin(), request.environment.end());
    std::vector<char*> argv;
    for (const std::string& word : action_.argv) {
        // posix_spawnp wants pointers to non-const char. They point into action_.argv and
        // `environment`, so neither may change before the call; that is why `environment` is
        // completed first.
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    const SpawnSettings settings;
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv.front(), settings.files(), settings.attributes(),
                                      argv.data(), envp.data());
    // posix_spawnp returns the error number itself and does not report through errno. The alarm is
    // freed along with its outcome, so it can start a program again.
    if (failed != 0) {
        const std::lock_guard lock(mutex_);
        outcomes_.push_back(
            ActionOutcome{request.alarm, ActionOutcome::Kind::failed, 0, false,
                          "cannot start '" + action_.argv.front() + "': " + std::strerror(failed)});
        busy_.erase(std::find(busy_.begin(), busy_.end(), request.alarm));
        return;
    }
    // The time limit counts from the spawn, not from the moment the alarm was queued.
    running_.push_back(
        Running{request.alarm, pid, std::chrono::steady_clock::now() + action_.time_limit});
}

void AlarmActions::reap() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = running_.begin(); it != running_.end();) {
        int status = 0;
        ActionOutcome outcome;
        outcome.alarm = it->alarm;
        pid_t ended = ::waitpid(it->pid, &status, WNOHANG);
        // waitpid gave 0, so the child is not yet reaped and its pid cannot have been reused: the
        // kill reaches this program's group and no other. SIGKILL cannot be caught, so the
        // blocking wait that follows is expected to be short.
        if (ended == 0 && now >= it->deadline) {
            ::kill(-it->pid, SIGKILL);
            ended = ::waitpid(it->pid, &status, 0);
            outcome.kind = ActionOutcome::Kind::killed;
            outcome.reason = "still running after " + seconds_text(action_.time_limit) + ", killed";
        } else if (ended == 0) {
            ++it;
            continue;
        } else if (ended > 0 && WIFSIGNALED(status)) {
            outcome.kind = ActionOutcome::Kind::failed;
            outcome.status = WTERMSIG(status);
            outcome.signaled = true;
            outcome.reason = std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
        } else if (ended > 0 && WEXITSTATUS(status) != 0) {
            outcome.kind = ActionOutcome::Kind::failed;
            outcome.status = WEXITSTATUS(status);
            outcome.reason = "exit status " + std::to_string(outcome.status);
        } else if (ended < 0) {
            outcome.kind = ActionOutcome::Kind::failed;
            outcome.reason = std::string("lost: ") + std::strerror(errno);
        }
        {
            // Outcome and busy mark change under one lock, so whoever collects the outcome can
            // start that alarm's program again.
            const std::lock_guard lock(mutex_);
            outcomes_.push_back(outcome);
            busy_.erase(std::find(busy_.begin(), busy_.end(), it->alarm));
        }
        it = running_.erase(it);
    }
}

}  // namespace host
