// The render pass: the pass that draws the layers, and the entry points;
// its drawings again (render_at, render_on) are in figure_render_again.cpp.
// The scene's reading and the palette are in figure_scene.cpp, the view in
// figure_view.cpp, line styles and symbols in figure_symbols.cpp; the
// layers are in the files of their families (figure_pass.hpp lists them);
// label placement and legends are in figure_labels.cpp.
#include "ui_tk/figure_render.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/figure_render_passes.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/resample.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/fonts.hpp"
#include "ui_tk/paged_layout.hpp"
#include "utils/preferences.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace ui_tk::figure_render {

namespace k = solution::scene_keys;
using core::Value;

using namespace pass;

// The layers and the entry points below call the primitives unqualified.
using namespace detail;

namespace detail {

void stop_point() {
    if (paged_layout::PaintStop::requested()) throw paged_layout::LayoutCancelled();
}

namespace {

// The stubs of a part of a figure drawn in parts, in pixels: 18 px from
// each joint along its member's way.
std::vector<std::pair<Pt, Pt>> stub_lines(const View& view, const Scene& scene, double s) {
    std::vector<std::pair<Pt, Pt>> out;
    for (const auto& [a, dir] : scene.stubs) {
        const Pt p = view.p(a), q = view.p({a.x + dir.x, a.y + dir.y});
        const double L = std::hypot(q.x - p.x, q.y - p.y);
        if (!(L > 0.0)) continue;
        out.emplace_back(p, Pt{p.x + 18.0 * s * (q.x - p.x) / L, p.y + 18.0 * s * (q.y - p.y) / L});
    }
    return out;
}

// The whole of a long truss whose left end a figure draws, in outline
// under the title: its members in light tension and compression colours,
// at most 10 px (times s) deep, from `top` down and from `left` across to
// `right`, and a box round the part drawn.
void whole_outline(RenderContext& ctx, Canvas& d, const Scene& scene, double top, double left, double right,
                   double s) {
    if (scene.whole_truss.empty()) return;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const auto& [a, b, force] : scene.whole_truss)
        for (const Pt& q : {a, b}) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    if (!(x1 > x0)) return;
    const double k = std::min(std::max(right - left, 1.0) / (x1 - x0), y1 > y0 ? 10.0 * s / (y1 - y0) : 1e300);
    const auto at = [&](Pt q) { return Pt{left + (q.x - x0) * k, top + (y1 - q.y) * k}; };
    const auto light = [](Rgb c) {
        return Rgb{static_cast<std::uint8_t>((c.r + 255) / 2), static_cast<std::uint8_t>((c.g + 255) / 2),
                   static_cast<std::uint8_t>((c.b + 255) / 2)};
    };
    double most = 0.0;
    for (const auto& [a, b, force] : scene.whole_truss) most = std::max(most, std::fabs(force));
    for (const auto& [a, b, force] : scene.whole_truss) {
        const Rgb c = std::fabs(force) <= 1e-9 * most ? ctx.palette.fade
                      : force > 0.0                  ? light(ctx.palette.tension)
                                                     : light(ctx.palette.compression);
        d.line(at(a), at(b), c, 1.0);
    }
    const Box box{at({scene.part_x0, y1}).x - 3.0 * s, top - 3.0 * s, at({scene.part_x1, y0}).x + 3.0 * s,
                  top + (y1 - y0) * k + 3.0 * s};
    for (const auto& [a, b] : {std::pair{Pt{box.x0, box.y0}, Pt{box.x1, box.y0}}, std::pair{Pt{box.x1, box.y0}, Pt{box.x1, box.y1}},
                               std::pair{Pt{box.x1, box.y1}, Pt{box.x0, box.y1}}, std::pair{Pt{box.x0, box.y1}, Pt{box.x0, box.y0}}})
        d.line(a, b, ctx.palette.dim, 1.0);
}

}  // namespace

namespace {

int finish_pass(RenderContext& ctx, Canvas& d, FaintBeyond& faint, Pass& ps, const Scene& scene, const View& view,
                double s, int W, int H, const PassTail& tail);

// The rows kept for the lever arms (RenderContext::arm_rows_before)
// entered among the marks, for the joints' letters and the loads' names
// to keep off, and taken out again for the rest.
void arm_rows_in(RenderContext& ctx) {
    ctx.arm_rows_from = ctx.marks.size();
    for (const auto& g : ctx.arm_rows_before) ctx.marks.push_back(g);
}

void arm_rows_out(RenderContext& ctx) {
    const std::size_t from = ctx.arm_rows_from, to = from + ctx.arm_rows_before.size();
    if (ctx.arm_rows_before.empty() || to > ctx.marks.size()) return;
    const auto& all = ctx.marks.items();
    std::vector<draw::placement::Seg> rest(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(from));
    rest.insert(rest.end(), all.begin() + static_cast<std::ptrdiff_t>(to), all.end());
    ctx.marks = rest;
}

}  // namespace

// draw_pass, keeping in `keep` (where given and the canvas can be copied)
// the pass as it stood before its reactions.
int run_pass(RenderContext& ctx, Canvas& d, const Scene& scene, double s, const std::set<std::string>& highlights,
             PassCheckpoint* keep) {
    // (A diagram's bands and values share the sides at its joints.)
    const DiagramSidesKept sides_kept;
    ctx.palette = sync_palette();
    ctx.s = s;
    ctx.placed.clear();
    ctx.lines_apart = true;
    ctx.values.clear();
    ctx.words.clear();
    ctx.letters_left_out = 0;
    ctx.letters_shrunk = 0;
    ctx.letters_led = 0;
    ctx.letters_missed.clear();
    ctx.letters_on_bands.clear();
    ctx.ends_far_tied.clear();
    ctx.letters_for_ends.clear();
    ctx.forces_left_out = 0;
    ctx.values_left_out = 0;
    ctx.values_over_fills = 0;
    ctx.legend.clear();
    ctx.cases.clear();
    ctx.segments.clear();
    ctx.moment_rings.clear();
    ctx.arms_broken = 0;
    ctx.arm_rows.clear();
    for (const SceneLoad& ld : scene.loads) {
        const std::string label = ld.label.value_or("");
        const auto at_eq = label.find(" = ");
        const std::string name = trim(at_eq == std::string::npos ? std::string_view(label)
                                                                 : std::string_view(label).substr(0, at_eq));
        if (!name.empty() && ld.load_case) ctx.cases[name] = *ld.load_case;
    }
    {
        std::optional<std::string> value;
        bool uniform = true;
        int count = 0;
        for (const SceneLoad& ld : scene.loads) {
            if (ld.type != k::TYPE_POINT) continue;
            const std::string label = ld.label.value_or("");
            const auto at_eq = label.find(" = ");
            const std::string v = at_eq == std::string::npos ? std::string() : label.substr(at_eq + 3);
            if (v.empty() || (value && *value != v)) uniform = false;
            value = v;
            ++count;
        }
        ctx.uniform_point_loads = count >= 3 && uniform;
    }
    const int W = d.width(), H = d.height();
    if (scene.joint) {
        joint_fbd(ctx, d, *scene.joint, W, H, s);
        return 0;
    }
    // A render keeps its scene's view for its next passes (view_scene set);
    // any other caller gets a view of its own each pass.
    std::shared_ptr<const View> own_view;
    if (ctx.view_scene == &scene && ctx.view && ctx.view->width == W && ctx.view->height == H && ctx.view->s == s)
        own_view = ctx.view;
    else
        own_view = std::make_shared<const View>(scene, W, H, s);
    if (ctx.view_scene == &scene) ctx.view = own_view;
    const View& view = *own_view;
    ctx.loads_in_legend.clear();
    ctx.leave_out = view.loads_on_members;
    ctx.load_labels_left_out = 0;
    ctx.load_values.clear();
    ctx.load_names.clear();
    ctx.reactions_left_out = 0;
    ctx.reactions_by_other = 0;
    if (view.loads_on_members) {
        // The distributed loads drawn on their members: where they all have
        // one value, it is given once, in the legend, with their names
        // where each has one ("w1–w6 = 15.00 kN/m on every beam").
        std::set<std::string> texts;
        std::set<std::string> loaded;
        std::vector<std::string> names;
        bool all_named = true;
        for (const SceneLoad& ld : scene.loads)
            if (ld.type != k::TYPE_POINT && ld.type != k::TYPE_MOMENT && ld.member && ld.label) {
                const auto eq = ld.label->find(" = ");
                texts.insert(eq == std::string::npos ? *ld.label : ld.label->substr(eq + 3));
                if (eq == std::string::npos) all_named = false;
                else if (std::find(names.begin(), names.end(), ld.label->substr(0, eq)) == names.end())
                    names.push_back(ld.label->substr(0, eq));
                loaded.insert(*ld.member);
            }
        if (texts.size() == 1 && loaded.size() >= 2) {
            bool every_beam = true;
            for (const SceneMember& m : scene.members) {
                const Pt a = view.at_node(m.i), b = view.at_node(m.j);
                if (a.y == b.y && a.x != b.x && loaded.count(m.key) == 0) every_beam = false;
            }
            for (const std::string& key : loaded) {
                const auto mk = view.member.find(key);
                if (mk == view.member.end()) continue;
                const SceneMember& m = scene.members[mk->second];
                if (view.at_node(m.i).y != view.at_node(m.j).y) every_beam = false;
            }
            const std::string& t = *texts.begin();
            const std::string full = (all_named ? names_text(names) : std::string("w")) + " = " + t +
                                     (every_beam ? " on every beam" : " on every loaded member");
            ctx.loads_in_legend.insert(t);
            if (!ctx.collecting) ctx.legend.push_back({full, ctx.palette.load});
        }
    }
    std::set<std::string> hl = highlights;
    hl.insert(scene.highlights.begin(), scene.highlights.end());
    FaintBeyond faint(d);
    Pass ps{ctx, faint, scene, view, s, W, H, hl, width_of(2.5, s), {}};
    ps.faint = &faint;
    for (const SceneMember& m : scene.members) ps.members[m.key] = &m;
    cut_places(ps);

    if (scene.diagram) {
        supports_layer(ps);
        diagram(ctx, d, view, scene, s);
        stop_point();
    }
    // The structure round the part a figure shows, under it.
    for (const auto& [a, b] : scene.surroundings) d.line(view.p(a), view.p(b), ctx.palette.fade, width_of(1.5, s));
    for (const auto& [a, b] : stub_lines(view, scene, s)) d.line(a, b, ctx.palette.fade, width_of(1.5, s));
    const std::vector<AxialLabel> axial_labels = member_layer(ps);
    cut_layer(ps);
    stop_point();
    // The diagram's title in the top left corner is a mark for its labels.
    // A member-force figure says the unit of its forces there too.
    std::optional<std::string> title;
    if (scene.diagram)
        title = need(scene.diagram->quantity_given, "quantity") + " (" + need(scene.diagram->unit, "unit") + ")";
    else if (scene.axial && scene.axial_labels && scene.axial_unit)
        title = "Forces (" + *scene.axial_unit + ")";
    // A figure of a long truss's left end says so beside its title.
    const std::string part = part_note(scene);
    std::optional<Pt> part_at;
    // A document's member-force figure, which a page may draw wider than
    // its text and centre on it, starts its title (or its part's note)
    // over the structure's leftmost joint, and the outline of the whole
    // truss under it runs from there to the part's rightmost joint or the
    // note's end: 10 px in from its edges they would stand in the page's
    // margin, by the paper's edge.
    Pt title_at{10.0 * s, 12.0 * s};
    const bool over_structure = ctx.document && !scene.diagram && (title || !part.empty()) && !view.node.empty();
    if (over_structure) title_at.x = std::max(title_at.x, structure_box(view).x0);
    const auto outline = [&](const Box& note) {
        const double right = over_structure ? std::min(W - 10.0 * s, std::max(structure_box(view).x1, note.x1))
                                            : W - 10.0 * s;
        whole_outline(ctx, d, scene, note.y1 + 6.0 * s, title_at.x, right, s);
    };
    if (title) {
        const Box tb = d.text_box(title_at, "lm", *title, {12.0 * s, "serif", "bold"});
        if (ctx.collecting) ctx.discs.push_back(tb);
        ctx.placed.push_back(tb);
        if (!part.empty()) {
            part_at = Pt{tb.x1 + 14.0 * s, 12.0 * s};
            const Box pb = d.text_box(*part_at, "lm", part, {11.0 * s, "serif", "regular"});
            if (ctx.collecting) ctx.discs.push_back(pb);
            ctx.placed.push_back(pb);
            outline(pb);
        }
    } else if (!part.empty()) {
        // (A part of a figure of a truss's loads, which has no title.)
        part_at = Pt{title_at.x, 12.0 * s};
        const Box pb = d.text_box(*part_at, "lm", part, {11.0 * s, "serif", "regular"});
        if (ctx.collecting) ctx.discs.push_back(pb);
        ctx.placed.push_back(pb);
        outline(pb);
    }
    // The letters a document figure places before the diagram's values
    // (RenderContext::letters_first), by the member lines as drawn.
    std::vector<Box> early_letters;
    if (scene.diagram && !ctx.letters_first.empty() && !ctx.collecting) {
        for (const SceneMember& m : scene.members)
            ctx.segments.emplace_back(view.p(view.at_node(m.i)), view.p(view.at_node(m.j)));
        for (const auto& [a, b] : scene.surroundings) ctx.segments.emplace_back(view.p(a), view.p(b));
        for (const auto& ab : stub_lines(view, scene, s)) ctx.segments.push_back(ab);
        const std::size_t from = ctx.placed.size();
        joint_letters(ps, true);
        early_letters.assign(ctx.placed.items().begin() + static_cast<std::ptrdiff_t>(from), ctx.placed.items().end());
        ctx.segments.clear();
    }
    if (scene.diagram) diagram_labels(ctx, d, view, scene, s);
    stop_point();
    const bool show_loads = !scene.axial || scene.axial_show_loads;
    if (show_loads)
        for (const SceneLoad& ld : scene.loads) {
            const bool beyond = acts_beyond_cut(ps, ld);
            faint.whole(beyond);
            draw_load(ps, ld, true, false);
            faint.whole(false);
        }
    for (const SceneMember& m : scene.members)
        ctx.segments.emplace_back(view.p(view.at_node(m.i)), view.p(view.at_node(m.j)));
    for (const auto& [a, b] : scene.surroundings) ctx.segments.emplace_back(view.p(a), view.p(b));
    for (const auto& ab : stub_lines(view, scene, s)) ctx.segments.push_back(ab);
    stop_point();
    const std::size_t letters_from = ctx.placed.size();
    arm_rows_in(ctx);
    joint_letters(ps);
    arm_rows_out(ctx);
    std::vector<Box> letters(ctx.placed.items().begin() + static_cast<std::ptrdiff_t>(letters_from),
                             ctx.placed.items().end());
    letters.insert(letters.begin(), early_letters.begin(), early_letters.end());
    ctx.letter_boxes = letters;
    stop_point();
    // The note of the joint letters left out takes the bottom line; a
    // member-force figure's own notes stand above it.  Its line is kept
    // clear of the labels placed after the letters.
    const std::string letters_note_text =
        core::num::integer(ctx.letters_left_out) + (ctx.letters_left_out == 1 ? " joint letter" : " joint letters") +
        (scene.diagram || scene.axial || scene.deformed ? " left out for room: see the figure of the structure."
                                                        : " left out for room.");
    const FontSpec letters_note_font{11.0 * s, "serif", "regular"};
    // Where the row of dimensions runs along that line (a short figure),
    // the legend gives the note instead: the row's line would cross it.
    // So does a label placed before the letters where the note would stand
    // (a diagram's value at the figure's foot): the note never covers it;
    // and a view that writes the values over the image itself asks for it
    // there (RenderOptions::notes_below).
    const std::optional<double> row = dimension_row_y(view, scene, s);
    const Box letters_note_box = d.text_box({10.0 * s, H - 12.0 * s}, "lm", letters_note_text, letters_note_font);
    const bool note_place_taken =
        ctx.letters_left_out > 0 && !ctx.collecting && ctx.placed.visit(letters_note_box, [&](std::uint32_t k) {
            const Box& p = ctx.placed[k];
            return p.x0 < letters_note_box.x1 && letters_note_box.x0 < p.x1 && p.y0 < letters_note_box.y1 &&
                   letters_note_box.y0 < p.y1;
        });
    const bool letters_in_legend = ctx.leave_out || ctx.notes_below || note_place_taken ||
                                   (row && *row + 7.0 * s > H - 20.0 * s && *row - 7.0 * s < H - 4.0 * s);
    if (ctx.letters_left_out > 0 && !letters_in_legend && !ctx.collecting) {
        ctx.placed.push_back(letters_note_box);
        took_text(ctx, letters_note_box, letters_note_text);
    }
    // The dimensions take their places before the load labels and the
    // reactions, which may go elsewhere (or, crowded, be left out) where
    // the dimensions could not.
    dimensions(ctx, d, view, scene, s);
    // The pass that finds the marks places no load labels.
    if (show_loads && !ctx.collecting) {
        arm_rows_in(ctx);
        load_labels(ps);
        arm_rows_out(ctx);
    }
    stop_point();
    cut_labels(ps);
    PassTail tail{axial_labels, letters, letters_note_text, letters_in_legend, title, title_at, part, part_at};
    // Nothing drawn so far hangs on the reactions' size: a pass drawn
    // again at another size goes on from here (render_at).
    if (keep != nullptr && !ctx.collecting) {
        if (std::unique_ptr<Canvas> copy = d.copy()) {
            keep->ctx = ctx;
            keep->canvas = std::move(copy);
            keep->faint.emplace(*keep->canvas, faint);
            keep->hl = hl;
            keep->view = own_view;
            keep->ps.emplace(pass_on(ps, keep->ctx, *keep->faint, keep->hl));
            keep->tail = tail;
            keep->W = W, keep->H = H;
            keep->taken = true;
        }
    }
    return finish_pass(ctx, d, faint, ps, scene, view, s, W, H, tail);
}

namespace {

int finish_pass(RenderContext& ctx, Canvas& d, FaintBeyond& faint, Pass& ps, const Scene& scene, const View& view,
                double s, int W, int H, const PassTail& tail) {
    const auto& [axial_labels, letters, letters_note_text, letters_in_legend, title, title_at, part, part_at] = tail;
    // (A pass stopped by a reaction value written smaller is drawn again
    // or passed over: the smallest it wrote is all that is read of it.)
    try {
        reaction_layer(ps);
    } catch (const ReactionWrittenSmaller&) {
        return 0;
    }
    faint.wash();
    cut_axial_forces(ps);
    arms_layer(ps);
    stop_point();
    const auto letters_note = [&] {
        if (ctx.letters_left_out > 0 && !letters_in_legend)
            text(ctx, d, {10.0 * s, H - 12.0 * s}, letters_note_text, 11.0 * s, ctx.palette.dim, "lm");
    };
    const bool letters_noted = ctx.letters_left_out > 0 && !letters_in_legend && !ctx.collecting;
    if (!axial_labels.empty()) letters_note();
    // A value at a joint (a cable's largest tension at its support) before
    // the members' values: it has the few places beside its joint, they
    // have the length of their members.
    joint_notes(ctx, d, scene, view, s, letters);
    ctx.support_symbols.clear();
    for (const SceneSupport& sup : scene.supports) {
        if (std::fabs(sup.angle_deg - 90.0) > 1e-9 || sup.kind == "fixed" || sup.kind == "cable" ||
            view.node.find(sup.node) == view.node.end())
            continue;
        const Pt J = view.p(view.at_node(sup.node));
        const double deep = sup.kind == "roller" || sup.kind == "link" ? 25.0 : 18.0;
        ctx.support_symbols.push_back({J.x - 16.0 * s, J.y, J.x + 19.0 * s, J.y + deep * s});
    }
    ctx.forces_left_out = member_force_labels(ctx, d, axial_labels, s,
                                              letters_noted && !axial_labels.empty() ? H - trunc_int(14.0 * s) : H, letters,
                                              scene.part_of ? 0 : scene.members_not_drawn, scene.largest_of_whole);
    if (axial_labels.empty()) letters_note();
    if (scene.deformed && scene.deformed->scale != 0.0 && scene.deformed->show_scale)
        text(ctx, d, {W - 10.0 * s, H - 12.0 * s}, scale_note(scene.deformed->scale), 11.0 * s, ctx.palette.deform,
             "rm");
    if (title) d.text(title_at, "lm", *title, {12.0 * s, "serif", "bold"}, ctx.palette.ink);
    if (part_at) d.text(*part_at, "lm", part, {11.0 * s, "serif", "regular"}, ctx.palette.dim);

    // What a crowded figure left out, in its legend.
    const auto note_left_out = [&](std::int64_t n, const char* one, const char* many) {
        if (n > 0 && !ctx.collecting)
            ctx.legend.push_back({core::num::integer(n) + (n == 1 ? one : many), ctx.palette.dim});
    };
    if (letters_in_legend)
        note_left_out(ctx.letters_left_out, " joint letter left out for room", " joint letters left out for room");
    note_left_out(ctx.reactions_left_out, " reaction label left out for room", " reaction labels left out for room");
    note_left_out(ctx.load_labels_left_out, " load label left out for room", " load labels left out for room");
    if (ctx.legend.empty()) return 0;
    const int band = legend_band(ctx, d, W, s);
    d.grow_height(H + band);
    legend(ctx, d, W, H + band, s);
    return band;
}

}  // namespace

// The pass kept at `cp` drawn on from there, its reactions' values at
// `size` (stopped as `stop_size` says: RenderContext::reaction_stop_size):
// the context, the canvas and the legend band a whole pass at that size
// draws.
std::tuple<RenderContext, std::unique_ptr<Canvas>, int> resume_pass(const PassCheckpoint& cp,
                                                                     std::optional<double> size, const Scene& scene,
                                                                     double s, double stop_size) {
    RenderContext ctx = cp.ctx;
    ctx.reaction_size = size;
    ctx.reaction_stop_size = stop_size;
    std::unique_ptr<Canvas> canvas = cp.canvas->copy();
    FaintBeyond faint(*canvas, *cp.faint);
    Pass ps = pass_on(*cp.ps, ctx, faint, cp.hl);
    const int band = finish_pass(ctx, *canvas, faint, ps, scene, *cp.view, s, cp.W, cp.H, cp.tail);
    return {std::move(ctx), std::move(canvas), band};
}

int draw_pass(RenderContext& ctx, Canvas& d, const Scene& scene, double s, const std::set<std::string>& highlights) {
    return run_pass(ctx, d, scene, s, highlights, nullptr);
}

namespace {

// A canvas that keeps the geometry of the marks and draws nothing: lines,
// polylines, polygon edges, arcs as short chords and ellipses as boxes.
// Texts and their white backgrounds are no marks.
class MarkCollector : public Traced {
public:
    using Traced::Traced;
    void ellipse(Box b, std::optional<Rgb>, std::optional<Rgb>, double) override {
        // The free body's centre ring lies under its labels.
        if (b.x1 - b.x0 <= 40.0) discs.push_back(b);
    }

    std::unique_ptr<Canvas> copy() const override { return std::make_unique<MarkCollector>(*this); }

    std::vector<Box> discs;
};

}  // namespace

void collect_marks(RenderContext& ctx, const Scene& scene, int W, int H, double s,
                   const std::set<std::string>& highlights, const TextMeasurer& measurer) {
    MarkCollector collector(W, H, measurer);
    RenderContext first;
    first.collecting = true;
    first.document = ctx.document;
    first.lead_across = ctx.lead_across;
    first.notes_below = ctx.notes_below;
    first.view_scene = ctx.view_scene;
    first.view = ctx.view;
    draw_pass(first, collector, scene, s, highlights);
    ctx.view = first.view;
    ctx.marks = std::move(collector.segs);
    ctx.discs = std::move(collector.discs);
    ctx.discs.insert(ctx.discs.end(), first.discs.begin(), first.discs.end());
    ctx.reaction_shafts = std::move(first.reaction_arrows);
}

// How many labels a drawing left out for room.
std::int64_t labels_left_out(const RenderContext& c) {
    return c.values_left_out + c.reactions_left_out + c.letters_left_out + c.load_labels_left_out +
           c.forces_left_out;
}

}  // namespace detail

int reaction_rows_height(const core::Value& scene, int width, int height, double s) {
    const int W = trunc_int(width * s), H = trunc_int(height * s);
    const View view(as_drawn(read_scene(scene), W, H, s), W, H, s);
    // The figure's middle stays where it is: the row gains half of what
    // the figure grows.
    return static_cast<int>(std::ceil(2.0 * view.reaction_rows_short / s));
}

int chain_rows_height(const core::Value& scene, int width, int height, double s) {
    const int W = trunc_int(width * s), H = trunc_int(height * s);
    const View view(as_drawn(read_scene(scene), W, H, s), W, H, s);
    return static_cast<int>(std::ceil(view.chain_rows_room / s));
}

namespace {

// What a document figure's layout leaves of its render: measured with the
// real fonts on a canvas that only collects marks, nothing drawn.
// (Each canvas measures with fonts of its own: the tries of one layout
// may be drawn side by side on spare threads, TriesAhead, and a measurer
// keeps what it measured for one thread at a time.)
struct OwnFonts {
    std::shared_ptr<const FontMeasurer> fonts = std::make_shared<const FontMeasurer>();
};
class OwnFontsCollector : private OwnFonts, public detail::MarkCollector {
public:
    OwnFontsCollector(int w, int h) : OwnFonts(), MarkCollector(w, h, *fonts) {}
    std::unique_ptr<Canvas> copy() const override { return std::make_unique<OwnFontsCollector>(*this); }
};

RenderContext document_layout(const core::Value& scene, int width, int height, double s,
                              const std::vector<std::string>& highlights, int max_width, int max_height,
                              bool in_rows = true) {
    RenderContext last;
    // (The rounds that come once its size and what it leaves out are
    // final are not run: they would change neither.)
    detail::LaterRounds later{std::shared_ptr<const core::Value>(std::shared_ptr<void>(), &scene), {}};
    detail::render_on(
        scene, width, height, s, highlights,
        [](int w, int h) { return std::unique_ptr<Canvas>(new OwnFontsCollector(w, h)); }, &last,
        {.document = true, .max_width = max_width, .max_height = max_height, .in_rows = in_rows}, &later);
    return last;
}

}  // namespace

std::pair<int, int> document_size(const core::Value& scene, int width, int height, double s,
                                  const std::vector<std::string>& highlights, int max_width, int max_height) {
    const RenderContext last = document_layout(scene, width, height, s, highlights, max_width, max_height);
    return {last.drawn_width, last.drawn_height};
}

std::int64_t document_labels_left_out(const core::Value& scene, int width, int height, double s,
                                      const std::vector<std::string>& highlights, int max_width, int max_height) {
    return labels_left_out(document_layout(scene, width, height, s, highlights, max_width, max_height));
}

bool document_whole_holds(const core::Value& scene, int width, int height, double s,
                          const std::vector<std::string>& highlights, int max_width, int max_height) {
    const RenderContext last = document_layout(scene, width, height, s, highlights, max_width, max_height, false);
    return labels_left_out(last) == 0 && !last.lead_across;
}

std::int64_t member_forces_left_out(const core::Value& scene, int width, int height, double s,
                                    const std::vector<std::string>& highlights) {
    const FontMeasurer fonts;
    RenderContext last;
    detail::render_on(
        scene, width, height, s, highlights,
        [&fonts](int w, int h) { return std::unique_ptr<Canvas>(new detail::MarkCollector(w, h, fonts)); }, &last);
    return last.forces_left_out;
}

std::optional<double> drawn_span(const core::Value& scene, int width) {
    const Scene part = detail::drawn_part(read_scene(scene), width, 1.0);
    if (part.members_not_drawn <= 0 || part.nodes.empty()) return std::nullopt;
    double x0 = part.nodes.front().x, x1 = x0;
    for (const SceneNode& n : part.nodes) x0 = std::min(x0, n.x), x1 = std::max(x1, n.x);
    return x1 - x0;
}

int drawn_parts(const core::Value& scene, int width) { return detail::parts_of(read_scene(scene), width, 1.0); }

std::optional<bool> part_holds_highlight(const core::Value& scene) {
    Scene whole = read_scene(scene);
    std::set<std::string> about;
    for (const SceneMember& m : whole.members)
        if (m.style == solution::scene_keys::STYLE_HIGHLIGHT) about.insert(m.key);
    if (about.empty()) return std::nullopt;
    // (A part's members do not hang on the width drawn.)
    const Scene part = detail::drawn_part(std::move(whole), 620, 1.0);
    // (A vertical on the column the part ends at is the next part's, drawn
    // here too: that part holds it.)
    std::map<std::string, double> x_of;
    for (const SceneNode& n : part.nodes) x_of[n.key] = n.x;
    const bool borrows = part.part_of && part.part_of->first + 1 < part.part_of->second;
    const double eps = 1e-9 * std::max(1.0, std::fabs(part.part_x1 - part.part_x0));
    const auto at_end = [&](const std::string& node) {
        const auto it = x_of.find(node);
        return it != x_of.end() && std::fabs(it->second - part.part_x1) <= 2.0 * eps;
    };
    return std::any_of(part.members.begin(), part.members.end(), [&](const SceneMember& m) {
        return about.count(m.key) != 0 && !(borrows && at_end(m.i) && at_end(m.j));
    });
}

std::optional<std::pair<double, double>> drawn_rows_extent(const core::Value& scene, int width) {
    return detail::rows_extent(detail::drawn_part(read_scene(scene), width, 1.0), width, 1.0);
}

namespace {

// A drawing laid out whose last rounds (LaterRounds) may be left: they run
// once, on the first thread to ask; one that stops (LayoutCancelled)
// leaves them to the next, and a thread that asks while another runs them
// waits for it (its own stop asked meanwhile).
class Finishing {
public:
    Finishing(std::unique_ptr<Canvas> drawn, LaterRounds::Rounds rounds)
        : drawn_(std::move(drawn)), rounds_(std::move(rounds)), done_(!rounds_) {}
    // The drawing as the rounds leave it.
    const Canvas& finished() {
        std::unique_lock hold(mutex_);
        while (!done_) {
            if (!running_) {
                running_ = true;
                const LaterRounds::Rounds rounds = rounds_;
                hold.unlock();
                std::optional<std::pair<std::unique_ptr<Canvas>, int>> better;
                try {
                    better = rounds();
                } catch (...) {
                    hold.lock();
                    running_ = false;
                    ran_.notify_all();
                    throw;
                }
                hold.lock();
                if (better) drawn_ = std::move(better->first);
                rounds_ = nullptr;
                running_ = false;
                done_ = true;
                ran_.notify_all();
                break;
            }
            ran_.wait_for(hold, std::chrono::milliseconds(10));
            if (!done_) stop_point();
        }
        return *drawn_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ran_;
    std::unique_ptr<Canvas> drawn_;
    LaterRounds::Rounds rounds_;
    bool running_ = false;
    bool done_ = false;
};

GrownDrawing lay_out_grown(std::shared_ptr<const core::Value> scene, int width, int height, double s,
                           const std::vector<std::string>& highlights, RenderOptions options) {
    RenderContext last;
    // Every size tried is laid out without painting; the drawing kept is
    // painted once, when it is asked for, and the rounds that come once
    // its size and what it leaves out are final run then (or when
    // `finish` is asked).
    LaterRounds later{scene, {}};
    auto [canvas, band] = detail::render_on(
        *scene, width, height, s, highlights,
        [](int w, int h) { return std::unique_ptr<Canvas>(new RecordedCanvas(w, h)); }, &last, options, &later);
    // The figure at the size asked (or at the size a document figure grew
    // to): a legend band below it, or a document figure drawn larger
    // still, brings the whole back into it, centred across and at the top.
    const int gw = std::max(width, last.drawn_width), gh = std::max(height, last.drawn_height);
    const int W = trunc_int(gw * s), H = trunc_int(gh * s);
    const bool rounds_left = static_cast<bool>(later.rounds);
    auto drawing = std::make_shared<Finishing>(std::move(canvas), std::move(later.rounds));
    const std::int64_t left_out = labels_left_out(last);
    GrownDrawing out{gw, gh, [drawing, W, H] {
                         platform::gfx::RgbImage img =
                             static_cast<const RecordedCanvas&>(drawing->finished()).draw();
                         if (img.width() == W && img.height() == H) return img;
                         // (A drawing as wide and no taller, its legend's band below
                         // it, stands at the top as it is.)
                         if (img.width() == W && img.height() < H) {
                             platform::gfx::RgbImage out(W, H);
                             platform::gfx::paste(out, img, 0, 0);
                             return out;
                         }
                         stop_point();
                         const double by_height = static_cast<double>(H) / img.height(),
                                      by_width = static_cast<double>(W) / img.width();
                         const bool tall = by_height <= by_width;
                         const int sw = tall ? std::clamp(trunc_int(img.width() * by_height), 1, W) : W;
                         const int sh = tall ? H : std::clamp(trunc_int(img.height() * by_width), 1, H);
                         const platform::gfx::RgbImage small = platform::gfx::resize_lanczos3(img, sw, sh);
                         platform::gfx::RgbImage out(W, H);
                         platform::gfx::paste(out, small, static_cast<int>(std::floor((W - sw) / 2.0)), 0);
                         return out;
                     },
                     left_out,
                     last.in_rows,
                     last.lead_across,
                     {}};
    if (rounds_left) out.finish = [drawing] { drawing->finished(); };
    return out;
}

}  // namespace

GrownDrawing layout_grown(core::Value scene, int width, int height, double s,
                          const std::vector<std::string>& highlights, RenderOptions options) {
    return lay_out_grown(std::make_shared<const core::Value>(std::move(scene)), width, height, s, highlights,
                         options);
}

GrownImage render_grown(const core::Value& scene, int width, int height, double s,
                        const std::vector<std::string>& highlights, RenderOptions options) {
    // (The scene outlives the drawing, painted here.)
    GrownDrawing laid = lay_out_grown(std::shared_ptr<const core::Value>(std::shared_ptr<void>(), &scene), width,
                                      height, s, highlights, options);
    stop_point();
    return {laid.paint(), laid.width, laid.height};
}

platform::gfx::RgbImage render(const core::Value& scene, int width, int height, double s,
                               const std::vector<std::string>& highlights, RenderOptions options) {
    return render_grown(scene, width, height, s, highlights, options).image;
}

}  // namespace ui_tk::figure_render
