// A step whose failure its caller has decided to ignore (a refresh, a
// decoration, an optional hook): any exception it throws is dropped.
//
//     core::guarded([&] { hooks.view.redraw(app); });
#pragma once

namespace core {

template <class F>
void guarded(F&& fn) noexcept {
    try {
        fn();
    } catch (...) {
    }
}

}  // namespace core
