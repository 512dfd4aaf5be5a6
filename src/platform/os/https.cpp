#include "platform/os/https.hpp"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "app_version.hpp"
#include "core/text.hpp"

namespace platform::os::https {

namespace {

bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && core::text::lower(a) == core::text::lower(b);
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

// The process's workers.  Built on first use, after libcurl's global set-up,
// so that it is torn down before the TLS library's own exit handlers run:
// every transfer still running is aborted and its worker joined first.
class Workers {
public:
    Workers() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~Workers() {
        stopping.store(true);
        std::vector<Entry> all;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            all.swap(entries_);
        }
        for (Entry& e : all)
            if (e.thread.joinable()) e.thread.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void start(std::string name, std::function<void()> body) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread t([name = std::move(name), body = std::move(body), done] {
#ifndef _WIN32
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
            try {
                body();
            } catch (...) {
                // A worker reports through its own record; nothing escapes.
            }
            done->store(true);
        });
        std::vector<Entry> finished;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end();) {
                if (it->done->load()) {
                    finished.push_back(std::move(*it));
                    it = entries_.erase(it);
                } else {
                    ++it;
                }
            }
            entries_.push_back(Entry{std::move(t), std::move(done)});
        }
        for (Entry& e : finished) e.thread.join();
    }

    std::atomic<bool> stopping{false};

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

Workers& workers() {
    static Workers w;
    return w;
}

std::mutex& test_mutex() {
    static std::mutex m;
    return m;
}
std::optional<TestTransport>& test_transport() {
    static std::optional<TestTransport> t;
    return t;
}

enum class Abort { NONE, TOO_LARGE, CANCELLED, REFUSED };


struct Transfer {
    CURL* curl = nullptr;
    const Limits* limits = nullptr;
    const Stream* stream = nullptr;  // streamed, else `body`
    std::string* body = nullptr;
    Head head;
    bool head_given = false;
    std::vector<std::pair<std::string, std::string>> block;  // headers of the reply being read
    std::uint64_t received = 0;
    Abort abort = Abort::NONE;
    std::exception_ptr error;  // thrown by a caller's handler: rethrown after the transfer

    bool cancelled() const {
        if (workers().stopping.load()) return true;
        return stream != nullptr && stream->cancelled && stream->cancelled();
    }
    // The final reply's head, once: at its first body byte or at the end.
    bool give_head() {
        if (head_given) return true;
        head_given = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        head.status = status;
        head.headers = block;
        if (stream != nullptr && stream->on_head && !stream->on_head(head)) {
            abort = Abort::REFUSED;
            return false;
        }
        return true;
    }
};

void read_header(Transfer* t, std::string_view line) {
    if (line.rfind("HTTP/", 0) == 0) {
        t->block.clear();  // a new reply (a redirect or an interim reply before it)
    } else {
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            t->block.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    try {
        read_header(t, std::string_view(data, n));
    } catch (...) {
        t->error = std::current_exception();
        return 0;
    }
    return n;
}


std::size_t write_piece(Transfer* t, char* data, std::size_t n) {
    if (!t->give_head()) return 0;
    if (t->cancelled()) {
        t->abort = Abort::CANCELLED;
        return 0;
    }
    if (n == 0) return 0;
    if (t->received + n > t->limits->max_body) {
        t->abort = Abort::TOO_LARGE;
        return 0;
    }
    t->received += n;
    if (t->stream != nullptr) {
        if (t->stream->on_piece) t->stream->on_piece(std::string_view(data, n));
    } else {
        t->body->append(data, n);
    }
    return n;
}

// No exception may cross libcurl's C frames: a handler's failure ends the
// transfer and is rethrown once libcurl has returned.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    try {
        return write_piece(t, data, size * count);
    } catch (...) {
        t->error = std::current_exception();
        return 0;
    }
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    try {
        if (t->cancelled()) {
            t->abort = Abort::CANCELLED;
            return 1;
        }
    } catch (...) {
        t->error = std::current_exception();
        return 1;
    }
    return 0;
}

void perform(std::string_view url, Transfer& t) {
    Workers& w = workers();  // libcurl's global set-up, once
    if (w.stopping.load()) throw TransferError(TransferError::Kind::CANCELLED, "the program is closing");
    if (url.size() < 8 || !iequal(url.substr(0, 8), "https://"))
        throw TransferError(TransferError::Kind::NETWORK, "only https addresses are fetched");

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw TransferError(TransferError::Kind::NETWORK, "the network client could not start");
    CURL* c = curl.get();
    t.curl = c;
    const std::string address(url);
    char error[CURL_ERROR_SIZE] = {0};
    const std::string agent = std::string(app_version::APP_ID) + "/" + std::string(app_version::VERSION);
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, t.limits->follow_redirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, t.limits->connect_timeout_s);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, t.limits->stall_timeout_s);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, t.limits->total_timeout_s);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    std::string ca_file;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to(nullptr, &curl_slist_free_all);
    {
        std::lock_guard<std::mutex> lock(test_mutex());
        if (const auto& test = test_transport()) {
            ca_file = test->ca_file.string();
            for (const std::string& entry : test->connect_to) {
                curl_slist* next = curl_slist_append(connect_to.get(), entry.c_str());
                if (next == nullptr) throw TransferError(TransferError::Kind::NETWORK, "out of memory");
                (void)connect_to.release();
                connect_to.reset(next);
            }
        }
    }
    if (!ca_file.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }
    if (connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());

    const CURLcode rc = curl_easy_perform(c);
    if (t.error) std::rethrow_exception(t.error);
    switch (t.abort) {
        case Abort::TOO_LARGE:
            throw TransferError(TransferError::Kind::TOO_LARGE, "the reply is larger than allowed");
        case Abort::CANCELLED:
            throw TransferError(TransferError::Kind::CANCELLED, "the transfer was cancelled");
        case Abort::REFUSED:
            throw TransferError(TransferError::Kind::REFUSED, "the reply was refused");
        case Abort::NONE:
            break;
    }
    if (rc != CURLE_OK) {
        std::string what = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc));
        throw TransferError(TransferError::Kind::NETWORK, what);
    }
    if (!t.give_head()) throw TransferError(TransferError::Kind::REFUSED, "the reply was refused");
}

}  // namespace

std::optional<std::string> Head::header(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [k, v] : headers)
        if (iequal(k, name)) found = v;
    return found;
}

Reply get(std::string_view url, const Limits& limits) {
    Reply reply;
    Transfer t;
    t.limits = &limits;
    t.body = &reply.body;
    perform(url, t);
    static_cast<Head&>(reply) = t.head;
    return reply;
}

void get_streamed(std::string_view url, const Limits& limits, const Stream& stream) {
    Transfer t;
    t.limits = &limits;
    t.stream = &stream;
    perform(url, t);
}

void start_worker(std::string name, std::function<void()> body) { workers().start(std::move(name), std::move(body)); }

void set_test_transport(std::optional<TestTransport> transport) {
    std::lock_guard<std::mutex> lock(test_mutex());
    test_transport() = std::move(transport);
}

}  // namespace platform::os::https
