// Cooperative cancellation of long work, and word of what the work is doing.
//
// The thread that starts the work makes a Token and keeps a copy; the
// work's own thread installs it with a Scope, and the long loops of the
// solver, the deflection methods and the worked-solution builder call
// `check()` at their heads (per candidate, per unit load, per member):
//
//     core::cancel::Token token;                    // kept by the UI thread
//     // on the worker:
//     core::cancel::Scope scope(token);
//     core::cancel::stage("Solving the stiffness equations");
//     for (std::size_t k = 0; k < n; ++k) {
//         core::cancel::check();                    // throws core::Cancelled once cancelled
//         ...
//     }
//     // on the UI thread, any time:
//     token.cancel();
//
// A check on a thread with no token installed does nothing and costs one
// thread-local read, so the same code runs to its end wherever nobody asked
// otherwise (tests, exports, benchmarks).  core::parallel::split carries
// the calling thread's token to the runs it hands to other threads.
//
// Checks belong at the heads of loops whose bodies are short (well under a
// tenth of a second on the largest model a person draws), so the work ends
// within a fraction of a second of `cancel()`; bench/cancel_bench.cpp
// measures the longest gap between checks of each analysis method.
//
// A Token and its copies share one state: cancelling one cancels all.
// `cancel`, `cancelled`, `stage_text` and `checks` may be called from any
// thread; `also_when` only before the work starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/errors.hpp"

namespace core::cancel {

namespace detail {
struct State;
}

class Token {
public:
    Token();

    // Asks the work to stop at its next check.  Any thread, any number of
    // times; there is no way back.
    void cancel() const noexcept;
    // Whether cancel() was called (the `also_when` condition is not asked).
    bool cancelled() const noexcept;

    // The work counts as cancelled too once `also()` answers true.  It is
    // called at every check, on the thread making the check, so it must be
    // cheap and thread-safe (an atomic read).  Set it before the work
    // starts; setting it again replaces it.
    void also_when(std::function<bool()> also);

    // The stage the work named last through stage(): a string with static
    // storage, or null before the first stage.
    const char* stage_text() const noexcept;
    // The number of checks made so far.
    std::uint64_t checks() const noexcept;

    const std::shared_ptr<detail::State>& state() const noexcept { return state_; }

private:
    std::shared_ptr<detail::State> state_;
};

// Installs `token` for the calling thread until the scope ends, when the
// token that was installed before comes back.  Scopes nest.
class Scope {
public:
    explicit Scope(const Token& token) noexcept;
    // Installs a state taken from current_state() (core::parallel's runs),
    // or none for a null state.
    explicit Scope(detail::State* state) noexcept;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    detail::State* previous_;
};

// Throws core::Cancelled when the token installed on this thread has been
// cancelled (or its `also_when` condition holds); nothing without a token.
void check();

// Whether the token installed on this thread has been cancelled (with its
// `also_when` condition); false without a token.  For loops that must end
// without an exception (they stop and let the next check() throw).
bool requested() noexcept;

// The stage the work on this thread has reached: `text` must have static
// storage (a string literal).  Nothing without a token.
void stage(const char* text) noexcept;

// The state installed on this thread (null when none): what
// core::parallel hands to its runs.  It stays valid while the Scope that
// installed it lives.
detail::State* current_state() noexcept;

}  // namespace core::cancel
