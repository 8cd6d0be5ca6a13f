#include "machine/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "machine/machine.h"

namespace machine {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kPspTailLength = 0x80;
constexpr std::uint16_t kPspTail = 0x81;
constexpr std::size_t kMaxTail = 126;  // bytes before the CR
constexpr std::uint8_t kSavedVectors[] = {0x22, 0x23, 0x24};
constexpr std::uint16_t kSavedVectorOffsets[] = {0x0A, 0x0E, 0x12};

constexpr std::uint16_t kStdoutHandle = 1;
constexpr std::uint16_t kStderr = 2;
constexpr std::uint16_t kFirstFileHandle = 5;

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(const std::string& text) {
    std::string result = text;
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return upper(c); });
    return result;
}

// One name of an 8.3 path: 1 to 8 characters, optionally a dot and up to 3 more, none of them
// one that MS-DOS forbids. Bytes from 0x80 up (Shift-JIS) are allowed.
bool is_valid_name(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) {
        return false;
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::strchr("\"/\\[]:|<>+=;,*?", c) != nullptr) {
            return false;
        }
    }
    return true;
}

bool is_read_only(const fs::path& path) {
    std::error_code ec;
    const fs::perms p = fs::status(path, ec).permissions();
    return !ec && (p & (fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write)) == fs::perms::none;
}

bool is_within(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) {
        return false;
    }
    const fs::path real_root = fs::weakly_canonical(root, ec);
    if (ec) {
        return false;
    }
    auto r = real_root.begin();
    auto p = real.begin();
    for (; r != real_root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == real_root.end()) {
            break;  // a trailing separator of the root
        }
        if (p == real.end() || *p != *r) {
            return false;
        }
    }
    return true;
}

platform::DosResult fail(std::uint16_t error) {
    return {true, error};
}
platform::DosResult ok(std::uint16_t value) {
    return {false, value};
}

}  // namespace

std::string make_command_tail(const std::vector<std::string>& words) {
    std::string tail;
    for (const std::string& word : words) {
        tail += ' ';
        tail += word;
    }
    tail += '\r';
    return tail;
}

Dos::Dos() = default;

Dos::~Dos() {
    close_all();
}

void Dos::attach(Machine& machine, const DosConfig& config) {
    close_all();
    machine_ = &machine;
    config_ = config;
    config_.drive = upper(config_.drive);
    std::error_code ec;
    const bool same = config_.cwd.empty() || fs::equivalent(config_.cwd, config_.program_dir, ec);
    cwd_root_ = same ? config_.program_dir : config_.cwd;
    current_drive_ = same ? config_.drive : static_cast<char>(config_.drive + 1);
    handles_.assign(kMaxHandles, std::nullopt);
    // The standard handles: CON for 0 to 2, AUX and PRN for 3 and 4.
    handles_[0] = OpenFile{-1, "CON", 0};
    handles_[1] = OpenFile{-1, "CON", 1};
    handles_[2] = OpenFile{-1, "CON", 1};
    handles_[3] = OpenFile{-1, "AUX", 2};
    handles_[4] = OpenFile{-1, "PRN", 1};
    stdout_.clear();
    vectors_set_.clear();
    free_bytes_.reset();
    write_failure_ = false;
    pending_critical_.reset();
    critical_errors_ = 0;
    termination_ = Termination::running;
    build_psp_and_environment();
}

std::string Dos::program_full_path() const {
    if (!config_.program_path.empty()) {
        return config_.program_path;
    }
    return std::string(1, config_.drive) + ":\\" + upper(config_.program_name);
}

void Dos::build_psp_and_environment() {
    Memory& memory = machine_->memory();
    std::uint8_t* psp = memory.raw(Memory::physical(kPspSegment, 0));
    std::fill(psp, psp + 0x100, std::uint8_t{0});
    psp[0x00] = 0xCD;  // INT 20h
    psp[0x01] = 0x20;
    psp[0x02] = 0x00;  // top of memory: A000h
    psp[0x03] = 0xA0;
    for (std::size_t i = 0; i < 3; ++i) {
        const platform::FarPointer v = machine_->vector(kSavedVectors[i]);
        std::uint8_t* at = psp + kSavedVectorOffsets[i];
        at[0] = static_cast<std::uint8_t>(v.offset);
        at[1] = static_cast<std::uint8_t>(v.offset >> 8);
        at[2] = static_cast<std::uint8_t>(v.segment);
        at[3] = static_cast<std::uint8_t>(v.segment >> 8);
    }
    // Job file table: CON, CON, CON, AUX, PRN, then free entries.
    const std::uint8_t jft[kMaxHandles] = {1,    1,    1,    0,    2,    0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(jft), std::end(jft), psp + 0x18);
    psp[0x2C] = static_cast<std::uint8_t>(kEnvironmentSegment);
    psp[0x2D] = static_cast<std::uint8_t>(kEnvironmentSegment >> 8);
    psp[0x32] = static_cast<std::uint8_t>(kMaxHandles);
    psp[0x34] = 0x18;
    psp[0x36] = static_cast<std::uint8_t>(kPspSegment);
    psp[0x37] = static_cast<std::uint8_t>(kPspSegment >> 8);
    psp[0x50] = 0xCD;  // INT 21h, RETF
    psp[0x51] = 0x21;
    psp[0x52] = 0xCB;

    // The command tail up to its CR, cut to what fits in the PSP.
    std::string tail = config_.command_tail.substr(0, config_.command_tail.find('\r'));
    if (tail.size() > kMaxTail) {
        tail.resize(kMaxTail);
    }
    psp[kPspTailLength] = static_cast<std::uint8_t>(tail.size());
    std::copy(tail.begin(), tail.end(), psp + kPspTail);
    psp[kPspTail + tail.size()] = '\r';

    // The environment: NAME=value strings each ended by NUL, an empty string, the word 1 and the
    // program's full path. An empty environment is the one NUL of the empty string.
    std::string block;
    for (const std::string& entry : config_.environment) {
        block += entry;
        block += '\0';
    }
    block += '\0';
    block += '\x01';
    block += '\0';
    block += program_full_path();
    block += '\0';
    if (block.size() > kEnvironmentBytes) {
        throw std::invalid_argument(
            "the environment and program path exceed the environment block");
    }
    std::uint8_t* env = memory.raw(Memory::physical(kEnvironmentSegment, 0));
    std::fill(env, env + kEnvironmentBytes, std::uint8_t{0});
    std::copy(block.begin(), block.end(), env);
}

const fs::path* Dos::drive_root(char drive) const {
    if (drive == config_.drive) {
        return &config_.program_dir;
    }
    if (drive == current_drive_) {
        return &cwd_root_;
    }
    return nullptr;
}

Dos::Resolved Dos::resolve(const char* dos_path) const {
    Resolved result;
    if (dos_path == nullptr) {
        result.error = kPathNotFound;
        return result;
    }
    std::string path = dos_path;
    result.drive = current_drive_;
    if (path.size() >= 2 && path[1] == ':') {
        result.drive = upper(path[0]);
        path = path.substr(2);
    }
    const fs::path* root = drive_root(result.drive);
    if (root == nullptr || path.empty()) {
        result.error = kPathNotFound;
        return result;
    }
    // The current directory of every drive is its root, so relative and absolute paths meet.
    if (path.front() == '\\') {
        path.erase(0, 1);
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('\\', start);
        const std::string name = path.substr(start, end - start);
        if (name == "..") {
            if (names.empty()) {
                result.error = kPathNotFound;  // above the root
                return result;
            }
            names.pop_back();
        } else if (name != ".") {
            if (!is_valid_name(name)) {
                result.error = kPathNotFound;
                return result;
            }
            names.push_back(upper(name));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (names.empty()) {
        result.error = kPathNotFound;
        return result;
    }
    // Each name matched case-insensitively in its host directory; a missing last name keeps its
    // upper-case spelling (a file to be made).
    fs::path host = *root;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::optional<fs::path> match;
        std::error_code ec;
        if (fs::exists(host / names[i], ec)) {
            match = host / names[i];
        } else {
            for (const fs::directory_entry& entry : fs::directory_iterator(host, ec)) {
                if (upper(entry.path().filename().string()) == names[i]) {
                    match = entry.path();
                    break;
                }
            }
        }
        const bool last = i + 1 == names.size();
        if (!match.has_value()) {
            if (!last) {
                result.error = kPathNotFound;
                return result;
            }
            match = host / names[i];
        } else if (!last && !fs::is_directory(*match, ec)) {
            result.error = kPathNotFound;
            return result;
        }
        host = *match;
    }
    if (!is_within(host, *root)) {
        result.error = kPathNotFound;  // a host link that leads outside the drive
        return result;
    }
    result.host = host;
    return result;
}

std::optional<fs::path> Dos::host_path(const char* dos_path) const {
    Resolved r = resolve(dos_path);
    if (r.error != 0) {
        return std::nullopt;
    }
    return r.host;
}

const char* Dos::handle_path(std::uint16_t handle) const {
    return handle < handles_.size() && handles_[handle].has_value()
               ? handles_[handle]->dos_path.c_str()
               : nullptr;
}

std::optional<std::uint16_t> Dos::allocate_handle() const {
    for (std::uint16_t h = kFirstFileHandle; h < kMaxHandles; ++h) {
        if (!handles_[h].has_value()) {
            return h;
        }
    }
    return std::nullopt;
}

std::uint16_t Dos::critical_error_check(bool writing, const char* path) {
    if (!pending_critical_.has_value()) {
        return 0;
    }
    const CriticalError error = *pending_critical_;
    pending_critical_.reset();
    ++critical_errors_;
    // AH: bit 0 write, bits 1-2 the data area, bits 3 and 4 fail and retry allowed (ignore not).
    error_info_.ah = static_cast<std::uint8_t>((writing ? 0x01 : 0x00) | 0x06 | 0x08 | 0x10);
    const char drive =
        path != nullptr && path[0] != '\0' && path[1] == ':' ? upper(path[0]) : current_drive_;
    error_info_.drive = static_cast<std::uint8_t>(drive - 'A');
    error_info_.di = static_cast<std::uint16_t>(error);

    platform::CriticalErrorAction action = platform::CriticalErrorAction::abort;
    answer_ = platform::CriticalErrorAction::abort;
    if (machine_->call_program_handler(machine_->vector(0x24))) {
        action = answer_;
    } else {
        // MS-DOS's own handler: the prompt, and the abort that an unattended machine ends with.
        const char* what = error == CriticalError::not_ready ? "Not ready" : "Write protect";
        const std::string prompt = std::string("\r\n") + what + " error " +
                                   (writing ? "writing" : "reading") + " drive " +
                                   std::string(1, drive) + "\r\nAbort, Retry, Fail?A\r\n";
        for (char c : prompt) {
            console_byte(static_cast<std::uint8_t>(c));
        }
    }
    switch (action) {
        case platform::CriticalErrorAction::retry:
            return 0;  // the fault was for one call only: the retry goes through
        case platform::CriticalErrorAction::abort:
            termination_ = Termination::critical_error_abort;
            end_process();
            throw ProcessExit{0};
        case platform::CriticalErrorAction::ignore:  // not allowed here: MS-DOS takes it as fail
        case platform::CriticalErrorAction::fail:
            break;
    }
    return kFailOnInt24;
}

platform::DosResult Dos::create(const char* path, std::uint16_t attributes) {
    if (const std::uint16_t e = critical_error_check(true, path); e != 0) {
        return fail(e);
    }
    if ((attributes & 0x18) != 0) {
        return fail(kAccessDenied);  // volume labels and directories are not made here
    }
    const Resolved r = resolve(path);
    if (r.error != 0) {
        return fail(r.error);
    }
    std::error_code ec;
    if (fs::exists(r.host, ec) && (fs::is_directory(r.host, ec) || is_read_only(r.host))) {
        return fail(kAccessDenied);
    }
    const std::optional<std::uint16_t> handle = allocate_handle();
    if (!handle.has_value()) {
        return fail(kTooManyOpenFiles);
    }
    const int fd = ::open(r.host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail(errno == ENOENT ? kPathNotFound : kAccessDenied);
    }
    if ((attributes & 0x01) != 0) {
        ::fchmod(fd, 0444);
    }
    handles_[*handle] = OpenFile{fd, path, 2};
    return ok(*handle);
}

platform::DosResult Dos::open(const char* path, std::uint8_t access_mode) {
    if (const std::uint16_t e = critical_error_check(false, path); e != 0) {
        return fail(e);
    }
    const std::uint8_t access = access_mode & 0x07;
    if (access > 2) {
        return fail(kInvalidAccessMode);
    }
    const Resolved r = resolve(path);
    if (r.error != 0) {
        return fail(r.error);
    }
    std::error_code ec;
    if (!fs::exists(r.host, ec)) {
        return fail(kFileNotFound);
    }
    if (fs::is_directory(r.host, ec) || (access != 0 && is_read_only(r.host))) {
        return fail(kAccessDenied);
    }
    const std::optional<std::uint16_t> handle = allocate_handle();
    if (!handle.has_value()) {
        return fail(kTooManyOpenFiles);
    }
    const int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    const int fd = ::open(r.host.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return fail(kAccessDenied);
    }
    handles_[*handle] = OpenFile{fd, path, access};
    return ok(*handle);
}

platform::DosResult Dos::close(std::uint16_t handle) {
    if (const std::uint16_t e = critical_error_check(false, handle_path(handle)); e != 0) {
        return fail(e);
    }
    if (handle >= kMaxHandles || !handles_[handle].has_value()) {
        return fail(kInvalidHandle);
    }
    if (handles_[handle]->fd >= 0) {
        ::close(handles_[handle]->fd);
    }
    handles_[handle].reset();
    return ok(0);
}

platform::DosResult Dos::read(std::uint16_t handle, void* buffer, std::uint16_t count) {
    if (const std::uint16_t e = critical_error_check(false, handle_path(handle)); e != 0) {
        return fail(e);
    }
    if (handle >= kMaxHandles || !handles_[handle].has_value()) {
        return fail(kInvalidHandle);
    }
    const OpenFile& file = *handles_[handle];
    if (file.access == 1) {
        return fail(kAccessDenied);
    }
    if (file.fd < 0) {
        return ok(0);  // no console input behind standard input in this model: end of file
    }
    const ssize_t got = ::read(file.fd, buffer, count);
    if (got < 0) {
        return fail(kAccessDenied);
    }
    return ok(static_cast<std::uint16_t>(got));
}

platform::DosResult Dos::write(std::uint16_t handle, const void* buffer, std::uint16_t count) {
    if (handle >= kMaxHandles || !handles_[handle].has_value()) {
        return fail(kInvalidHandle);
    }
    const OpenFile& file = *handles_[handle];
    if (file.access == 0) {
        return fail(kAccessDenied);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (file.fd < 0) {
        if (handle == kStdoutHandle || handle == kStderr) {
            for (std::uint16_t i = 0; i < count; ++i) {
                stdout_.push_back(static_cast<char>(bytes[i]));
                console_byte(bytes[i]);
            }
        }
        return ok(count);
    }
    if (const std::uint16_t e = critical_error_check(true, handle_path(handle)); e != 0) {
        return fail(e);
    }
    if (write_failure_) {
        return fail(kWriteFault);
    }
    if (count == 0) {
        // A write of 0 bytes sets the file's length to the current position.
        const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
        if (at >= 0 && ::ftruncate(file.fd, at) != 0) {
            return fail(kAccessDenied);
        }
        return ok(0);
    }
    std::uint16_t allowed = count;
    if (free_bytes_.has_value() && *free_bytes_ < allowed) {
        allowed = static_cast<std::uint16_t>(*free_bytes_);  // disk full: a short write
    }
    std::uint16_t done = 0;
    while (done < allowed) {
        const ssize_t n = ::write(file.fd, bytes + done, allowed - done);
        if (n <= 0) {
            break;
        }
        done = static_cast<std::uint16_t>(done + n);
    }
    if (free_bytes_.has_value()) {
        *free_bytes_ -= done;
    }
    return ok(done);
}

platform::DosResult Dos::remove(const char* path) {
    if (const std::uint16_t e = critical_error_check(true, path); e != 0) {
        return fail(e);
    }
    const Resolved r = resolve(path);
    if (r.error != 0) {
        return fail(r.error);
    }
    std::error_code ec;
    if (!fs::exists(r.host, ec)) {
        return fail(kFileNotFound);
    }
    if (fs::is_directory(r.host, ec) || is_read_only(r.host)) {
        return fail(kAccessDenied);
    }
    if (!fs::remove(r.host, ec)) {
        return fail(kAccessDenied);
    }
    return ok(0);
}

platform::DosResult Dos::rename(const char* from, const char* to) {
    if (const std::uint16_t e = critical_error_check(true, from); e != 0) {
        return fail(e);
    }
    const Resolved source = resolve(from);
    if (source.error != 0) {
        return fail(source.error);
    }
    const Resolved target = resolve(to);
    if (target.error != 0) {
        return fail(target.error);
    }
    if (source.drive != target.drive) {
        return fail(kNotSameDevice);
    }
    std::error_code ec;
    if (!fs::exists(source.host, ec)) {
        return fail(kFileNotFound);
    }
    if (fs::exists(target.host, ec)) {
        return fail(kAccessDenied);
    }
    fs::rename(source.host, target.host, ec);
    if (ec) {
        return fail(kAccessDenied);
    }
    return ok(0);
}

void Dos::set_vector(std::uint8_t number, platform::FarPointer handler) {
    machine_->set_vector(number, handler);
    for (auto& [n, pointer] : vectors_set_) {
        if (n == number) {
            pointer = handler;
            return;
        }
    }
    vectors_set_.emplace_back(number, handler);
}

// The time of day in plain 10 ms steps of machine time (the PC-98's MS-DOS reads its clock
// without the 55 ms granularity of the IBM PC's tick): the start time plus the machine time since
// power-on, truncated to the hundredth, wrapping at midnight.
platform::DosTime Dos::time_of_day() const {
    constexpr std::int64_t kPerDay = 24LL * 60 * 60 * 100;
    const platform::DosTime& s = config_.start_time;
    const std::int64_t start = ((s.hours * 60LL + s.minutes) * 60 + s.seconds) * 100 + s.hundredths;
    const std::int64_t since = machine_->now().count() / milliseconds(10).count();
    const std::int64_t t = (start + since) % kPerDay;
    return platform::DosTime{
        static_cast<std::uint8_t>(t / 360000), static_cast<std::uint8_t>(t / 6000 % 60),
        static_cast<std::uint8_t>(t / 100 % 60), static_cast<std::uint8_t>(t % 100)};
}

void Dos::end_process() {
    if (machine_ == nullptr) {
        return;
    }
    close_all();
    if (termination_ == Termination::running) {
        termination_ = Termination::normal;
    }
    // MS-DOS puts back the terminate, ctrl-C and critical-error vectors saved in the PSP.
    const std::uint8_t* psp = machine_->memory().raw(Memory::physical(kPspSegment, 0));
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint8_t* at = psp + kSavedVectorOffsets[i];
        machine_->set_vector(
            kSavedVectors[i],
            platform::FarPointer{static_cast<std::uint16_t>(at[0] | (at[1] << 8)),
                                 static_cast<std::uint16_t>(at[2] | (at[3] << 8))});
    }
}

void Dos::close_all() {
    for (std::optional<OpenFile>& file : handles_) {
        if (file.has_value() && file->fd >= 0) {
            ::close(file->fd);
            file.reset();
        }
    }
}

std::size_t Dos::open_file_count() const {
    return static_cast<std::size_t>(std::count_if(
        handles_.begin(), handles_.end(),
        [](const std::optional<OpenFile>& f) { return f.has_value() && f->fd >= 0; }));
}

void Dos::console_byte(std::uint8_t byte) {
    if (console_) {
        console_(byte);
    }
}

nlohmann::json Dos::state() const {
    nlohmann::json files = nlohmann::json::array();
    for (std::size_t h = 0; h < handles_.size(); ++h) {
        if (handles_[h].has_value() && handles_[h]->fd >= 0) {
            files.push_back(
                {{"handle", h}, {"path", handles_[h]->dos_path}, {"access", handles_[h]->access}});
        }
    }
    nlohmann::json vectors = nlohmann::json::object();
    for (const auto& [number, pointer] : vectors_set_) {
        char key[8];
        std::snprintf(key, sizeof key, "0x%02X", number);
        char value[16];
        std::snprintf(value, sizeof value, "%04X:%04X", pointer.segment, pointer.offset);
        vectors[key] = value;
    }
    std::string hex;
    for (char c : stdout_) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
        hex += pair;
    }
    const char* termination = termination_ == Termination::running  ? "running"
                              : termination_ == Termination::normal ? "normal"
                                                                    : "critical_error_abort";
    return nlohmann::json{
        {"open_files", files},
        {"stdout_bytes", stdout_.size()},
        {"stdout_hex", hex},
        {"vectors_set", vectors},
        {"current_drive", std::string(1, current_drive_)},
        {"program_path", program_full_path()},
        {"critical_errors", critical_errors_},
        {"termination", termination},
    };
}

}  // namespace machine
