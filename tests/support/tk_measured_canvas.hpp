// A recording canvas that measures text as the Tk canvas does on this
// system, for tests of where labels go: each text's box is the advance of
// its text in the font fontconfig picks for its family, weight and slant,
// at size × 96/72 px (the canvas's default font is Segoe UI 9), ascender to
// descender high, placed by the item's anchor ("n", "sw", …; centred when
// it has none).  Other items' boxes are their coordinates' bounds.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "platform/gfx/truetype.hpp"
#include "support/recording_canvas.hpp"

namespace test_support {

// The font file fontconfig gives for a family, weight and slant.
inline std::string font_file(const draw::Font& f) {
    return platform::gfx::TrueTypeFont::matching_file(f.family + ":weight=" + (f.bold ? "bold" : "regular") +
                                                      (f.italic ? ":slant=italic" : ""));
}

// Text boxes as the Tk canvas gives them: the advance of the text in the
// matched font at size × 96/72 px (the canvas's default font is Segoe UI
// 9), ascender to descender high, placed by the item's anchor.
struct TkMeasuredCanvas : test_support::RecordingCanvas {
    std::map<std::tuple<std::string, int, bool, bool>, std::shared_ptr<const platform::gfx::TrueTypeFont>> fonts;

    const platform::gfx::TrueTypeFont& font(const draw::Font& f) {
        auto& slot = fonts[{f.family, f.size, f.bold, f.italic}];
        if (!slot) slot = platform::gfx::TrueTypeFont::load(font_file(f), f.size * 96.0 / 72.0);
        return *slot;
    }
    draw::Box text_box(const RecordedItem& it) {
        const auto& f = font(it.options.font.value_or(draw::Font{}));
        const double w = f.advance(it.options.text), h = f.ascent() + f.descent();
        const std::string a = it.options.anchor && *it.options.anchor != "center" ? *it.options.anchor : "";
        const double x = it.coords[0], y = it.coords[1];
        const double x0 = a.find('w') != std::string::npos ? x : a.find('e') != std::string::npos ? x - w : x - w / 2;
        const double y0 = a.find('n') != std::string::npos ? y : a.find('s') != std::string::npos ? y - h : y - h / 2;
        return {x0, y0, x0 + w, y0 + h};
    }
    draw::Box box(const RecordedItem& it) {
        if (it.kind == draw::ItemKind::Text) return text_box(it);
        draw::Box b{it.coords[0], it.coords[1], it.coords[0], it.coords[1]};
        for (std::size_t k = 0; k + 1 < it.coords.size(); k += 2)
            b = {std::min(b[0], it.coords[k]), std::min(b[1], it.coords[k + 1]), std::max(b[2], it.coords[k]),
                 std::max(b[3], it.coords[k + 1])};
        return b;
    }
    std::optional<draw::Box> bbox(const std::string& tag_or_id) override {
        std::optional<draw::Box> out;
        for (const auto& it : items) {
            if (!(tag_or_id == "all" || std::to_string(it.id) == tag_or_id || it.has_tag(tag_or_id))) continue;
            const draw::Box b = box(it);
            out = out ? draw::Box{std::min((*out)[0], b[0]), std::min((*out)[1], b[1]), std::max((*out)[2], b[2]),
                                  std::max((*out)[3], b[3])}
                      : b;
        }
        return out;
    }
};

}  // namespace test_support
