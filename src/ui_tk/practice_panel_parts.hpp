// What the practice panel's files share (practice_panel_tk.cpp: building
// the tab; practice_panel_card_tk.cpp: the question card and its pictures;
// practice_panel_answers_tk.cpp: the list, the score and answering): the
// records its workers hand over, and small helpers.  Private to them.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "platform/tk/bridge.hpp"
#include "solution/practice.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/hook_slot.hpp"
#include "ui_tk/practice_panel_tk.hpp"

namespace ui_tk {

// The questions made on a worker, handed over under the mutex.
struct PracticePanel::Prepared {
    std::mutex mutex;
    bool done = false;
    std::exception_ptr error;
    std::vector<solution::practice::Question> questions;
    std::map<std::string, std::string> states;  // every question "new"
    std::map<std::string, int> attempts;        // and none tried
    std::map<std::string, std::shared_ptr<const core::Value>> scenes;  // a choice's pictures, by question
};

// The pictures a drawing worker made, handed over under the mutex; none
// when the drawing failed.
struct PracticePanel::Drawn {
    std::mutex mutex;
    bool done = false;
    std::optional<Pictures> pictures;
};

namespace practice_panel {
// Told when a hint's equation is typeset on its worker.
HookSlot& hint_draw_observer();
}  // namespace practice_panel

namespace practice_panel_parts {

namespace tk = platform::tk;
using platform::tk::Obj;
using platform::tk::Widget;

inline Obj font(int size, bool bold = false) { return style::controls::tk_font("Segoe UI", size, bold); }

inline void destroy_children(tk::Interp& tk, const Widget& w) {
    for (const std::string& c : tk.call({"winfo", "children", w}).as_strings()) tk.call({"destroy", c});
}

inline constexpr const char* PREPARING = "Preparing questions\u2026";
inline constexpr const char* DRAWING = "Drawing the figure\u2026";
// A choice's picture: drawn 600 x 190 at this scale.
inline constexpr double CHOICE_SCALE = 0.85;
// How often a wait for a drawn picture looks again, ms.
inline constexpr int DRAWN_POLL_MS = 15;

// The pictures of each choice that has them, shared with the workers
// that draw them (the questions themselves may be shuffled meanwhile).
inline std::map<std::string, std::shared_ptr<const core::Value>> choice_scenes(
    const std::vector<solution::practice::Question>& questions) {
    std::map<std::string, std::shared_ptr<const core::Value>> out;
    for (const solution::practice::Question& q : questions) {
        const core::Value* found = q.meta.is_map() ? q.meta.find("choice_scenes") : nullptr;
        if (found && found->is_list()) out.emplace(q.key, std::make_shared<const core::Value>(*found));
    }
    return out;
}

// Every question new and untried.
inline std::pair<std::map<std::string, std::string>, std::map<std::string, int>> fresh(
    const std::vector<solution::practice::Question>& questions) {
    std::pair<std::map<std::string, std::string>, std::map<std::string, int>> out;
    for (const solution::practice::Question& q : questions) {
        out.first.emplace_hint(out.first.end(), q.key, "new");
        out.second.emplace_hint(out.second.end(), q.key, 0);
    }
    return out;
}

// Radio buttons of a card start with no option chosen: their variable
// holds "", which must not read as the "tristate" value (Tk's default).
inline constexpr const char* NO_TRISTATE = "\x01";

}  // namespace practice_panel_parts

}  // namespace ui_tk
