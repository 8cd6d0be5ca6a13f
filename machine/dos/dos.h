// MS-DOS as the programs meet it: the program segment prefix with the command tail, the
// environment block with the program's full path behind it, file handles over host directories,
// standard output, the interrupt-vector function, the time of day, and critical errors (INT 24h).
//
// Drives and paths. The program's own directory is the root of drive `drive` (A: by default), so
// the program is "A:\TOVA.EXE". The current directory is the root of the current drive: when `cwd`
// names the same host directory as `program_dir` (or is empty) that is the program's drive;
// otherwise it is the next drive letter (B:), so that "a file only in the current directory" is a
// real case. A DOS path is mapped as follows:
//   "X:\DIR\NAME.EXT"  absolute on drive X; "X:NAME" relative to drive X's current directory (its
//                      root); "\DIR\NAME" absolute on the current drive; "NAME" relative to the
//                      current directory of the current drive.
//   Backslashes separate names; "." stays, ".." goes up one level and is refused above the root.
//   Names are 8.3, upper-cased, and matched case-insensitively against the host directory; a new
//   file is created under its upper-case name. Forward slashes, names longer than 8.3 and
//   characters MS-DOS forbids in names are refused (error 3, path not found), and every name is
//   reached from the drive's directory handle without leaving it (mapped_directory.h): a host
//   link that leads outside or to nothing is refused with error 3, two host files that differ
//   only in case with error 5 and a line in the log.
//   CON (the console) and NUL (nothing) are devices in every directory, with any extension; AUX,
//   PRN, COMn, LPTn and CLOCK$ are refused (error 5): no such device is behind the file calls
//   (CLOCK without the dollar is an ordinary name).
//
// Read-only attribute: the host file's write permission bits. A file without any write bit is
// read-only; creating with attribute bit 0 clears the write bits after the file is made (the
// handle that created it may still write, as on MS-DOS).
//
// Durability: a file written through a handle is flushed to the disk when the handle is closed
// (and the directory with it when the handle made the name), and a rename or delete flushes the
// directories it changed, so a power cut after the call leaves what the program was told.
//
// A file the program could not read is not destroyed by a later delete or create of that name:
// the host file is kept beside it as NAME.unread (NAME.unread-2, ... when taken; never over
// anything, and never a DOS name), the call goes on as the program expects, and one line tells
// where the file went. Could not read: its open or a read failed on a host error while the file
// is there, or a critical error met an open or a read on its drive (the program cannot know what
// that drive held) and the program has neither read the file since nor written it itself.
//
// Faults, switched on by tests and by the host's script: a full disk, failing writes, a critical
// error (a diskette not ready or write-protected) at the next file call or the next call of one
// kind, and an end of the process after a number of file calls, as a kill would end it. A
// critical error calls whatever the INT 24h vector holds. A program's handler answers through
// platform::critical_error_answer; the boot vector is MS-DOS's own handler, which writes the
// "Abort, Retry, Fail?" prompt and, since nobody is at the keyboard, takes the abort: the process
// ends at once, without running any of the program's own clean-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "machine/dos/dos_names.h"
#include "machine/dos/mapped_directory.h"
#include "platform/seam_types.h"

namespace machine {

class Machine;

struct DosConfig {
    // Host directory behind the program's own directory (the root of `drive`).
    std::filesystem::path program_dir = ".";
    // Host directory behind the current directory; empty: the program's directory.
    std::filesystem::path cwd;
    // The program file's name, as it appears in the program's full path.
    std::string program_name = "TOVA.EXE";
    char drive = 'A';
    // The bytes after the program name, as MS-DOS hands them over: a leading space when there is
    // an argument, ended by CR (see make_command_tail). Longer tails are cut to 126 bytes + CR.
    std::string command_tail = "\r";
    // NAME=value strings of the environment block.
    std::vector<std::string> environment = {"COMSPEC=A:\\COMMAND.COM", "PATH=A:\\"};
    // The program's full path stored behind the environment; empty: drive + ":\" + program_name.
    std::string program_path;
    // Time of day at machine power-on.
    platform::DosTime start_time{12, 0, 0, 0};
};

// The command tail MS-DOS would build from the words after the program name: " W1 W2" + CR.
std::string make_command_tail(const std::vector<std::string>& words);

class Dos {
  public:
    // MS-DOS error codes.
    static constexpr std::uint16_t kFileNotFound = 2;
    static constexpr std::uint16_t kPathNotFound = 3;
    static constexpr std::uint16_t kTooManyOpenFiles = 4;
    static constexpr std::uint16_t kAccessDenied = 5;
    static constexpr std::uint16_t kInvalidHandle = 6;
    static constexpr std::uint16_t kInvalidAccessMode = 12;
    static constexpr std::uint16_t kNotSameDevice = 17;
    static constexpr std::uint16_t kWriteFault = 29;
    static constexpr std::uint16_t kFailOnInt24 = 83;

    // Where the program's blocks lie in memory.
    static constexpr std::uint16_t kEnvironmentSegment = 0x0C00;  // 16 KiB up to the PSP
    static constexpr std::uint16_t kPspSegment = 0x1000;
    static constexpr std::size_t kEnvironmentBytes = 0x4000;

    static constexpr std::size_t kMaxHandles = 20;
    // The exit code a process ended by end_process_after() reports.
    static constexpr std::uint8_t kKilledExitCode = 0xFF;

    enum class CriticalError : std::uint8_t { write_protected = 0x00, not_ready = 0x02 };
    enum class Termination : std::uint8_t { running, normal, critical_error_abort, killed };
    enum class FileCall : std::uint8_t { create, open, close, read, write, remove, rename };

    Dos();
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Builds the PSP and the environment in the machine's memory and opens the standard handles.
    void attach(Machine& machine, const DosConfig& config);

    // --- INT 21h functions ------------------------------------------------------------------
    platform::DosResult create(const char* path, std::uint16_t attributes);             // 3Ch
    platform::DosResult open(const char* path, std::uint8_t access_mode);               // 3Dh
    platform::DosResult close(std::uint16_t handle);                                    // 3Eh
    platform::DosResult read(std::uint16_t handle, void* buffer, std::uint16_t count);  // 3Fh
    platform::DosResult write(std::uint16_t handle, const void* buffer,
                              std::uint16_t count);                      // 40h
    platform::DosResult remove(const char* path);                        // 41h
    platform::DosResult rename(const char* from, const char* to);        // 56h
    void set_vector(std::uint8_t number, platform::FarPointer handler);  // 25h
    [[nodiscard]] platform::DosTime time_of_day() const;                 // 2Ch

    // The process ended (function 4Ch, or an abort at the critical-error prompt): its files are
    // closed and the vectors 22h, 23h and 24h come back from the PSP. The runner calls this when
    // the program's ProcessExit reaches it; calling it twice does nothing more.
    void end_process();
    [[nodiscard]] Termination termination() const { return termination_; }

    // --- the program's side of INT 24h ------------------------------------------------------
    // Set by a program's INT 24h handler before it returns (AL).
    void answer_critical_error(platform::CriticalErrorAction action) { answer_ = action; }
    [[nodiscard]] platform::CriticalErrorInfo critical_error_info() const { return error_info_; }

    // --- standard output --------------------------------------------------------------------
    // Every byte written to handle 1 (and 2), in order, for the host to echo.
    [[nodiscard]] const std::string& stdout_bytes() const { return stdout_; }
    // Where console bytes go (the text screen); the machine wires this to its text console.
    void set_console_output(std::function<void(std::uint8_t)> sink) { console_ = std::move(sink); }

    // --- faults ------------------------------------------------------------------------------
    // Disk full: writes beyond this many further bytes come back short. nullopt: no limit.
    void set_free_bytes(std::optional<std::uint64_t> bytes) { free_bytes_ = bytes; }
    // Writes to files fail with carry set (write fault) while this is on.
    void set_write_failure(bool on) { write_failure_ = on; }
    // The next file call (create, open, close, read, write, remove, rename), or the next one of
    // kind `at`, meets a critical error.
    void inject_critical_error(CriticalError error, std::optional<FileCall> at = std::nullopt) {
        pending_critical_ = PendingCritical{error, at};
    }
    // After this many more file calls (at least one) the process ends where it stands (ProcessExit,
    // termination killed): its handles are closed and nothing more of the program runs. nullopt:
    // never.
    void end_process_after(std::optional<std::uint32_t> calls) { calls_left_ = calls; }
    // The host's system call behind the next call of kind `at` fails with errno `error` (EIO,
    // EACCES, EROFS, ENOSPC...), as a failing disk or a refusing host would. For a close it is
    // the flush that fails; for a delete or rename, the change of the directory.
    void inject_host_error(FileCall at, int error) { pending_host_error_ = {at, error}; }
    static const char* call_name(FileCall call);

    // --- inspection ---------------------------------------------------------------------------
    [[nodiscard]] const DosConfig& config() const { return config_; }
    // The host path a DOS path maps to, or nullopt when it is refused.
    [[nodiscard]] std::optional<std::filesystem::path> host_path(const char* dos_path) const;
    [[nodiscard]] std::size_t open_file_count() const;
    [[nodiscard]] char current_drive() const { return current_drive_; }
    [[nodiscard]] std::string program_full_path() const;
    [[nodiscard]] nlohmann::json state() const;
    // What is worth telling (case twins and links out refused, files kept), one line each.
    [[nodiscard]] const std::vector<std::string>& refusals() const { return refusals_; }
    // Also told as they happen, once per line (the host prints them).
    void set_refusal_sink(std::function<void(const std::string&)> sink) {
        refusal_sink_ = std::move(sink);
    }

  private:
    struct OpenFile {
        int fd = -1;
        std::string dos_path;
        std::uint8_t access = 0;
        bool console = false;   // bytes written go to standard output and the screen
        std::string host_file;  // the host path, for the mark of a file not read
        UniqueFd directory;     // the directory of a name this handle made, flushed at the close
    };
    // A DOS path as found: a device, or an entry of a mapped directory.
    struct Target {
        std::uint16_t error = 0;
        char drive = 'A';
        dos_names::Device device = dos_names::Device::none;
        const MappedDirectory* directory = nullptr;
        MappedDirectory::Entry entry;
    };
    struct PendingCritical {
        CriticalError error;
        std::optional<FileCall> at;
    };

    [[nodiscard]] Target find(const char* dos_path) const;
    // What every call on a path does first: a pending fault, then the path looked up. A
    // non-zero `error` in the result fails the call.
    Target begin_path_call(FileCall call, const char* dos_path);
    [[nodiscard]] const MappedDirectory* drive_directory(char drive) const;
    void build_psp_and_environment();
    void build_environment();
    // A pending critical error for `call`: runs the INT 24h handler. Returns the error code the
    // call fails with, or 0 when the call goes on (retry). An abort ends the process (throws).
    // `path` names the drive (a DOS path, or nullptr for the current drive).
    std::uint16_t critical_error_check(FileCall call, const char* path);
    // Counts a finished file call and hands its result on; the call that `end_process_after`
    // names ends the process instead.
    platform::DosResult counted(platform::DosResult result);
    platform::DosResult create_file(const char* path, std::uint16_t attributes);
    platform::DosResult open_file(const char* path, std::uint8_t access_mode);
    platform::DosResult close_handle(std::uint16_t handle);
    platform::DosResult read_handle(std::uint16_t handle, void* buffer, std::uint16_t count);
    platform::DosResult write_handle(std::uint16_t handle, const void* buffer, std::uint16_t count);
    platform::DosResult remove_file(const char* path);
    platform::DosResult rename_file(const char* from, const char* to);
    void refuse(const std::string& why) const;
    platform::DosResult open_device(dos_names::Device device, const char* path,
                                    std::uint8_t access);
    // A handle on a file found below a mapped directory, opened with the host's `flags`.
    platform::DosResult open_handle(const Target& target, const char* path, int flags,
                                    std::uint8_t access);
    platform::DosResult write_file(OpenFile& file, const std::uint8_t* bytes, std::uint16_t count);
    // The injected host error, when it is for `call`: errno set, true once.
    bool host_error_strikes(FileCall call);
    [[nodiscard]] static std::string host_file(const Target& target);
    // An existing file's open failed on a host error: it is marked as not read.
    void note_unread(const Target& target);
    // A read of the handle's file went through, or failed.
    void note_read(const OpenFile& file, bool done);
    // A critical error met an open or a read on the drive of `dos_path`.
    void note_unread_drive(const char* dos_path);
    [[nodiscard]] bool is_unread(const Target& target) const;
    // Moves a marked file aside under a new host name; false when no name could be had.
    bool keep_unread(const Target& target, const char* dos_path);
    // The handle's file, and the directory of a name it made, on the disk; false on a failure.
    bool flush_for_close(const OpenFile& file);
    [[nodiscard]] const char* handle_path(std::uint16_t handle) const;
    std::optional<std::uint16_t> allocate_handle() const;
    void console_byte(std::uint8_t byte);
    void close_all();

    Machine* machine_ = nullptr;
    DosConfig config_;
    char current_drive_ = 'A';
    MappedDirectory program_directory_;
    MappedDirectory cwd_directory_;
    std::vector<std::optional<OpenFile>> handles_;
    std::string stdout_;
    std::function<void(std::uint8_t)> console_;
    std::vector<std::pair<std::uint8_t, platform::FarPointer>> vectors_set_;

    std::optional<std::uint64_t> free_bytes_;
    bool write_failure_ = false;
    std::optional<PendingCritical> pending_critical_;
    std::optional<std::uint32_t> calls_left_;
    std::optional<std::pair<FileCall, int>> pending_host_error_;
    std::set<std::string> unread_;  // host paths of files the program could not read
    std::set<std::string> known_;   // host paths of files the program has read or written
    std::set<char> unread_drives_;  // drives where a critical error met an open or a read
    mutable std::vector<std::string> refusals_;
    std::function<void(const std::string&)> refusal_sink_;
    platform::CriticalErrorAction answer_ = platform::CriticalErrorAction::fail;
    platform::CriticalErrorInfo error_info_{};
    std::uint64_t critical_errors_ = 0;
    Termination termination_ = Termination::running;
};

}  // namespace machine
