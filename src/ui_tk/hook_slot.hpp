#pragma once
// A function the tests may hand to the display workers (to record the
// thread that draws, or to hold a worker): set on one thread, read on
// another, so both go under one lock.
#include <functional>
#include <mutex>
#include <utility>

namespace ui_tk {

class HookSlot {
public:
    void set(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    std::function<void()> get() const {
        std::lock_guard lock(mutex_);
        return hook_;
    }

private:
    mutable std::mutex mutex_;
    std::function<void()> hook_;
};

}  // namespace ui_tk
