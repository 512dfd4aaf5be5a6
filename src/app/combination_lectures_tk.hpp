// The two teaching windows of the load combinations: how the code
// combinations are formed (one window at a time, opened from the Loads
// ribbon) and how the story-by-span live-load patterns are generated (one
// more window per request, opened from the pattern panel).
//
// Equations are typeset into photos the window owns.  The typesetting lock
// is only tried: while a page layout holds it, a formula shows
// "Equation: <tex>" and its image is swapped in from a timer once the lock
// is free, so opening a lecture never waits on a layout.  Every widget of a
// window carries a bind tag of its own first, so the wheel scrolls the
// lesson wherever the pointer is.
//
//     app::open_load_combinations_lecture(app);   // or brings the open one forward
//     app::open_live_load_pattern_lecture(app);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tk/bridge.hpp"

namespace app {

class QuorvaneApp;

inline constexpr std::string_view LOAD_COMBINATIONS_LECTURE_TITLE = "NSCP 2015 / ACI 318-25 \u2014 Load Combinations";
inline constexpr std::string_view LIVE_PATTERN_LECTURE_TITLE = "How Live Load Patterns Are Generated";

// The window; an open one is restored, raised and focused, not rebuilt.
platform::tk::Widget open_load_combinations_lecture(QuorvaneApp& app);
// A new window on every call.
platform::tk::Widget open_live_load_pattern_lecture(QuorvaneApp& app);

// Units the lesson scrolls for one wheel event (negative: up): a delta
// gives max(1, |delta| / 120) against its sign; without one, button 4 is
// one up and any other button one down.
int lecture_wheel_units(int delta, int button);

// The formulas of each lecture, in the order they appear (18 and 14).
const std::vector<std::string>& load_combinations_lecture_formulas();
const std::vector<std::string>& live_load_pattern_lecture_formulas();

namespace detail {
// The typesetter the lectures call (PNG bytes of a formula); a seam for
// tests.  Empty: the shared standalone typesetter.
std::function<std::string(std::string_view tex)>& lecture_typesetter();
}  // namespace detail

}  // namespace app
