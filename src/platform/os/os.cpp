// Operating-system services.  Two branches: Windows (known folders through
// the environment, Win32 file calls) and POSIX/Linux (XDG base directories,
// POSIX file calls).
#include "platform/os/os.hpp"

#include "core/build_paths.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace platform::os {

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int code) {
    throw fs::filesystem_error(what, path, std::error_code(code, std::system_category()));
}

[[noreturn]] void fail(const std::string& what, const fs::path& path1, const fs::path& path2,
                       int code) {
    throw fs::filesystem_error(what, path1, path2,
                               std::error_code(code, std::system_category()));
}

// Twelve random hexadecimal digits for temporary file names.
std::string random_suffix() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device device;
    std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    std::string out(12, '0');
    for (char& c : out) {
        c = digits[bits & 0xF];
        bits >>= 4;
    }
    return out;
}

// ".qv-<random>.tmp": a short hidden temporary name of its own (21 bytes),
// made in the target's folder.  It does not grow with the target's name, so
// any name the file system takes (up to 255 bytes) can be written.
std::string hidden_temp_name() {
    std::string out = ".qv-";
    out.append(random_suffix());
    out.append(".tmp");
    return out;
}

// The folder that holds `target` ("." for a bare file name).
fs::path folder_of(const fs::path& target) {
    fs::path parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

#ifdef _WIN32

std::optional<fs::path> env_path(const wchar_t* name) {
    DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed <= 1) return std::nullopt;
    std::wstring value(needed, L'\0');
    DWORD written = GetEnvironmentVariableW(name, value.data(), needed);
    if (written == 0 || written >= needed) return std::nullopt;
    value.resize(written);
    return fs::path(value);
}

// Keeps the file handle closed and the temporary file removed unless released.
struct TempFile {
    fs::path path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool keep = false;
    ~TempFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (!keep && !path.empty()) DeleteFileW(path.c_str());
    }
};

#else

// An absolute path from an environment variable; relative values are
// ignored as the XDG base-directory rules ask.
std::optional<fs::path> absolute_env_path(const char* name) {
    auto value = env(name);
    if (!value) return std::nullopt;
    fs::path p(*value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

int open_retry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Keeps the descriptor closed and the temporary file removed unless released.
struct TempFile {
    fs::path path;
    int fd = -1;
    bool keep = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

void write_all(int fd, std::string_view bytes, const fs::path& path) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write file", path, errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Flushes the folder entry of a rename to disk; failures are ignored (some
// file systems refuse fsync on a folder).
void sync_folder(const fs::path& folder) {
    int fd = open_retry(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Whether `name` is one of the hidden temporary names made here
// (hidden_temp_name), or such a name with a suffix of a library that wrote
// through it (".qv-<12 hex digits>.tmp" then nothing or "." and more).
bool is_hidden_temp_name(std::string_view name) {
    constexpr std::string_view head = ".qv-";
    constexpr std::string_view tail = ".tmp";
    constexpr std::size_t digits = 12;
    if (name.size() < head.size() + digits + tail.size() || name.substr(0, head.size()) != head) return false;
    for (std::size_t i = head.size(); i < head.size() + digits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    const std::string_view rest = name.substr(head.size() + digits);
    if (rest.substr(0, tail.size()) != tail) return false;
    return rest.size() == tail.size() || rest[tail.size()] == '.';
}

// Removes the hidden temporary files in `folder`; run only while no
// writer holds a claim there, so every one of them is a dead writer's.
void remove_stale_temps(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const std::string name = it->path().filename().string();
        if (!is_hidden_temp_name(name)) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) (void)::unlink(it->path().c_str());
    }
}

// The content of `target` under a new hidden name in `folder`: a hard
// link, else a copy; the path made, or empty when neither could be made.
fs::path previous_content(const fs::path& target, const fs::path& folder, bool sync) {
    TempFile copy;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate = folder / hidden_temp_name();
        if (::link(target.c_str(), candidate.c_str()) == 0) return candidate;
        if (errno == EEXIST) continue;
        // No hard links here (another file system, one without links, or a
        // file that may not be linked): copy the old content instead.
        try {
            const std::string old = read_file(target);
            copy.fd = open_retry(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (copy.fd < 0) return {};
            copy.path = candidate;
            struct stat st {};
            if (::stat(target.c_str(), &st) == 0) (void)::fchmod(copy.fd, st.st_mode & 07777);
            write_all(copy.fd, old, candidate);
            if (sync && ::fsync(copy.fd) != 0) return {};
            if (::close(std::exchange(copy.fd, -1)) != 0) return {};
            copy.keep = true;
            return candidate;
        } catch (const fs::filesystem_error&) {
            return {};
        }
    }
    return {};
}

#endif

}  // namespace

// ---------------------------------------------------------------------------
// Environment and folders

std::optional<std::string> env(const char* name) {
#ifdef _WIN32
    auto p = env_path(std::wstring(name, name + std::char_traits<char>::length(name)).c_str());
    if (!p) return std::nullopt;
    auto text = p->u8string();
    return std::string(text.begin(), text.end());
#else
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
#endif
}

fs::path home_dir() {
#ifdef _WIN32
    if (auto p = env_path(L"USERPROFILE")) return *p;
    auto drive = env_path(L"HOMEDRIVE");
    auto rest = env_path(L"HOMEPATH");
    if (drive && rest) return *drive / *rest;
    return temp_dir();
#else
    if (auto home = env("HOME")) return fs::path(*home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (true) {
        int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        break;
    }
    if (found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0')
        return fs::path(found->pw_dir);
    // No home anywhere (a stripped-down service account): the temporary
    // folder is the only writable place left.
    return temp_dir();
#endif
}

fs::path roaming_data_dir() {
#ifdef _WIN32
    if (auto p = env_path(L"APPDATA")) return *p;
    return home_dir() / "AppData" / "Roaming";
#else
    if (auto p = absolute_env_path("XDG_CONFIG_HOME")) return *p;
    return home_dir() / ".config";
#endif
}

fs::path local_data_dir() {
#ifdef _WIN32
    if (auto p = env_path(L"LOCALAPPDATA")) return *p;
    if (auto p = env_path(L"APPDATA")) return *p;
    return home_dir() / "AppData" / "Local";
#else
    if (auto p = absolute_env_path("XDG_DATA_HOME")) return *p;
    return home_dir() / ".local" / "share";
#endif
}

fs::path local_state_dir() {
#ifdef _WIN32
    if (auto p = env_path(L"LOCALAPPDATA")) return *p;
    if (auto p = env_path(L"APPDATA")) return *p;
    return home_dir() / "AppData" / "Local";
#else
    if (auto p = absolute_env_path("XDG_STATE_HOME")) return *p;
    return home_dir() / ".local" / "state";
#endif
}

fs::path temp_dir() {
#ifdef _WIN32
    std::array<wchar_t, MAX_PATH + 2> buffer{};
    DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n > 0 && n < buffer.size()) return fs::path(std::wstring(buffer.data(), n));
    return fs::path(L"C:\\Windows\\Temp");
#else
    if (auto tmp = env("TMPDIR")) return fs::path(*tmp);
    return fs::path("/tmp");
#endif
}

fs::path private_temp_dir(std::string_view prefix) {
    if (prefix.empty() || prefix == "." || prefix == ".." ||
        prefix.find_first_of("/\\") != std::string_view::npos ||
        prefix.find('\0') != std::string_view::npos)
        throw std::invalid_argument("invalid private temporary folder prefix");
#ifdef _WIN32
    // The Windows temporary folder already lies in the user's own profile.
    std::string user = env("USERNAME").value_or("user");
    for (char& c : user)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            c = '_';
    fs::path dir = temp_dir() / (std::string(prefix) + "-" + user);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw fs::filesystem_error("cannot create private temporary folder", dir, ec);
    if (fs::is_symlink(fs::symlink_status(dir)))
        throw fs::filesystem_error("refusing private temporary folder: it is a symbolic link",
                                   dir, std::make_error_code(std::errc::too_many_symbolic_link_levels));
    return dir;
#else
    const uid_t uid = ::getuid();
    fs::path dir = temp_dir() / (std::string(prefix) + "-" + std::to_string(uid));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create private temporary folder", dir, errno);

    // Open without following a link, then check the folder actually opened:
    // a planted symbolic link or another user's folder is refused.
    int fd = open_retry(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            fail("refusing private temporary folder: it is a symbolic link", dir, ELOOP);
        if (err == ENOTDIR)
            fail("refusing private temporary folder: it is not a folder", dir, ENOTDIR);
        fail("cannot open private temporary folder", dir, err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        fail("cannot inspect private temporary folder", dir, err);
    }
    if (st.st_uid != uid) {
        ::close(fd);
        fail("refusing private temporary folder: it belongs to another user", dir, EPERM);
    }
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        int err = errno;
        ::close(fd);
        fail("cannot restrict private temporary folder", dir, err);
    }
    ::close(fd);
    return dir;
#endif
}

fs::path executable_path() {
    std::error_code ec;
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
    fs::path p = fs::weakly_canonical(fs::path(buffer), ec);
    return ec ? fs::path(buffer) : p;
#else
    fs::path p = fs::canonical("/proc/self/exe", ec);
    if (ec) return {};
    return p;
#endif
}

fs::path data_folder_holding(const fs::path& marker) {
    const auto holds = [&](const fs::path& folder) {
        std::error_code ec;
        return !folder.empty() && fs::is_regular_file(folder / marker, ec);
    };
    const fs::path exe = executable_path();
    if (!exe.empty()) {
        const fs::path dir = exe.parent_path();
        for (const fs::path& candidate : {dir / "data", dir.parent_path() / "share" / "quorvane"})
            if (holds(candidate)) return candidate;
    }
    const fs::path build(core::build_paths::data_dir());
    if (holds(build)) return build;
    return {};
}

// ---------------------------------------------------------------------------
// Files

// Every writer holds a shared lock on the folder (flock on the folder
// itself: no lock file of its own to be left behind) while its hidden files
// exist.  An exclusive lock, tried without waiting, is granted only when no
// writer is under way there: then every hidden temporary file in the folder
// is a dead writer's.  The kernel drops a killed program's locks, and a lock
// belongs to its open folder, so threads of one program exclude each other
// too.
#ifdef _WIN32
FolderClaim::FolderClaim(const fs::path&) {}
FolderClaim::FolderClaim(FolderClaim&&) noexcept {}
FolderClaim& FolderClaim::operator=(FolderClaim&&) noexcept { return *this; }
FolderClaim::~FolderClaim() = default;
#else
FolderClaim::FolderClaim(const fs::path& folder) {
    fd_ = open_retry(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;  // the write itself reports a missing folder
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) remove_stale_temps(folder);
    int rc;
    do {
        rc = ::flock(fd_, LOCK_SH);
    } while (rc != 0 && errno == EINTR);
}

FolderClaim::FolderClaim(FolderClaim&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderClaim& FolderClaim::operator=(FolderClaim&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderClaim::~FolderClaim() {
    if (fd_ >= 0) ::close(fd_);
}
#endif

void write_file_atomic(const fs::path& target, std::string_view bytes,
                       const AtomicWriteOptions& options) {
    const fs::path name = target.filename();
    if (name.empty() || name == "." || name == "..")
        fail("cannot write file: not a file name", target, EISDIR);
    const fs::path folder = folder_of(target);
    const FolderClaim claim(folder);
    FolderClaim backup_claim;
    if (options.backup && folder_of(*options.backup) != folder) backup_claim = FolderClaim(folder_of(*options.backup));

#ifdef _WIN32
    TempFile temp;
    for (int attempt = 0;; ++attempt) {
        temp.path = folder / fs::path(hidden_temp_name());
        temp.handle = CreateFileW(temp.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (temp.handle != INVALID_HANDLE_VALUE) break;
        DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS || attempt >= 16) {
            temp.path.clear();
            fail("cannot create temporary file", target, static_cast<int>(err));
        }
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(temp.handle, p, chunk, &written, nullptr))
            fail("cannot write file", temp.path, static_cast<int>(GetLastError()));
        p += written;
        left -= written;
    }
    if (options.sync && !FlushFileBuffers(temp.handle))
        fail("cannot flush file", temp.path, static_cast<int>(GetLastError()));
    HANDLE h = std::exchange(temp.handle, INVALID_HANDLE_VALUE);
    if (!CloseHandle(h)) fail("cannot close file", temp.path, static_cast<int>(GetLastError()));

    // The previous content under a hidden name of its own, published as
    // the backup only once the new content holds the target's name.
    TempFile backup_temp;
    if (options.backup && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        const fs::path candidate = folder_of(*options.backup) / fs::path(hidden_temp_name());
        if (CreateHardLinkW(candidate.c_str(), target.c_str(), nullptr) ||
            CopyFileW(target.c_str(), candidate.c_str(), TRUE))
            backup_temp.path = candidate;
    }
    if (!MoveFileExW(temp.path.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail("cannot replace file", temp.path, target, static_cast<int>(GetLastError()));
    temp.keep = true;
    if (!backup_temp.path.empty() &&
        MoveFileExW(backup_temp.path.c_str(), options.backup->c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        backup_temp.keep = true;
#else
    // New files get the usual permissions (0666 less the umask); a replaced
    // file keeps its own.
    struct stat target_st {};
    const bool target_exists = ::lstat(target.c_str(), &target_st) == 0;

    TempFile temp;
    for (int attempt = 0;; ++attempt) {
        temp.path = folder / hidden_temp_name();
        temp.fd = open_retry(temp.path.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (temp.fd >= 0) break;
        int err = errno;
        if (err != EEXIST || attempt >= 16) {
            temp.path.clear();  // nothing was created
            fail("cannot create temporary file", target, err);
        }
    }
    if (target_exists && S_ISREG(target_st.st_mode))
        (void)::fchmod(temp.fd, target_st.st_mode & 07777);

    write_all(temp.fd, bytes, temp.path);
    if (options.sync && ::fsync(temp.fd) != 0) fail("cannot flush file", temp.path, errno);
    if (::close(std::exchange(temp.fd, -1)) != 0) fail("cannot close file", temp.path, errno);

    // The previous content under a hidden name of its own (a hard link, or
    // a copy where links cannot be made), published as the backup only
    // once the new content holds the target's name: a write that fails
    // leaves the folder as it was, an older backup included.
    TempFile backup_temp;
    if (options.backup && target_exists && !S_ISDIR(target_st.st_mode))
        backup_temp.path = previous_content(target, folder_of(*options.backup), options.sync);

    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        fail("cannot replace file", temp.path, target, errno);
    temp.keep = true;
    // The backup is a convenience: when it cannot take its name, the write
    // has still done what it was asked.
    if (!backup_temp.path.empty() && ::rename(backup_temp.path.c_str(), options.backup->c_str()) == 0)
        backup_temp.keep = true;
    if (options.sync) {
        sync_folder(folder);
        if (backup_temp.keep && folder_of(*options.backup) != folder) sync_folder(folder_of(*options.backup));
    }
#endif
}

fs::path temp_path_beside(const fs::path& target) { return folder_of(target) / fs::path(hidden_temp_name()); }

// ---------------------------------------------------------------------------
// A file written piece by piece, published at commit

namespace {
constexpr std::size_t ATOMIC_BUFFER = 1u << 20;
}

AtomicFile::AtomicFile(const fs::path& target, bool sync) : target_(target), sync_(sync) {
    const fs::path name = target.filename();
    if (name.empty() || name == "." || name == "..") fail("cannot write file: not a file name", target, EISDIR);
    const fs::path folder = folder_of(target);
    claim_ = FolderClaim(folder);
#ifdef _WIN32
    for (int attempt = 0;; ++attempt) {
        const fs::path candidate = folder / fs::path(hidden_temp_name());
        HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            temp_ = candidate;
            break;
        }
        DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS || attempt >= 16) fail("cannot create temporary file", target, static_cast<int>(err));
    }
#else
    struct stat target_st {};
    const bool target_exists = ::lstat(target.c_str(), &target_st) == 0;
    for (int attempt = 0;; ++attempt) {
        const fs::path candidate = folder / hidden_temp_name();
        const int fd = open_retry(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = candidate;
            break;
        }
        int err = errno;
        if (err != EEXIST || attempt >= 16) fail("cannot create temporary file", target, err);
    }
    // A replaced file keeps its permissions.
    if (target_exists && S_ISREG(target_st.st_mode)) (void)::fchmod(fd_, target_st.st_mode & 07777);
#endif
    buffer_.reserve(ATOMIC_BUFFER);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)), claim_(std::move(other.claim_)), temp_(std::exchange(other.temp_, {})),
      sync_(other.sync_),
#ifdef _WIN32
      handle_(std::exchange(other.handle_, nullptr)),
#else
      fd_(std::exchange(other.fd_, -1)),
#endif
      buffer_(std::move(other.buffer_)), size_(other.size_) {
}

AtomicFile::~AtomicFile() {
#ifdef _WIN32
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    if (!temp_.empty()) DeleteFileW(temp_.c_str());
#else
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
#endif
}

void AtomicFile::flush() {
    if (buffer_.empty()) return;
#ifdef _WIN32
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), p, chunk, &written, nullptr))
            fail("cannot write file", temp_, static_cast<int>(GetLastError()));
        p += written;
        left -= written;
    }
#else
    write_all(fd_, buffer_, temp_);
#endif
    buffer_.clear();
}

void AtomicFile::write(std::string_view bytes) {
    if (temp_.empty()) throw std::logic_error("the file is already committed");
    size_ += bytes.size();
    if (buffer_.size() + bytes.size() > ATOMIC_BUFFER) flush();
    if (bytes.size() >= ATOMIC_BUFFER) {
        buffer_.assign(bytes);
        flush();
        return;
    }
    buffer_.append(bytes);
}

void AtomicFile::commit() {
    if (temp_.empty()) throw std::logic_error("the file is already committed");
    flush();
#ifdef _WIN32
    HANDLE h = static_cast<HANDLE>(std::exchange(handle_, nullptr));
    if (sync_ && !FlushFileBuffers(h)) {
        CloseHandle(h);
        fail("cannot flush file", temp_, static_cast<int>(GetLastError()));
    }
    if (!CloseHandle(h)) fail("cannot close file", temp_, static_cast<int>(GetLastError()));
    if (!MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail("cannot replace file", temp_, target_, static_cast<int>(GetLastError()));
#else
    if (sync_ && ::fsync(fd_) != 0) fail("cannot flush file", temp_, errno);
    if (::close(std::exchange(fd_, -1)) != 0) fail("cannot close file", temp_, errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot replace file", temp_, target_, errno);
    if (sync_) sync_folder(folder_of(target_));
#endif
    temp_.clear();
    claim_ = FolderClaim();
}

std::string read_file(const fs::path& path) {
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fail("cannot open file", path, static_cast<int>(GetLastError()));
    std::string out;
    std::array<char, 65536> buffer{};
    while (true) {
        DWORD got = 0;
        if (!ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            DWORD err = GetLastError();
            CloseHandle(h);
            fail("cannot read file", path, static_cast<int>(err));
        }
        if (got == 0) break;
        out.append(buffer.data(), got);
    }
    CloseHandle(h);
    return out;
#else
    int fd = open_retry(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open file", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail("cannot read file", path, EISDIR);
    }
    std::string out;
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    std::array<char, 65536> buffer{};
    while (true) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            fail("cannot read file", path, err);
        }
        if (n == 0) break;
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
#endif
}

void set_app_user_model_id(std::wstring_view id) noexcept {
#ifdef _WIN32
    try {
        HMODULE shell = ::LoadLibraryW(L"shell32.dll");
        if (shell == nullptr) return;
        using SetId = HRESULT(WINAPI*)(PCWSTR);
        auto fn = reinterpret_cast<SetId>(::GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID"));
        if (fn != nullptr) {
            const std::wstring text(id);
            fn(text.c_str());
        }
    } catch (...) {
    }
#else
    (void)id;
#endif
}

void declare_system_dpi_aware() noexcept {
#ifdef _WIN32
    HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
    if (shcore == nullptr) return;
    using SetAwareness = HRESULT(WINAPI*)(int);
    auto fn = reinterpret_cast<SetAwareness>(::GetProcAddress(shcore, "SetProcessDpiAwareness"));
    if (fn != nullptr) fn(1);  // system-DPI aware; the answer is not examined
#endif
}

// ---- file locks ----

FileLock::FileLock(FileLock&& other) noexcept {
#ifdef _WIN32
    std::swap(handle_, other.handle_);
#else
    std::swap(fd_, other.fd_);
#endif
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        FileLock gone(std::move(*this));
#ifdef _WIN32
        std::swap(handle_, other.handle_);
#else
        std::swap(fd_, other.fd_);
#endif
    }
    return *this;
}

FileLock::~FileLock() {
#ifdef _WIN32
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
#else
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
#endif
}

bool FileLock::held() const noexcept {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

std::optional<FileLock> FileLock::try_acquire(const fs::path& path) {
    FileLock lock;
#ifdef _WIN32
    // A file opened with no sharing is the lock; the system closes the
    // handle when the process ends.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_SHARING_VIOLATION) return std::nullopt;
        fail("cannot open lock file", path, static_cast<int>(err));
    }
    lock.handle_ = h;
#else
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fail("cannot open lock file", path, errno);
    lock.fd_ = fd;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) return std::nullopt;  // the destructor closes fd
        fail("cannot lock file", path, err);
    }
#endif
    return lock;
}

LockState file_lock_state(const fs::path& path) {
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? LockState::HELD : LockState::UNKNOWN;
    CloseHandle(h);
    return LockState::FREE;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return LockState::UNKNOWN;  // missing (or not ours to open)
    LockState state = LockState::FREE;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) state = errno == EWOULDBLOCK ? LockState::HELD : LockState::UNKNOWN;
    ::close(fd);  // also releases the lock this test took
    return state;
#endif
}

}  // namespace platform::os
