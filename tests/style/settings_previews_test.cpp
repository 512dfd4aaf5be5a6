#include "style/settings_previews.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "utils/preferences.hpp"

namespace ss = style::settings;
using Kind = ss::PreviewItem::Kind;

namespace {

// The colour reader of a form whose fields hold `typed` (section.key ->
// text) and the defaults elsewhere.
ss::ColourFn form(std::map<std::string, std::string> typed = {}) {
    return [typed](std::string_view s, std::string_view k) {
        const std::string name = std::string(s) + "." + std::string(k);
        const auto it = typed.find(name);
        return ss::form_colour(it == typed.end() ? std::string() : it->second, s, k);
    };
}

std::vector<ss::PreviewItem> of_kind(const ss::Preview& p, Kind kind) {
    std::vector<ss::PreviewItem> out;
    for (const auto& it : p.items)
        if (it.kind == kind) out.push_back(it);
    return out;
}

TEST(SettingsColours, TintAndShade) {
    struct Case {
        const char* in;
        const char* tint;
        const char* dark;
    };
    for (const Case& c : {Case{"#16a34a", "#bde5cc", "#117f39"}, Case{"#dc2626", "#f5c2c2", "#ab1d1d"},
                          Case{"#7c3aed", "#dac7f9", "#602db8"}, Case{"#000000", "#b7b7b7", "#000000"},
                          Case{"#ffffff", "#ffffff", "#c6c6c6"}, Case{"#FF0000", "#ffb7b7", "#c60000"}}) {
        EXPECT_EQ(ss::fill_of(c.in), c.tint) << c.in;
        EXPECT_EQ(ss::darker(c.in), c.dark) << c.in;
    }
}

TEST(SettingsColours, FormColourFallsBackToTheDefault) {
    EXPECT_EQ(ss::form_colour("  #ABCdef ", "canvas", "member"), "#ABCdef");  // case kept, blanks dropped
    for (const char* bad : {"", "#12", "#12345", "abcdef1", "#1234567", "#abcdeg", "red"}) {
        EXPECT_EQ(ss::form_colour(bad, "canvas", "member"), "#eab308") << bad;
    }
    EXPECT_EQ(ss::form_colour("x", "diagrams", "member"), "#0f172a");
}

TEST(SettingsForm, NumbersAndTexts) {
    EXPECT_EQ(ss::form_text(core::Value(1.0)), "1");
    EXPECT_EQ(ss::form_text(core::Value(0.25)), "0.25");
    EXPECT_EQ(ss::form_text(core::Value(12.3456789)), "12.3457");
    EXPECT_EQ(ss::form_text(core::Value(0.00001)), "1e-05");
    EXPECT_EQ(ss::form_text(core::Value(true)), "1");
    EXPECT_EQ(ss::form_text(core::Value(false)), "0");
    EXPECT_EQ(ss::form_text(core::Value("  Quorvane ")), "  Quorvane ");
    EXPECT_EQ(ss::collapsed("  My \t  beam\n "), "My beam");
    EXPECT_EQ(ss::collapsed(" \t "), "");
    EXPECT_EQ(ss::trimmed("  a  b "), "a  b");
    EXPECT_EQ(ss::tab_of_section("canvas"), "appearance");
    EXPECT_EQ(ss::tab_of_section("diagrams"), "appearance");
    EXPECT_EQ(ss::tab_of_section("drafting"), "drafting");
}

// What the unsaved-changes notice compares: the normalised form.
TEST(SettingsForm, UnsavedChangesOnTheNormalisedForm) {
    namespace prefs = utils::preferences;
    const core::Value saved = prefs::defaults();
    auto edited = [&](const char* section, const char* key, core::Value v) {
        core::Value form = saved;
        form[section][key] = std::move(v);
        return form;
    };
    EXPECT_FALSE(ss::has_unsaved_changes(saved, saved, "", ""));
    EXPECT_FALSE(ss::has_unsaved_changes(edited("canvas", "member", "#EAB308"), saved, "", ""));
    EXPECT_FALSE(ss::has_unsaved_changes(edited("canvas", "member", "#12"), saved, "", ""));  // counts as the default
    EXPECT_FALSE(ss::has_unsaved_changes(edited("drafting", "grid_spacing", "1.0"), saved, "", ""));
    EXPECT_TRUE(ss::has_unsaved_changes(edited("drafting", "grid_spacing", "0.5"), saved, "", ""));
    EXPECT_TRUE(ss::has_unsaved_changes(edited("canvas", "member", "#123456"), saved, "", ""));
    EXPECT_FALSE(ss::has_unsaved_changes(edited("export", "footer_left", " Quorvane  "), saved, "", ""));
    // The title is only trimmed: inner runs of blanks are a change.
    EXPECT_FALSE(ss::has_unsaved_changes(saved, saved, "  My beam ", "My beam"));
    EXPECT_TRUE(ss::has_unsaved_changes(saved, saved, "My  beam", "My beam"));
    EXPECT_TRUE(ss::has_unsaved_changes(saved, saved, "", "My beam"));
}

TEST(DiagramPreview, DefaultColoursAndLayout) {
    const ss::Preview p = ss::diagram_preview(600, form());
    ASSERT_EQ(p.items.size(), 58u);
    EXPECT_TRUE(p.background.empty());
    // Moment strip: 24 fills, curve, baseline, letter.
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(p.items[i].kind, Kind::Polygon);
        EXPECT_EQ(p.items[i].fill, i < 18 ? "#bde5cc" : "#f5c2c2") << i;
        EXPECT_EQ(p.items[i].outline, "");
    }
    EXPECT_EQ(p.items[24].fill, "#117f39");
    EXPECT_EQ(p.items[24].coords.size(), 50u);
    EXPECT_EQ(p.items[25].fill, "#0f172a");
    EXPECT_EQ(p.items[25].coords, (std::vector<double>{40, 52, 560, 52}));
    EXPECT_EQ(p.items[26].text, "M");
    EXPECT_EQ(p.items[26].coords, (std::vector<double>{6, 22}));
    // Moment peak 1.0 at t = 0.375 (sample 9): 22 px above the baseline.
    EXPECT_DOUBLE_EQ(p.items[24].coords[2 * 9 + 1], 30.0);
    EXPECT_DOUBLE_EQ(p.items[24].coords[2 * 9], 235.0);  // 40 + 520 * 0.375
    // Shear: intervals 1-9 positive, 10-18 negative (the step included), 19-24 positive.
    for (int i = 0; i < 24; ++i) {
        const bool positive = i < 9 || i >= 18;
        EXPECT_EQ(p.items[27 + i].fill, positive ? "#bde5cc" : "#f5c2c2") << "shear interval " << i + 1;
    }
    // Span 560 - 40 = 520: quarter points at 170, 300, 430.
    EXPECT_EQ(p.items[54].coords, (std::vector<double>{40, 150, 170, 158, 300, 160, 430, 152, 560, 140}));
    EXPECT_TRUE(p.items[54].smooth);
    EXPECT_EQ(p.items[54].fill, "#7c3aed");
    EXPECT_EQ(p.items[55].text, "\u03b4");
    EXPECT_EQ(p.items[55].coords, (std::vector<double>{6, 146}));
    EXPECT_EQ(p.items[56].coords, (std::vector<double>{248, 6, 248, 22}));  // 40 + 0.4 * 520
    EXPECT_TRUE(p.items[56].arrow_last);
    EXPECT_EQ(p.items[56].fill, "#b91c1c");
    EXPECT_EQ(p.items[57].coords, (std::vector<double>{40, 100, 40, 84}));
    EXPECT_EQ(p.items[57].fill, "#1d4ed8");
}

TEST(DiagramPreview, NarrowCanvasAndTypedColours) {
    for (int width : {1, 120, 300}) {
        const ss::Preview p = ss::diagram_preview(width, form());
        EXPECT_EQ(p.items.size(), 58u);
        EXPECT_EQ(p.items[25].coords, (std::vector<double>{40, 52, 260, 52})) << width;
    }
    // A half-typed colour draws the default; a complete one its tint and shade.
    EXPECT_EQ(ss::diagram_preview(600, form({{"diagrams.moment_pos", "#12"}})).items[0].fill, "#bde5cc");
    const ss::Preview red = ss::diagram_preview(600, form({{"diagrams.moment_pos", "#FF0000"}}));
    EXPECT_EQ(red.items[0].fill, "#ffb7b7");
    EXPECT_EQ(red.items[24].fill, "#c60000");
    EXPECT_EQ(red.items[27].fill, "#bde5cc");  // the shear strip keeps its own colour
}

TEST(CanvasPreview, LayoutAtThreeWidths) {
    struct Case {
        int width;
        double x1, mid, cx;
        std::size_t verticals;
    };
    for (const Case& c : {Case{1, 240, 145, 270, 15}, Case{300, 240, 145, 270, 15}, Case{400, 340, 195, 370, 20},
                          Case{440, 380, 215, 410, 22}, Case{600, 380, 215, 410, 30}}) {
        const ss::Preview p = ss::canvas_preview(c.width, form(), false);
        EXPECT_EQ(p.background, "#0f1115");
        std::size_t verticals = 0, horizontals = 0;
        for (const auto& it : p.items) {
            if (it.kind != Kind::Line || it.fill != "#1a1f29") continue;
            if (it.coords[0] == it.coords[2]) {
                ++verticals;
            } else {
                ++horizontals;
                EXPECT_EQ(it.coords[2], std::max(c.width, 300));
            }
        }
        EXPECT_EQ(verticals, c.verticals) << c.width;
        EXPECT_EQ(horizontals, 8u);
        const auto& beam = p.items[verticals + 8 + 1];
        EXPECT_EQ(beam.coords, (std::vector<double>{50, 50, c.x1, 50})) << c.width;
        EXPECT_EQ(beam.fill, "#2563eb");
        const auto texts = of_kind(p, Kind::Text);
        ASSERT_EQ(texts.size(), 5u);
        EXPECT_EQ(texts[4].text, "6.000 m");
        EXPECT_EQ(texts[4].coords, (std::vector<double>{c.mid, 127}));
        const auto& h = p.items[p.items.size() - 2];
        const auto& v = p.items.back();
        EXPECT_EQ(h.coords, (std::vector<double>{c.cx - 18, 80, c.cx + 18, 80}));
        EXPECT_EQ(v.coords, (std::vector<double>{c.cx, 62, c.cx, 98}));
        EXPECT_FALSE(h.dashed);
    }
}

TEST(CanvasPreview, ColoursGoToTheirOwnItems) {
    const ss::Preview p = ss::canvas_preview(600, form({{"canvas.label", "#ABCDEF"}, {"canvas.node", " #010203 "}}),
                                             true);
    const auto rects = of_kind(p, Kind::Rectangle);
    ASSERT_EQ(rects.size(), 4u);
    for (const auto& r : rects) {
        EXPECT_EQ(r.fill, "#010203");
        EXPECT_EQ(r.outline, "#ffffff");
        EXPECT_EQ(r.coords[2] - r.coords[0], 6);
    }
    const auto texts = of_kind(p, Kind::Text);
    // The joints carry the canvas's letters: the two supported base joints A
    // and B from left to right, then the two upper joints C and D.
    const std::vector<std::pair<std::string, double>> named = {{"A", 50}, {"C", 50}, {"D", 380}, {"B", 380}};
    const std::vector<double> heights = {110, 50, 50, 110};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(texts[i].text, named[i].first);
        EXPECT_EQ(texts[i].coords, (std::vector<double>{named[i].second + 12, heights[i] - 9})) << named[i].first;
        EXPECT_EQ(texts[i].fill, "#ABCDEF");
    }
    EXPECT_EQ(texts[4].fill, "#7dd3fc");  // the dimension keeps its colour
    const auto polys = of_kind(p, Kind::Polygon);
    ASSERT_EQ(polys.size(), 2u);
    for (const auto& t : polys) {
        EXPECT_EQ(t.outline, "#e5e7eb");  // supports: same default, own key
        EXPECT_EQ(t.fill, "");
    }
    EXPECT_TRUE(p.items.back().dashed);
    EXPECT_TRUE(p.items[p.items.size() - 2].dashed);
    // The load arrow: (mid, 18) to (mid, 46), head at the end.
    bool arrow = false;
    for (const auto& it : p.items) {
        if (it.arrow_last) {
            arrow = true;
            EXPECT_EQ(it.coords, (std::vector<double>{215, 18, 215, 46}));
            EXPECT_EQ(it.fill, "#22c55e");
        }
    }
    EXPECT_TRUE(arrow);
}

}  // namespace
