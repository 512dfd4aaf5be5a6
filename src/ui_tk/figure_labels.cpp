// Label placement, text labels, load labels and legends (the search for a
// place on a leader: figure_leaders.cpp; the grid of covered cells it asks:
// figure_cover_grid.cpp).
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/figure_render.hpp"
#include "ui_tk/box_grid.hpp"
#include "utils/preferences.hpp"
#include "ui_tk/figure_pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

using namespace pass;

namespace detail {

// ---------------------------------------------------------------------------
// Placement

double overlap(const RenderContext& ctx, const Box& box, double pad) {
    return draw::placement::overlap(ctx, box, pad);
}

double line_cover(const RenderContext& ctx, const Box& box) { return draw::placement::line_cover(ctx, box); }

bool on_mark(const RenderContext& ctx, const Box& box) { return draw::placement::on_mark(ctx, box); }

Fit fit(const RenderContext& ctx, const Canvas& d, const std::vector<Pt>& candidates, std::string_view text,
        const FontSpec& font, std::string_view anchor, double pad, bool avoid_lines, bool keep_off_marks,
        std::optional<double> edge) {
    // Measured once: each place only moves the box.
    const TextMetrics m = d.measurer().metrics(font, text);
    const draw::placement::Found f = draw::placement::fit_box(
        ctx, d.width(), d.height(), candidates, [&](Pt xy) { return place_text(m, xy, anchor).box; }, pad,
        avoid_lines, keep_off_marks, edge.value_or(2.0 * ctx.s), gives_value(text));
    return Fit{f.point, f.box, f.free};
}

bool gives_value(std::string_view text) {
    if (text.find(" = ") != std::string_view::npos) return true;
    for (std::size_t k = 1; k + 1 < text.size(); ++k)
        if (text[k] == '.' && std::isdigit(static_cast<unsigned char>(text[k - 1])) &&
            std::isdigit(static_cast<unsigned char>(text[k + 1])))
            return true;
    return false;
}

void took_text(RenderContext& ctx, const Box& box, std::string_view text) {
    draw::placement::took_text(ctx, box, gives_value(text));
}

Box structure_box(const View& view) {
    if (view.node.empty()) return {0.0, 0.0, 0.0, 0.0};
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const auto& [key, q] : view.node) {
        const Pt p = view.p(q);
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

std::vector<Pt> ring(double step, int count) {
    std::vector<Pt> out;
    for (int r = 1; r <= count; ++r) {
        const double dd = step * r;
        for (Pt o : {Pt{0, -dd}, Pt{0, dd}, Pt{-2 * dd, 0}, Pt{2 * dd, 0}, Pt{-2 * dd, -dd}, Pt{2 * dd, -dd},
                     Pt{-2 * dd, dd}, Pt{2 * dd, dd}})
            out.push_back(o);
    }
    return out;
}

void block(RenderContext& ctx, Pt a, Pt b, double half) { draw::placement::block(ctx, a, b, half); }

bool runs_on(const std::vector<Box>& values, const Box& b, double s) {
    return std::any_of(values.begin(), values.end(), [&](const Box& o) {
        const double h = std::min(b.y1 - b.y0, o.y1 - o.y0);
        const double gap = std::max(o.x0 - b.x1, b.x0 - o.x1);
        return std::fabs((b.y0 + b.y1) / 2.0 - (o.y0 + o.y1) / 2.0) < 0.5 * h && gap < 18.0 * s;
    });
}

bool in_a_letter_row(const std::vector<Box>& letters, const Box& b, double s) {
    bool left = false, right = false;
    const double em2 = 24.0 * s;
    for (const Box& g : letters) {
        if (g.x1 - g.x0 <= 4.0 * s || g.y1 - g.y0 <= 4.0 * s) continue;  // (a letter left out)
        const Box l{g.x0 + 2.0 * s, g.y0 + 2.0 * s, g.x1 - 2.0 * s, g.y1 - 2.0 * s};
        const double shared = std::min(b.y1, l.y1) - std::max(b.y0, l.y0);
        if (shared < 0.5 * std::min(b.y1 - b.y0, l.y1 - l.y0)) continue;
        const double across = std::max(b.x0 - l.x1, l.x0 - b.x1);
        if (across < em2) return true;
        // (Farther off, the letters are those of other panels.)
        if (across >= 2.0 * em2) continue;
        left = left || l.x1 <= b.x0;
        right = right || l.x0 >= b.x1;
        if (left && right) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Text labels

void text(RenderContext& ctx, Canvas& d, Pt xy, std::string_view txt, double size, std::optional<Rgb> color,
          std::string_view anchor, std::string_view weight, std::string_view family, const std::vector<Pt>& around,
          bool box, double min_size, std::size_t near, bool* dropped) {
    // The pass that finds the marks places no labels: a label is no mark.
    if (ctx.collecting) return;
    const Rgb c = color.value_or(ctx.palette.ink);
    FontSpec font{size, std::string(family), std::string(weight)};
    std::vector<Pt> cands{xy};
    for (const Pt& o : around) cands.push_back({xy.x + o.x, xy.y + o.y});
    // The room kept round the text, 2 px at the figure's size.
    const double pad = 2.0 * ctx.s;
    std::optional<Fit> chosen;
    if (min_size > 0.0 && near > 0 && near < cands.size()) {
        const std::vector<Pt> first(cands.begin(), cands.begin() + static_cast<std::ptrdiff_t>(near));
        for (double sz = std::trunc(size); !chosen && sz >= std::trunc(min_size); sz -= 1.0) {
            const FontSpec small{sz, std::string(family), std::string(weight)};
            const Fit g = fit(ctx, d, first, txt, small, anchor, pad, !around.empty());
            if (g.free) {
                chosen = g;
                font = small;
            }
        }
    }
    Fit f = chosen ? *chosen : fit(ctx, d, cands, txt, font, anchor, pad, !around.empty());
    for (double smaller = std::trunc(size) - 1.0; !f.free && min_size > 0.0 && smaller >= std::trunc(min_size);
         smaller -= 1.0) {
        const FontSpec small{smaller, std::string(family), std::string(weight)};
        const Fit g = fit(ctx, d, cands, txt, small, anchor, pad, !around.empty());
        if (g.free) {
            f = g;
            font = small;
        }
    }
    if (!f.free && dropped != nullptr) {
        *dropped = true;
        return;
    }
    ctx.placed.push_back(f.box);
    took_text(ctx, f.box, txt);
    if (box) d.rectangle(grow(f.box, 3.0, 2.0), WHITE);
    d.text(f.point, anchor, txt, font, c);
}

void label_box(RenderContext& ctx, Canvas& d, const std::vector<Pt>& c, std::string_view txt, double size,
               Rgb color, double min_size, bool* dropped) {
    // The pass that finds the marks places no labels: a label is no mark.
    if (ctx.collecting) return;
    FontSpec font{std::trunc(size), "sans", "bold"};
    Fit f = fit(ctx, d, c, txt, font, "mm", 3.0, false);
    // Where the figure is crowded the label takes a smaller size, down to
    // `min_size`, before it gives up a free place.
    for (double smaller = std::trunc(size) - 1.0; !f.free && smaller >= std::trunc(min_size); smaller -= 1.0) {
        const FontSpec small{smaller, "sans", "bold"};
        const Fit g = fit(ctx, d, c, txt, small, "mm", 3.0, false);
        if (g.free) {
            f = g;
            font = small;
        }
    }
    // A label that may be left out is, when no place is free even at its
    // smallest size.
    if (!f.free && dropped != nullptr) {
        *dropped = true;
        return;
    }
    // Where every place is on a mark, a place on no other label is the
    // better one: its white background hides only a piece of line.
    if (!f.free && overlap(ctx, f.box, 3.0) > 0.0) {
        const Fit g = fit(ctx, d, c, txt, font, "mm", 3.0, false, false);
        if (g.free) f = g;
    }
    const Box bg = grow(f.box, 3.0, 2.0);
    ctx.placed.push_back(bg);
    took_text(ctx, f.box, txt);
    d.rectangle(bg, WHITE);
    d.text(f.point, "mm", txt, font, color);
}

Box sub_label(Canvas& d, Pt xy, std::string_view main, std::string_view sub, std::string_view rest, double size,
              Rgb color, bool anchor_left) {
    const FontSpec fm{size, "serif", "italic"}, fs{0.82 * size, "serif", "regular"}, fr{size, "serif", "regular"};
    const double wm = d.advance(main, fm), ws = d.advance(sub, fs), wr = d.advance(rest, fr);
    const double total = wm + ws + wr;
    const double x = anchor_left ? xy.x : xy.x - total;
    const double y = xy.y;
    const Box bg{x - 3.0, y - 0.65 * size, x + total + 3.0, y + 0.75 * size};
    d.rectangle(bg, WHITE);
    d.text({x, y}, "lm", main, fm, color);
    d.text({x + wm, y + 0.28 * size}, "lm", sub, fs, color);
    d.text({x + wm + ws, y}, "lm", rest, fr, color);
    return bg;
}

namespace {

// A value label on the line of another one, with less than a gap of a
// word or two between them, reads as one text with it ("P1 = 20.00 kN
// P2 = 40.00 kN"): such places are not free (a named load then takes
// its short name, as where no place is free).  The places left.
std::vector<Pt> apart_from_values(const RenderContext& ctx, const Canvas& d, const std::vector<Pt>& places,
                                  std::string_view text, const FontSpec& font, std::string_view anchor) {
    const bool value = text.find(" = ") != std::string_view::npos;
    if (ctx.load_names.empty() && (!value || ctx.load_values.empty())) return places;
    const TextMetrics m = d.measurer().metrics(font, text);
    std::vector<Pt> clear;
    // Nor does one whose corner all but touches another label's (the
    // values of neighbouring loads stepped up a sloping cable, the names
    // of a long truss's loads side by side): a gap of a few pixels keeps
    // each label apart as its own.
    const auto touches = [&](const Box& b) {
        return std::any_of(ctx.load_names.begin(), ctx.load_names.end(), [&](const Box& o) {
            return std::max(o.x0 - b.x1, b.x0 - o.x1) < 4.0 * ctx.s && std::max(o.y0 - b.y1, b.y0 - o.y1) < 4.0 * ctx.s;
        });
    };
    // Each place is measured where the label would stand: one by the
    // figure's edge is moved inside it first (see fit), and may come
    // onto its neighbour only there.
    const double edge = 2.0 * ctx.s, W = d.width(), H = d.height();
    const auto inside = [&](Box b) {
        const double dx = b.x0 < edge ? edge - b.x0 : (b.x1 > W - edge ? W - edge - b.x1 : 0.0);
        const double dy = b.y0 < edge ? edge - b.y0 : (b.y1 > H - edge ? H - edge - b.y1 : 0.0);
        if (b.x1 - b.x0 <= W - 2.0 * edge) b = {b.x0 + dx, b.y0, b.x1 + dx, b.y1};
        if (b.y1 - b.y0 <= H - 2.0 * edge) b = {b.x0, b.y0 + dy, b.x1, b.y1 + dy};
        return b;
    };
    for (const Pt& c : places) {
        const Box b = inside(place_text(m, c, anchor).box);
        if (!(value && runs_on(ctx.load_values, b, ctx.s)) && !touches(b)) clear.push_back(c);
    }
    return clear;
}

}  // namespace

Fit load_label_fit(const RenderContext& ctx, const Canvas& d, const std::vector<Pt>& places, std::string_view text,
                   double size, std::string_view anchor) {
    const FontSpec font{size, "serif", "regular"};
    const std::vector<Pt> clear = apart_from_values(ctx, d, places, text, font, anchor);
    Fit f = fit(ctx, d, clear.empty() ? places : clear, text, font, anchor, 2.0, true);
    if (clear.empty()) f.free = false;
    return f;
}

void load_label(RenderContext& ctx, Canvas& d, Pt xy, std::string_view full, double size, Rgb color,
                std::string_view anchor, const std::vector<Pt>& around, bool may_drop, bool beside_none,
                const std::function<std::vector<Pt>(std::string_view shown)>& further, bool alone,
                const MarkPoints& mark) {
    // The pass that finds the marks places no labels: a label is no mark.
    if (ctx.collecting) return;
    const FontSpec font{size, "serif", "regular"};
    std::vector<Pt> cands{xy};
    for (const Pt& o : around) cands.push_back({xy.x + o.x, xy.y + o.y});
    const auto eq = full.find(" = ");
    const std::string name = eq == std::string_view::npos ? std::string() : trim(full.substr(0, eq));
    std::string shown(full);
    if (ctx.short_all && !name.empty()) {
        ctx.legend.push_back({std::string(full), color});
        shown = name;
    }
    // A document figure's label that would be left out takes the nearest
    // free place farther off or beyond the structure, on a leader from its
    // first place (by its arrow), else from its mark (at its size or
    // smaller); whether it did.
    const auto on_leader = [&](const std::string& text) {
        if (!ctx.document || ctx.view == nullptr) return false;
        const Box structure = structure_box(*ctx.view);
        std::optional<MarkLeader> g;
        if (std::optional<LeaderFit> first = mark.from_mark && !mark.starts.empty()
                                                 ? std::nullopt
                                                 : leader_place(ctx, d, xy, text, font, structure))
            g = MarkLeader{*first, font, std::nullopt};
        else
            g = leader_from_mark(ctx, d, mark.starts.empty() ? MarkPoints{{xy}, {}} : mark, text, font,
                                 std::max(std::trunc(9.0 * ctx.s), 6.0), structure);
        // Last, from its mark out across the members round it (a load
        // acting inside a truss's closed panel).
        for (const Pt& from : mark.starts) {
            if (g) break;
            if (std::optional<LeaderFit> across = leader_place(ctx, d, from, text, font, structure, {}, {}, true, true))
                g = MarkLeader{*across, font, std::nullopt};
        }
        if (!g) return false;
        const Fit& at = g->leader.fit;
        ctx.placed.push_back(at.box);
        took_text(ctx, at.box, text);
        ctx.load_names.push_back(at.box);
        if (text.find(" = ") != std::string::npos) ctx.load_values.push_back(at.box);
        d.rectangle(grow(at.box, 3.0, 2.0), WHITE);
        d.text(at.point, "mm", text, g->font, color);
        draw_mark_leader(ctx, d, *g, color);
        return true;
    };
    // A label with no place nearer its own arrow than the others is left
    // out, its value given in the legend.
    if (beside_none) {
        if (on_leader(shown)) return;
        if (!ctx.short_all || name.empty()) ctx.legend.push_back({std::string(full), color});
        ++ctx.load_labels_left_out;
        return;
    }
    const auto apart = [&](std::string_view text, const std::vector<Pt>& places) {
        return apart_from_values(ctx, d, places, text, font, anchor);
    };
    Fit f = load_label_fit(ctx, d, cands, shown, size, anchor);
    if (!f.free && !name.empty() && !ctx.short_all && !alone) {
        ctx.needs_short = true;
        if (ctx.stop_when_short) throw ShortLabelsNeeded();
    }
    // (Written by its name, as every label of the figure or by itself.)
    bool by_name = ctx.short_all;
    if (!f.free && !name.empty() && name != shown) {
        ctx.legend.push_back({std::string(full), color});
        f = fit(ctx, d, cands, name, font, anchor, 2.0, true);
        shown = name;
        by_name = by_name || alone;
        // Named by itself, it takes the nearest free place for its name
        // that the caller has, and none of the others (its places were
        // found for the whole text, whose middle stands further out, and
        // one past a short load's end, beyond the whole text's reach over
        // its own run, would stand over the next load's).
        if (alone && further) {
            const std::vector<Pt> near = apart(shown, further(shown));
            if (!near.empty()) f = fit(ctx, d, near, shown, font, anchor, 2.0, true);
        }
    }
    if (!f.free && may_drop && by_name && ctx.uniform_point_loads && !name.empty()) {
        if (on_leader(shown)) return;
        ++ctx.load_labels_left_out;
        return;
    }
    // Before it is left out, the further places the caller has, where one
    // is free.
    if (!f.free && further && (ctx.leave_out || by_name || name.empty())) {
        const std::vector<Pt> more = apart(shown, further(shown));
        if (!more.empty())
            if (const Fit g = fit(ctx, d, more, shown, font, anchor, 2.0, true); g.free) f = g;
    }
    // A crowded figure leaves out a label that would overprint, and so
    // does any figure where even the short name (or a label without one)
    // finds no free place: the legend says how many and gives its value
    // (by its name, put there above when it was shortened, or alone for a
    // label without one).
    if (!f.free && (ctx.leave_out || by_name || name.empty())) {
        if (on_leader(shown)) return;
        ++ctx.load_labels_left_out;
        if (name.empty()) ctx.legend.push_back({std::string(full), color});
        return;
    }
    ctx.placed.push_back(f.box);
    took_text(ctx, f.box, shown);
    ctx.load_names.push_back(f.box);
    if (shown.find(" = ") != std::string::npos) ctx.load_values.push_back(f.box);
    d.rectangle(grow(f.box, 3.0, 2.0), WHITE);
    d.text(f.point, anchor, shown, font, color);
}

// ---------------------------------------------------------------------------
// Legends

std::vector<std::pair<std::string, long long>> natural_key(std::string_view name) {
    std::vector<std::pair<std::string, long long>> key;
    std::string piece;
    std::size_t i = 0;
    while (true) {
        piece.clear();
        while (i < name.size() && !(name[i] >= '0' && name[i] <= '9')) piece += name[i++];
        key.emplace_back(piece, 0);
        if (i >= name.size()) break;
        long long v = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
            const int digit = name[i++] - '0';
            v = v > (9223372036854775807LL - digit) / 10 ? 9223372036854775807LL : v * 10 + digit;
        }
        key.emplace_back(std::string(), v);
    }
    return key;
}

std::string names_text(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return natural_key(a) < natural_key(b); });
    // Three or more names in a row (P1, P2, P3, ...) are written as a
    // range, P1–P29, so a long truss's loads fit the legend.
    auto split = [](const std::string& n) -> std::optional<std::pair<std::string, long long>> {
        const auto digits = n.find_first_of("0123456789");
        if (digits == std::string::npos || digits == 0 ||
            n.find_first_not_of("0123456789", digits) != std::string::npos || n.size() - digits > 15)
            return std::nullopt;
        long long v = 0;
        for (std::size_t kk = digits; kk < n.size(); ++kk) v = v * 10 + (n[kk] - '0');
        return std::pair{n.substr(0, digits), v};
    };
    std::vector<std::string> parts;
    for (std::size_t kk = 0; kk < names.size();) {
        std::size_t end = kk + 1;
        const auto first = split(names[kk]);
        if (first)
            while (end < names.size()) {
                const auto next = split(names[end]);
                if (!next || next->first != first->first ||
                    next->second != first->second + static_cast<long long>(end - kk))
                    break;
                ++end;
            }
        if (end - kk >= 3) {
            parts.push_back(names[kk] + "\u2013" + names[end - 1]);
        } else {
            end = kk + 1;
            parts.push_back(names[kk]);
        }
        kk = end;
    }
    std::string joined;
    for (std::size_t kk = 0; kk < parts.size(); ++kk) joined += (kk ? ", " : "") + parts[kk];
    return joined;
}

std::vector<LegendEntry> grouped_legend(const RenderContext& ctx) {
    struct Group {
        std::string lcase, value;
        Rgb color;
        std::vector<std::string> names;
    };
    std::vector<Group> groups;
    for (const LegendEntry& e : ctx.legend) {
        const auto eq = e.text.find(" = ");
        const std::string name = eq == std::string::npos ? e.text : e.text.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : e.text.substr(eq + 3);
        auto c = ctx.cases.find(name);
        const std::string lcase = c == ctx.cases.end() ? std::string() : c->second;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& gg) {
            return gg.lcase == lcase && gg.value == value && gg.color == e.color;
        });
        if (g == groups.end()) {
            groups.push_back({lcase, value, e.color, {}});
            g = std::prev(groups.end());
        }
        if (std::find(g->names.begin(), g->names.end(), name) == g->names.end()) g->names.push_back(name);
    }
    std::vector<std::pair<std::string, LegendEntry>> entries;  // (first name, entry)
    for (Group& g : groups) {
        // Every name of the value, those whose labels were left out for
        // room too: a load drawn bare is named, and given its value, here
        // alone.
        std::stable_sort(g.names.begin(), g.names.end(),
                         [](const std::string& a, const std::string& b) { return natural_key(a) < natural_key(b); });
        const std::string joined = names_text(g.names);
        std::string txt = g.value.empty() ? joined : joined + " = " + g.value;
        if (!g.lcase.empty()) txt = g.lcase + ": " + txt;
        entries.push_back({g.names.front(), {txt, g.color}});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return natural_key(a.first) < natural_key(b.first); });
    std::vector<LegendEntry> out;
    for (auto& e : entries) out.push_back(std::move(e.second));
    return out;
}

namespace {

// The grouped legend with every entry wider than a row broken after a
// comma into pieces that each fit one (a long list of load names wraps
// inside the figure); a piece wider still is kept whole.
std::vector<LegendEntry> legend_pieces(const RenderContext& ctx, const Canvas& d, int W, double s) {
    const FontSpec font{11.0 * s, "serif", "regular"};
    const double room = W - 20.0 * s;
    std::vector<LegendEntry> out;
    for (LegendEntry& e : grouped_legend(ctx)) {
        std::string rest = std::move(e.text);
        while (d.advance(rest, font) > room) {
            // The longest head up to a comma that fits.
            std::size_t cut = std::string::npos;
            for (std::size_t at = rest.find(", "); at != std::string::npos; at = rest.find(", ", at + 1)) {
                if (d.advance(std::string_view(rest).substr(0, at + 1), font) > room) break;
                cut = at;
            }
            if (cut == std::string::npos) break;
            out.push_back({rest.substr(0, cut + 1), e.color});
            rest.erase(0, cut + 2);
        }
        out.push_back({std::move(rest), e.color});
    }
    return out;
}

}  // namespace

int legend_band(const RenderContext& ctx, const Canvas& d, int W, double s) {
    const FontSpec font{11.0 * s, "serif", "regular"};
    int rows = 1;
    double used = 0.0;
    for (const LegendEntry& e : legend_pieces(ctx, d, W, s)) {
        const double w = d.advance(e.text, font) + 22.0 * s;
        if (used != 0.0 && used + w > W - 20.0 * s) {
            ++rows;
            used = 0.0;
        }
        used += w;
    }
    return static_cast<int>(std::trunc(16.0 * s * rows + 14.0 * s));
}

void legend(RenderContext& ctx, Canvas& d, int W, int H, double s) {
    const FontSpec font{11.0 * s, "serif", "regular"};
    struct Item {
        LegendEntry e;
        double w;
    };
    std::vector<std::vector<Item>> rows;
    std::vector<Item> row;
    double row_w = 0.0;
    for (const LegendEntry& e : legend_pieces(ctx, d, W, s)) {
        const double w = d.advance(e.text, font);
        if (!row.empty() && row_w + 22.0 * s + w > W - 20.0 * s) {
            rows.push_back(std::move(row));
            row.clear();
            row_w = 0.0;
        }
        row_w += row.empty() ? w : 22.0 * s + w;
        row.push_back({e, w});
    }
    if (!row.empty()) rows.push_back(std::move(row));
    const double top = (H - 10.0 * s) - 16.0 * s * static_cast<double>(rows.size());
    d.rectangle({0.0, top - 6.0 * s, static_cast<double>(W), static_cast<double>(H)}, WHITE);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double cx = 10.0 * s;
        for (const Item& it : rows[r]) {
            d.text({cx, top + 16.0 * s * r}, "lt", it.e.text, font, it.e.color);
            cx += it.w + 22.0 * s;
        }
    }
}

}  // namespace detail

}  // namespace ui_tk::figure_render
