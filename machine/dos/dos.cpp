/*
 * Sets a program up in the machine's memory and takes it down again, and keeps the state that the
 * file calls share. Attaching opens the two drive directories, fills the handle table and then
 * writes the PSP and the environment block. The PSP also serves as storage: the three vectors
 * saved there at attach are what the end of the process puts back, so the machine's vectors must
 * be in place before attaching. In between, the handle table decides what gets closed and
 * reported, and the state dump is built from the same members.
 */
#include "machine/dos/dos.h"
#include "machine/state_text.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "machine/machine.h"

namespace machine {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kPspTailLength = 0x80;
constexpr std::uint16_t kPspTail = 0x81;
// The tail starts at 81h, so 126 bytes end at FEh and the CR lands on FFh, the last byte of the
// 256-byte PSP.
constexpr std::size_t kMaxTail = 126;  // bytes before the CR
constexpr std::uint8_t kSavedVectors[] = {0x22, 0x23, 0x24};
// Runs parallel to kSavedVectors: entry i is where vector i's far pointer lies, four bytes each,
// offset word first.
constexpr std::uint16_t kSavedVectorOffsets[] = {0x0A, 0x0E, 0x12};

}  // namespace

// No words give a lone CR. Length is not limited here; the cut happens when the PSP is built.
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

// Handles hold plain descriptor numbers, which nothing else would release on destruction.
Dos::~Dos() {
    close_all();
}

void Dos::attach(Machine& machine, const DosConfig& config) {
    // Must come before handles_.clear(), which would drop the descriptor numbers of an earlier
    // attach and leave them open.
    close_all();
    machine_ = &machine;
    config_ = config;
    config_.drive = dos_names::upper(config_.drive);
    std::error_code ec;
    // The error_code overload keeps a missing directory from throwing; a comparison that fails
    // counts as "not the same", so the current directory then gets its own drive.
    const bool same = config_.cwd.empty() || fs::equivalent(config_.cwd, config_.program_dir, ec);
    program_directory_.open(config_.program_dir);
    cwd_directory_.open(same ? config_.program_dir : config_.cwd);
    // With drive A and a separate current directory this gives B. It builds on the letter already
    // upper-cased above.
    current_drive_ = same ? config_.drive : static_cast<char>(config_.drive + 1);
    handles_.clear();
    // Clearing first makes all 20 slots empty, so a fresh attach inherits no handle. The five
    // devices below carry fd -1, which is how the rest of the code tells them from host files.
    handles_.resize(kMaxHandles);
    // The standard handles: CON for 0 to 2, AUX and PRN for 3 and 4.
    handles_[0] = OpenFile{-1, "CON", 0, true, {}, {}};
    handles_[1] = OpenFile{-1, "CON", 1, true, {}, {}};
    handles_[2] = OpenFile{-1, "CON", 1, true, {}, {}};
    handles_[3] = OpenFile{-1, "AUX", 2, false, {}, {}};
    handles_[4] = OpenFile{-1, "PRN", 1, false, {}, {}};
    stdout_.clear();
    vectors_set_.clear();
    // From here the faults and the records of the previous run are dropped, so a fault has to be
    // injected after attaching. The console and refusal sinks are left connected.
    free_bytes_.reset();
    write_failure_ = false;
    pending_critical_.reset();
    calls_left_.reset();
    pending_host_error_.reset();
    unread_.clear();
    known_.clear();
    unread_drives_.clear();
    refusals_.clear();
    critical_errors_ = 0;
    termination_ = Termination::running;
    // Comes last because it reads config_, including the upper-cased drive, and the machine's
    // current vectors.
    build_psp_and_environment();
}

std::string Dos::program_full_path() const {
    if (!config_.program_path.empty()) {
        // A configured path is used exactly as given; only the path composed from drive and name
        // is upper-cased.
        return config_.program_path;
    }
    return std::string(1, config_.drive) + ":\\" + dos_names::upper(config_.program_name);
}

void Dos::build_psp_and_environment() {
    std::uint8_t* psp = machine_->memory().raw(Memory::physical(kPspSegment, 0));
    std::fill(psp, psp + 0x100, std::uint8_t{0});
    psp[0x00] = 0xCD;  // INT 20h
    psp[0x01] = 0x20;
    psp[0x02] = 0x00;  // top of memory: A000h
    psp[0x03] = 0xA0;
    for (std::size_t i = 0; i < 3; ++i) {
        // Taken before the program runs, so these are the handlers that were there ahead of any it
        // installs.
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
    // Twenty entries from 18h end at 2Bh, just below the environment segment word at 2Ch.
    std::copy(std::begin(jft), std::end(jft), psp + 0x18);
    psp[0x2C] = static_cast<std::uint8_t>(kEnvironmentSegment);
    psp[0x2D] = static_cast<std::uint8_t>(kEnvironmentSegment >> 8);
    psp[0x32] = static_cast<std::uint8_t>(kMaxHandles);
    // With the segment at 36h this forms the far pointer 1000:0018 to the job file table; the high
    // byte at 35h stays zero from the fill.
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
    // The count leaves out the CR: a tail of " A" and CR stores 2 here, and the CR follows at 83h.
    psp[kPspTailLength] = static_cast<std::uint8_t>(tail.size());
    std::copy(tail.begin(), tail.end(), psp + kPspTail);
    psp[kPspTail + tail.size()] = '\r';
    build_environment();
}

void Dos::build_environment() {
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
    // The block spans C000h to FFFFh in physical memory and the PSP begins at 10000h, so a longer
    // one would overwrite it. The check precedes any write to the environment.
    if (block.size() > kEnvironmentBytes) {
        throw std::invalid_argument(
            "the environment and program path exceed the environment block");
    }
    std::uint8_t* env = machine_->memory().raw(Memory::physical(kEnvironmentSegment, 0));
    std::fill(env, env + kEnvironmentBytes, std::uint8_t{0});
    std::copy(block.begin(), block.end(), env);
}

void Dos::set_vector(std::uint8_t number, platform::FarPointer handler) {
    machine_->set_vector(number, handler);
    // One entry per vector number, holding the latest handler, so repeated installs don't lengthen
    // the list that state() reports.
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
    const std::int64_t since = machine_->now().time_since_epoch() / milliseconds(10);
    // Counted in hundredths: a start at 23:59:59.99 is 8,639,999; after 25 ms two whole steps are
    // added, and 8,640,001 modulo 8,640,000 leaves 1, which is 00:00:00.01.
    const std::int64_t t = (start + since) % kPerDay;
    return platform::DosTime{
        static_cast<std::uint8_t>(t / 360000), static_cast<std::uint8_t>(t / 6000 % 60),
        static_cast<std::uint8_t>(t / 100 % 60), static_cast<std::uint8_t>(t % 100)};
}

void Dos::end_process() {
    // Before the first attach there is no memory to read the saved vectors from.
    if (machine_ == nullptr) {
        return;
    }
    close_all();
    // A critical-error abort or a kill sets its own reason before calling here, and that reason
    // must survive.
    if (termination_ == Termination::running) {
        termination_ = Termination::normal;
    }
    // MS-DOS puts back the terminate, ctrl-C and critical-error vectors saved in the PSP.
    const std::uint8_t* psp = machine_->memory().raw(Memory::physical(kPspSegment, 0));
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint8_t* at = psp + kSavedVectorOffsets[i];
        // Goes to the machine directly rather than through Dos::set_vector, so the restore isn't
        // recorded as one of the program's own installs. The words are little-endian: bytes 34h
        // 12h read back as 1234h.
        machine_->set_vector(
            kSavedVectors[i],
            platform::FarPointer{static_cast<std::uint16_t>(at[0] | (at[1] << 8)),
                                 static_cast<std::uint16_t>(at[2] | (at[3] << 8))});
    }
}

void Dos::close_all() {
    for (std::optional<OpenFile>& file : handles_) {
        // Devices have no descriptor and keep their slots. Emptying a file's slot means a second
        // pass cannot close a number the host has since reused.
        if (file.has_value() && file->fd >= 0) {
            ::close(file->fd);
            file.reset();
        }
    }
}

std::size_t Dos::open_file_count() const {
    // Standard handles on devices don't count, so a freshly attached program reports 0.
    return static_cast<std::size_t>(std::count_if(
        handles_.begin(), handles_.end(),
        [](const std::optional<OpenFile>& f) { return f.has_value() && f->fd >= 0; }));
}

void Dos::console_byte(std::uint8_t byte) {
    // Without a sink the byte is dropped, so the model also runs with no text screen connected.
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
        vectors[key] = far_pointer_text(pointer);
    }
    std::string hex;
    for (char c : stdout_) {
        char pair[3];
        // The cast matters where char is signed: byte 80h would otherwise widen to a negative int
        // and print as FFFFFF80, cut to "FF" by the three-byte buffer.
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
        hex += pair;
    }
    static constexpr const char* kTerminations[] = {"running", "normal", "critical_error_abort",
                                                    "killed"};
    // The enum value is the index, so the names must stay in the order of Termination.
    const char* termination = kTerminations[static_cast<std::size_t>(termination_)];
    return nlohmann::json{
        {"open_files", files},
        {"stdout_bytes", stdout_.size()},
        {"stdout_hex", hex},
        {"vectors_set", vectors},
        {"current_drive", std::string(1, current_drive_)},
        {"program_path", program_full_path()},
        {"critical_errors", critical_errors_},
        {"termination", termination},
        {"refusals", refusals_},
    };
}

}  // namespace machine
