// Operating-system services: per-user folders, the temporary folder, the
// executable's location and atomic file writing.  Windows and Linux (XDG)
// branches live behind this one interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::os {

// Value of an environment variable; nullopt when unset or empty.
std::optional<std::string> env(const char* name);

// The user's home folder (HOME, else the password database on POSIX,
// USERPROFILE on Windows).
std::filesystem::path home_dir();

// Per-user roaming configuration folder: %APPDATA% on Windows; on Linux
// $XDG_CONFIG_HOME, else ~/.config.  Not created.
std::filesystem::path roaming_data_dir();

// Per-user local data folder: %LOCALAPPDATA% (else %APPDATA%) on Windows; on
// Linux $XDG_DATA_HOME, else ~/.local/share.  Not created.
std::filesystem::path local_data_dir();

// Per-user state folder for logs: %LOCALAPPDATA% on Windows; on Linux
// $XDG_STATE_HOME, else ~/.local/state.  Not created.
std::filesystem::path local_state_dir();

// The system temporary folder (TMPDIR / GetTempPath), shared by all users.
std::filesystem::path temp_dir();

// A private per-user folder under the temporary folder ("<prefix>-<uid>"),
// created with mode 0700 if missing; refuses (throws std::runtime_error) a
// folder that is a symbolic link or is owned by another user.
std::filesystem::path private_temp_dir(std::string_view prefix);

// Canonical path of the running executable (empty if it cannot be found).
std::filesystem::path executable_path();

// The program's data folder: the first of <executable folder>/data,
// <executable folder>/../share/quorvane and the build tree's data folder
// that holds the file `marker` (a path relative to the folder, such as
// "fonts/ttf/DejaVuSans.ttf").  Empty when none does.
std::filesystem::path data_folder_holding(const std::filesystem::path& marker);

struct AtomicWriteOptions {
    // Flush file data to disk before the rename.
    bool sync = true;
    // When set and the target exists, the target's current content is kept
    // under this name once the new content has taken the target's name (a
    // hard link or a copy made before the rename, then renamed itself).  A
    // convenience: when it cannot be made the write goes on without it, and
    // a write that fails leaves an older backup as it was.
    std::optional<std::filesystem::path> backup;
};

// A writer's claim on a folder while its hidden temporary files exist
// there (every writer below takes one).  Hidden temporary files that no
// claim covers were left by a writer that died (a killed or crashed
// program): the first claim taken while no other writer is under way in
// the folder removes them, so they never pile up.  Two programs, or two
// threads, writing beside each other each keep their own files.  Taking a
// claim never fails; where the folder cannot be locked nothing is removed.
// Move-only.
class FolderClaim {
public:
    FolderClaim() = default;
    explicit FolderClaim(const std::filesystem::path& folder);
    FolderClaim(FolderClaim&& other) noexcept;
    FolderClaim& operator=(FolderClaim&& other) noexcept;
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;
    ~FolderClaim();

private:
#ifndef _WIN32
    int fd_ = -1;
#endif
};

// Writes `bytes` to `target` atomically: a temporary file is created
// exclusively beside the target, written, flushed (and synced), then renamed
// over the target in one step, so the target name always holds a complete
// file.  On failure the temporary files are removed and the folder is left
// as it was; those of a killed writer go at the next write into the folder
// (FolderClaim).  Throws std::filesystem::filesystem_error on failure.
void write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                       const AtomicWriteOptions& options = {});

// A file written piece by piece under a temporary name created
// exclusively beside `target`, which takes the target's name in one step
// at `commit` (flushed and synced first), so the target name always holds a
// complete file.  Until then, and whenever a write or the commit fails, the
// target is untouched; the temporary file is removed when the object goes
// uncommitted.  Throws std::filesystem::filesystem_error on failure.
// Move-only; one thread at a time.
class AtomicFile {
public:
    explicit AtomicFile(const std::filesystem::path& target, bool sync = true);
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Appends `bytes` (buffered).
    void write(std::string_view bytes);
    // Bytes written so far.
    std::uint64_t size() const { return size_; }
    // The temporary file's path (empty once committed).
    const std::filesystem::path& temp_path() const { return temp_; }
    // Flushes, syncs and renames the file over the target.
    void commit();

private:
    void flush();

    std::filesystem::path target_;
    FolderClaim claim_;
    std::filesystem::path temp_;
    bool sync_ = true;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string buffer_;
    std::uint64_t size_ = 0;
};

// A path for a temporary file beside `target` (its folder, a short hidden
// name of its own that no file is likely to have); nothing is created.  The
// caller holds a FolderClaim on that folder while the file exists.
std::filesystem::path temp_path_beside(const std::filesystem::path& target);

// Reads a whole file as bytes.  Throws std::filesystem::filesystem_error.
std::string read_file(const std::filesystem::path& path);

// An exclusive advisory lock on a file, held while the object lives.  The
// system releases it when the process ends, however it ends, so a lock
// found held belongs to a running process.  Move-only.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Takes the lock on `path` (created when missing) without waiting; an
    // empty result while another holder has it.  Throws
    // std::filesystem::filesystem_error when the file cannot be opened.
    static std::optional<FileLock> try_acquire(const std::filesystem::path& path);
    bool held() const noexcept;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// What a lock file says about its owner: HELD while a holder (this process
// or another) has the lock, FREE when the file is there and nobody holds it
// (its last holder has ended, however it ended), UNKNOWN when there is no
// such file or the system cannot test it.
enum class LockState { UNKNOWN, FREE, HELD };
LockState file_lock_state(const std::filesystem::path& path);

// Whether a holder (this process or another) has the lock on `path` now.
// A missing file is not held.
inline bool file_lock_held(const std::filesystem::path& path) { return file_lock_state(path) == LockState::HELD; }

// Process identity for the window system, at the very start of the process.
// On Windows: the explicit application user model identifier under which
// the taskbar groups the program's windows (SetCurrentProcessExplicit-
// AppUserModelID, looked up at run time; skipped when missing).  Elsewhere
// nothing.  Never fails.
void set_app_user_model_id(std::wstring_view id) noexcept;

// On Windows: declares the process aware of the system DPI
// (SetProcessDpiAwareness(1) of shcore, looked up at run time; any failure
// dropped).  Elsewhere nothing.  Never fails.
void declare_system_dpi_aware() noexcept;

}  // namespace platform::os
