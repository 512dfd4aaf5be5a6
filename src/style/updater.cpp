#include "style/updater.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "app_version.hpp"
#include "core/json.hpp"
#include "platform/os/os.hpp"

namespace style::updates {

namespace fs = std::filesystem;
namespace https = platform::os::https;
using core::Value;

// ---------------------------------------------------------------------------
// Release information request

https::Limits release_limits() {
    return https::Limits{.connect_timeout_s = TIMEOUT_S,
                         .stall_timeout_s = TIMEOUT_S,
                         .total_timeout_s = RELEASE_TOTAL_S,
                         .follow_redirects = true,
                         .max_body = RELEASE_REPLY_CAP};
}

Value release_information(std::string_view body) {
    Value v;
    try {
        v = core::json::parse(body);
    } catch (const std::exception&) {
        throw ReleaseServiceError();
    }
    if (!core::truthy(v)) return v;
    if (v.is_map()) {
        const Value* data = v.find("data");
        if (data != nullptr && core::truthy(*data)) return *data;
        return v;
    }
    throw ReleaseServiceError();
}

Value latest(const https::Limits& limits) {
    std::string body;
    try {
        body = https::get(std::string(API_BASE) + "latest.php", limits).body;
    } catch (const std::exception&) {
        throw ReleaseServiceError();
    }
    return release_information(body);
}

// ---------------------------------------------------------------------------
// The check's worker step

std::optional<ReleaseRecord> choose_release(const Value& info, const ReleaseChoice& choice) {
    if (!choice.packaged) return std::nullopt;
    try {
        const std::int64_t now =
            choice.now ? choice.now()
                       : std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        return verify_release(info, choice.keys, now);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

CheckResult run_check(const std::function<Value()>& fetch, const ReleaseChoice& choice, std::string_view current) {
    CheckResult result{Value(), UpdateDecision{"error", std::string(COULD_NOT_CHECK), std::nullopt, std::nullopt}};
    try {
        const Value info = fetch();
        if (info.is_map()) {
            if (const Value* v = info.find("version")) result.version = *v;
        }
        const std::optional<ReleaseRecord> release = choose_release(info, choice);
        result.decision = evaluate_update(info, current, release);
    } catch (const std::exception&) {
        result.decision = UpdateDecision{"error", std::string(COULD_NOT_CHECK), std::nullopt, std::nullopt};
    }
    return result;
}

// ---------------------------------------------------------------------------
// Installer download

std::string cancelled_message() { return "Update cancelled."; }
std::string too_large_message() { return "The update file is larger than expected."; }
std::string safety_message() {
    return "The downloaded update did not pass the safety check, so it was not installed. Try again later, or "
           "download it from " +
           std::string(SITE_HOST) + ".";
}
std::string generic_download_message() {
    return "The update could not be downloaded. Check your internet connection and try again.";
}
std::string status_message(long status) {
    return "The update could not be downloaded (HTTP " + (status == 0 ? std::string("?") : std::to_string(status)) +
           ").";
}

fs::path update_dir() { return platform::os::private_temp_dir("Quorvane-update"); }

namespace {

std::string hex(const unsigned char* data, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void add(std::string_view bytes) {
        if (EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1) throw std::runtime_error("SHA-256 failed");
    }
    std::string hex_digest() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), out, &n) != 1) throw std::runtime_error("SHA-256 failed");
        return hex(out, n);
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

// A file opened for writing that did not exist before (no link followed).
class ExclusiveFile {
public:
    explicit ExclusiveFile(const fs::path& path) {
#ifdef _WIN32
        fd_ = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
    }
    ~ExclusiveFile() { (void)close(); }
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    bool opened() const { return fd_ >= 0; }
    int error() const { return fd_ >= 0 ? 0 : errno; }
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
#ifdef _WIN32
            const int n = ::_write(fd_, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30)));
#else
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
#endif
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "write");
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    bool close() {
        if (fd_ < 0) return true;
#ifdef _WIN32
        const int rc = ::_close(fd_);
#else
        const int rc = ::close(fd_);
#endif
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_ = -1;
};

std::string random_tag() {
    std::random_device rd;
    std::uniform_int_distribution<unsigned> d(0, 15);
    std::string out;
    for (int i = 0; i < 12; ++i) out.push_back("0123456789abcdef"[d(rd)]);
    return out;
}

}  // namespace

std::string sha256_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    Sha256 hash;
    std::string buffer(1u << 18, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n > 0) hash.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return hash.hex_digest();
}

void remove_quietly(const fs::path& path) noexcept {
    std::error_code ec;
    fs::remove(path, ec);
}

fs::path download(const ReleaseRecord& release, const fs::path& dest_dir, const ProgressFn& progress,
                  const CancelledFn& cancelled, StreamGet get, std::uint64_t max_bytes) {
    if (!get) get = &https::get_streamed;
    fs::create_directories(dest_dir);  // a failure here is the caller's to word
    const std::string name = release.url.rfind(DOWNLOADS_URL, 0) == 0
                                 ? release.url.substr(DOWNLOADS_URL.size())
                                 : std::string();
    // The record was checked before; a name that is no plain installer name
    // never becomes a path.
    if (!installer_file_name(name)) throw DownloadError(generic_download_message());
    const fs::path target = dest_dir / name;

    std::unique_ptr<ExclusiveFile> file;
    fs::path part;
    for (int attempt = 0; attempt < 16 && !(file && file->opened()); ++attempt) {
        part = dest_dir / (name + "." + random_tag() + ".part");
        file = std::make_unique<ExclusiveFile>(part);
    }
    if (!file || !file->opened()) throw DownloadError(generic_download_message());

    Sha256 hash;
    std::uint64_t done = 0, total = 0;
    long refused_status = -1;
    bool bad_length = false;
    try {
        const https::Limits limits{.connect_timeout_s = DOWNLOAD_TIMEOUT_S,
                                   .stall_timeout_s = DOWNLOAD_TIMEOUT_S,
                                   .total_timeout_s = DOWNLOAD_TOTAL_S,
                                   .follow_redirects = false,
                                   .max_body = max_bytes};
        const https::Stream stream{
            .on_head =
                [&](const https::Head& head) {
                    if (head.status != 200) {
                        refused_status = head.status;
                        return false;
                    }
                    const auto length = head.header("Content-Length");
                    if (length && !length->empty()) {
                        std::uint64_t v = 0;
                        for (const char c : *length) {
                            if (c < '0' || c > '9' || v > (UINT64_MAX - 9) / 10) {
                                bad_length = true;
                                return false;
                            }
                            v = v * 10 + static_cast<std::uint64_t>(c - '0');
                        }
                        total = v;
                    }
                    return true;
                },
            .on_piece =
                [&](std::string_view piece) {
                    // Kept here as well as in the transport, whatever `get` is.
                    if (cancelled && cancelled()) throw DownloadError(cancelled_message());
                    if (piece.empty()) return;
                    if (piece.size() > max_bytes - done) throw DownloadError(too_large_message());
                    done += piece.size();
                    hash.add(piece);
                    file->write(piece);
                    if (progress) progress(done, total);
                },
            .cancelled = [&] { return cancelled && cancelled(); }};
        try {
            get(release.url, limits, stream);
        } catch (const https::TransferError& e) {
            if (e.kind() == https::TransferError::Kind::REFUSED && refused_status >= 0)
                throw DownloadError(status_message(refused_status));
            if (e.kind() == https::TransferError::Kind::CANCELLED) throw DownloadError(cancelled_message());
            if (e.kind() == https::TransferError::Kind::TOO_LARGE) throw DownloadError(too_large_message());
            throw DownloadError(generic_download_message());
        }
        if (bad_length) throw DownloadError(generic_download_message());
        if (!file->close()) throw DownloadError(generic_download_message());
        // A body cut short of what the server announced is never complete.
        if (total > 0 && done != total) throw DownloadError(generic_download_message());
        if (hash.hex_digest() != release.sha256) throw DownloadError(safety_message());
        // Renaming replaces an earlier installer of the same name in one
        // step, so a failed rename keeps it.
        std::error_code ec;
        fs::rename(part, target, ec);
        if (ec) throw DownloadError(generic_download_message());
        return target;
    } catch (const DownloadError&) {
        (void)file->close();
        remove_quietly(part);
        throw;
    } catch (...) {
        (void)file->close();
        remove_quietly(part);
        throw DownloadError(generic_download_message());
    }
}

// ---------------------------------------------------------------------------
// Install helper

namespace {

// A Windows path as text: forward slashes turned, ASCII letters lowered,
// "." and ".." parts resolved, no trailing separator.
std::string windows_normal(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&] {
        if (current == ".") {
        } else if (current == "..") {
            if (parts.size() > 1) parts.pop_back();
        } else if (!current.empty() || parts.empty()) {
            parts.push_back(current);
        }
        current.clear();
    };
    for (char c : path) {
        if (c == '/' || c == '\\') {
            flush();
            continue;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        current.push_back(c);
    }
    flush();
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back('\\');
        out += parts[i];
    }
    return out;
}

std::string folder_of(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

void append_utf16le(std::string& out, std::uint32_t cp) {
    auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<char>(u & 0xffu));
        out.push_back(static_cast<char>((u >> 8) & 0xffu));
    };
    if (cp >= 0x10000) {
        cp -= 0x10000;
        unit(0xd800 + (cp >> 10));
        unit(0xdc00 + (cp & 0x3ff));
    } else {
        unit(cp);
    }
}

}  // namespace

bool all_users_install(std::string_view exe, const std::function<std::optional<std::string>(const char*)>& env) {
    const std::string folder = windows_normal(folder_of(exe));
    for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const std::optional<std::string> value = env ? env(name) : std::nullopt;
        if (!value || value->empty()) continue;
        const std::string base = windows_normal(*value) + "\\";
        if (folder.rfind(base, 0) == 0) return true;
    }
    return false;
}

std::string ps_quote(std::string_view text) {
    static const std::string_view quotes[] = {"'", "\u2018", "\u2019", "\u201a", "\u201b"};
    std::string out = "'";
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const std::string_view q : quotes) {
            if (text.substr(i, q.size()) == q) {
                out += q;
                out += q;
                i += q.size();
                matched = true;
                break;
            }
        }
        if (!matched) out.push_back(text[i++]);
    }
    out.push_back('\'');
    return out;
}

std::string helper_script(std::string_view setup, std::string_view exe, long long pid, bool all_users) {
    const std::string log = folder_of(setup) + "\\install.log";
    const std::vector<std::string> args = {"/SILENT",   "/SUPPRESSMSGBOXES", "/NORESTART", "/NOCANCEL",
                                           all_users ? "/ALLUSERS" : "/CURRENTUSER", "/LOG=\"" + log + "\""};
    std::string list;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) list += ", ";
        list += ps_quote(args[i]);
    }
    std::string script = "$ErrorActionPreference = 'SilentlyContinue'\n";
    script += "while (Get-Process -Id " + std::to_string(pid) +
              " -ErrorAction SilentlyContinue) { Start-Sleep -Milliseconds 300 }\n";
    script += "Start-Process -FilePath " + ps_quote(setup) + " -ArgumentList " + list + " -Wait" +
              (all_users ? " -Verb RunAs" : "") + "\n";
    script += "Start-Process -FilePath " + ps_quote(exe) + "\n";
    script += "Remove-Item -LiteralPath " + ps_quote(setup) + " -Force";
    return script;
}

std::string encoded_command(std::string_view script) {
    std::string utf16;
    for (std::size_t i = 0; i < script.size();) {
        const auto c = static_cast<unsigned char>(script[i]);
        std::uint32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xf0 && i + 3 < script.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(script[i + 1]) & 0x3fu) << 12) |
                 ((static_cast<unsigned char>(script[i + 2]) & 0x3fu) << 6) |
                 (static_cast<unsigned char>(script[i + 3]) & 0x3fu);
            len = 4;
        } else if (c >= 0xe0 && i + 2 < script.size()) {
            cp = ((c & 0x0fu) << 12) | ((static_cast<unsigned char>(script[i + 1]) & 0x3fu) << 6) |
                 (static_cast<unsigned char>(script[i + 2]) & 0x3fu);
            len = 3;
        } else if (c >= 0xc0 && i + 1 < script.size()) {
            cp = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(script[i + 1]) & 0x3fu);
            len = 2;
        }
        append_utf16le(utf16, cp);
        i += len;
    }
    std::string out(4 * ((utf16.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(utf16.data()), static_cast<int>(utf16.size()));
    out.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
    return out;
}

std::vector<std::string> helper_command(std::string_view powershell, std::string_view script) {
    return {std::string(powershell), "-NoProfile",  "-NonInteractive", "-ExecutionPolicy", "Bypass",
            "-WindowStyle",          "Hidden",      "-EncodedCommand", encoded_command(script)};
}

namespace {

#ifdef _WIN32
// One argument in the quoting CommandLineToArgvW reads back unchanged.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (auto it = arg.begin();; ++it) {
        std::size_t slashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++slashes;
        }
        if (it == arg.end()) {
            out.append(slashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            out.append(slashes * 2 + 1, L'\\');
        } else {
            out.append(slashes, L'\\');
        }
        out.push_back(*it);
    }
    out.push_back(L'"');
    return out;
}

void spawn_hidden(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::runtime_error("nothing to start");
    std::wstring line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) line.push_back(L' ');
        line += quote_argument(fs::path(argv[i]).wstring());
    }
    const std::wstring program = fs::path(argv[0]).wstring();
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si, &pi))
        throw std::runtime_error("the install helper could not be started");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

std::string powershell_path() {
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) throw std::runtime_error("the system folder is unknown");
    return (fs::path(std::wstring(dir, n)) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe").string();
}

long long own_pid() { return static_cast<long long>(GetCurrentProcessId()); }
#else
std::string powershell_path() { return "powershell.exe"; }
long long own_pid() { return static_cast<long long>(::getpid()); }
#endif

}  // namespace

void launch_installer(const fs::path& setup, std::string_view sha256, SpawnFn spawn) {
    // The file that runs is the file that was checked, as it is now.
    std::string now_hash;
    try {
        now_hash = sha256_file(setup);
    } catch (const std::exception&) {
        throw DownloadError(safety_message());
    }
    if (now_hash != sha256) {
        remove_quietly(setup);
        throw DownloadError(safety_message());
    }
    if (!spawn) {
#ifdef _WIN32
        spawn = &spawn_hidden;
#else
        throw std::runtime_error("The install helper runs on Windows only.");
#endif
    }
    const fs::path exe = platform::os::executable_path();
    if (exe.empty()) throw std::runtime_error("the program's own path is unknown");
    const std::string script =
        helper_script(setup.string(), exe.string(), own_pid(), all_users_install(exe.string(), &platform::os::env));
    spawn(helper_command(powershell_path(), script));
}

}  // namespace style::updates
