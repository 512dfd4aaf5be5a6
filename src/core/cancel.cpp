#include "core/cancel.hpp"

namespace core::cancel {

namespace detail {

struct State {
    std::atomic<bool> cancelled{false};
    std::function<bool()> also;  // written before the work starts, then only read
    std::atomic<const char*> stage{nullptr};
    std::atomic<std::uint64_t> checks{0};

    bool stop() const { return cancelled.load(std::memory_order_acquire) || (also && also()); }
};

}  // namespace detail

namespace {

thread_local detail::State* t_state = nullptr;

}  // namespace

Token::Token() : state_(std::make_shared<detail::State>()) {}

void Token::cancel() const noexcept { state_->cancelled.store(true, std::memory_order_release); }

bool Token::cancelled() const noexcept { return state_->cancelled.load(std::memory_order_acquire); }

void Token::also_when(std::function<bool()> also) { state_->also = std::move(also); }

const char* Token::stage_text() const noexcept { return state_->stage.load(std::memory_order_acquire); }

std::uint64_t Token::checks() const noexcept { return state_->checks.load(std::memory_order_relaxed); }

Scope::Scope(const Token& token) noexcept : previous_(t_state) { t_state = token.state().get(); }

Scope::Scope(detail::State* state) noexcept : previous_(t_state) { t_state = state; }

Scope::~Scope() { t_state = previous_; }

void check() {
    detail::State* s = t_state;
    if (s == nullptr) return;
    s->checks.fetch_add(1, std::memory_order_relaxed);
    if (s->stop()) throw Cancelled("The work was cancelled.");
}

bool requested() noexcept {
    const detail::State* s = t_state;
    if (s == nullptr) return false;
    try {
        return s->stop();
    } catch (...) {
        return true;  // a condition that cannot be asked stops the work
    }
}

void stage(const char* text) noexcept {
    detail::State* s = t_state;
    if (s == nullptr) return;
    s->stage.store(text, std::memory_order_release);
}

detail::State* current_state() noexcept { return t_state; }

}  // namespace core::cancel
