#include "style/chrome_theme_tk.hpp"

#include <string>
#include <utility>
#include <vector>

#include "platform/tk/fonts.hpp"

namespace style::theme {

namespace tk = platform::tk;

namespace {

// A value word of the theme tables as a Tcl object: a single word stays a
// string, several words ("6 3", "{Segoe UI} 9 bold") become a list.  A
// font's family goes through the platform's alias table.
tk::Obj value_obj(std::string_view option, std::string_view word) {
    std::vector<tk::Obj> items = tk::Obj(word).as_list();
    if (option == "font" && !items.empty()) items.front() = tk::Obj(tk::font_family(items.front().str()));
    if (items.size() == 1) return items.front();
    return tk::Obj(items);
}

std::string dashed(std::string_view option) { return "-" + std::string(option); }

// What `ttk::style configure` and `ttk::style map` hold for one style on
// the current theme, to be given back after a theme switch.
struct StyleSnapshot {
    std::string style;
    std::vector<tk::Obj> settings;  // -option value ...
    std::vector<tk::Obj> maps;      // -option {state value ...} ...
};

StyleSnapshot take_snapshot(tk::Interp& tk, std::string_view style) {
    const tk::Obj name(style);
    return {std::string(style), tk.call({"ttk::style", "configure", name}).as_list(),
            tk.call({"ttk::style", "map", name}).as_list()};
}

void restore(tk::Interp& tk, const StyleSnapshot& snap) {
    for (const auto& [verb, words] : {std::pair{"configure", &snap.settings}, std::pair{"map", &snap.maps}}) {
        if (words->empty()) continue;
        std::vector<tk::Obj> call{"ttk::style", verb, tk::Obj(snap.style)};
        call.insert(call.end(), words->begin(), words->end());
        tk.call(call);
    }
}

}  // namespace

void apply_control_standard(tk::Interp& tk) {
    for (const StyleSpec& spec : control_standard()) {
        const tk::Obj name(spec.style);
        if (!spec.options.empty()) {
            std::vector<tk::Obj> call{"ttk::style", "configure", name};
            for (const StyleOption& o : spec.options) {
                call.emplace_back(dashed(o.name));
                call.push_back(value_obj(o.name, o.value));
            }
            tk.call(call);
        }
        if (!spec.maps.empty()) {
            std::vector<tk::Obj> call{"ttk::style", "map", name};
            for (const StyleMap& m : spec.maps) {
                std::vector<tk::Obj> pairs;
                for (const StateValue& p : m.pairs) {
                    pairs.emplace_back(p.state);
                    pairs.push_back(value_obj(m.option, p.value));
                }
                call.emplace_back(dashed(m.option));
                call.emplace_back(pairs);
            }
            tk.call(call);
        }
    }
}

ChromePalette apply_theme(tk::Interp& tk, std::span<const std::string_view> carried) {
    // 1. The pointing hand for every widget made from now on.
    try {
        for (std::string_view pattern : CURSOR_PATTERNS)
            tk.call({"option", "add", tk::Obj(pattern), tk::Obj(DEFAULT_CURSOR)});
    } catch (const tk::TclError&) {
    }
    // 2-3. The theme; styles made before it are read now and given back after.
    std::vector<StyleSnapshot> kept;
    kept.reserve(carried.size());
    for (std::string_view style : carried) kept.push_back(take_snapshot(tk, style));
    try {
        tk.call({"ttk::style", "theme", "use", tk::Obj(THEME_NAME)});
    } catch (const tk::TclError&) {
    }
    for (const StyleSnapshot& snap : kept) restore(tk, snap);
    // 4-5. Base fonts.
    tk.call({"ttk::style", "configure", ".", "-font", value_obj("font", ROOT_FONT)});
    tk.call({"ttk::style", "configure", "TLabelframe.Label", "-font", value_obj("font", LABELFRAME_FONT)});
    // 6. The control standard.
    apply_control_standard(tk);
    // 7.
    return chrome_palette();
}

}  // namespace style::theme
