#include "core/parallel.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>

namespace core::parallel::detail {

namespace {

// The shared worker threads.  One batch at a time: a worker joins the
// batch on offer (under the lock), takes runs from it until none is left
// and leaves it; the batch's owner withdraws it once no worker is inside,
// so no worker touches a batch after its split has returned.
class Pool {
public:
    // Offers `batch` to the workers; false when they serve another batch
    // or the caller is one of them.
    bool offer(Batch* batch) {
        if (t_worker) return false;
        std::lock_guard lock(mu_);
        if (current_ != nullptr) return false;
        start_locked();
        if (threads_ == 0) return false;
        current_ = batch;
        ++generation_;
        wake_.notify_all();
        return true;
    }

    // Waits until no worker is inside the batch on offer, then withdraws it.
    void withdraw() {
        std::unique_lock lock(mu_);
        left_.wait(lock, [this] { return inside_ == 0; });
        current_ = nullptr;
    }

private:
    void start_locked() {
        if (started_) return;
        started_ = true;
        const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
        const unsigned wanted = std::min(hardware, MAX_WORKERS) - 1;
        for (unsigned k = 0; k < wanted; ++k) {
            try {
                std::thread([this] { serve(); }).detach();
                ++threads_;
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the callers make the rest
            }
        }
    }

    void serve() {
        t_worker = true;
        std::uint64_t seen = 0;
        std::unique_lock lock(mu_);
        for (;;) {
            wake_.wait(lock, [&] { return current_ != nullptr && generation_ != seen; });
            seen = generation_;
            Batch* batch = current_;
            ++inside_;
            lock.unlock();
            batch->help();
            lock.lock();
            if (--inside_ == 0) left_.notify_all();
        }
    }

    static thread_local bool t_worker;

    std::mutex mu_;
    std::condition_variable wake_;
    std::condition_variable left_;
    Batch* current_ = nullptr;
    std::uint64_t generation_ = 0;
    std::size_t inside_ = 0;
    unsigned threads_ = 0;
    bool started_ = false;
};

thread_local bool Pool::t_worker = false;

// Made once and never destroyed: its threads wait on it until the process
// ends.
Pool& pool() {
    static Pool* const shared = new Pool;
    return *shared;
}

}  // namespace

Batch::Batch(Call call, const void* run, std::size_t first, std::size_t last)
    : call_(call), run_(run), next_(first), last_(last) {
    if (first >= last) return;
    pooled_ = pool().offer(this);
    if (pooled_) return;
    own_.reserve(last - first);
    try {
        for (std::size_t k = first; k < last; ++k) own_.emplace_back([this] { help(); });
    } catch (const std::system_error&) {
        // No more threads to be had: finish() makes the remaining runs.
    }
}

void Batch::help() noexcept {
    for (std::size_t w = next_.fetch_add(1); w < last_; w = next_.fetch_add(1)) (void)make(w);
}

bool Batch::make(std::size_t w) noexcept {
    try {
        call_(run_, w);
        return true;
    } catch (...) {
        keep(w, std::current_exception());
        return false;
    }
}

void Batch::keep(std::size_t w, std::exception_ptr error) noexcept {
    std::lock_guard lock(error_mutex_);
    if (!error_ || w < error_run_) {
        error_ = std::move(error);
        error_run_ = w;
    }
}

void Batch::wait() noexcept {
    if (waited_) return;
    waited_ = true;
    help();
    if (pooled_) pool().withdraw();
    for (std::thread& t : own_) t.join();
}

void Batch::finish() {
    wait();
    std::exception_ptr error;
    {
        std::lock_guard lock(error_mutex_);
        error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace core::parallel::detail

namespace core::parallel {

namespace {

// The thread of release_later and what waits for it, started on first use.
class Releaser {
public:
    ~Releaser() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void add(std::shared_ptr<const void>& held) {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        queue_.push_back(std::move(held));
        ++handed_;
        lock.unlock();
        wake_.notify_one();
    }

    void wait_for_pending() {
        std::unique_lock lock(mutex_);
        const std::uint64_t upto = handed_;
        done_.wait(lock, [&] { return freed_ >= upto; });
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing is left
            std::shared_ptr<const void> held = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            held.reset();
            lock.lock();
            ++freed_;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<const void>> queue_;
    std::uint64_t handed_ = 0;
    std::uint64_t freed_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

Releaser& releaser() {
    static Releaser r;
    return r;
}

}  // namespace

void release_later(std::shared_ptr<const void> held) noexcept {
    if (!held) return;
    try {
        releaser().add(held);
    } catch (...) {
        // No thread or no room: `held`, still here, goes now.
    }
}

void release_pending() { releaser().wait_for_pending(); }

}  // namespace core::parallel
