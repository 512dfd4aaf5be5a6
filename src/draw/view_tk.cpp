#include "draw/view_tk.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "app/model_change.hpp"
#include "app/undo_history.hpp"
#include "core/numtext.hpp"
#include "draw/canvas_tk.hpp"
#include "draw/load_overlays.hpp"
#include "draw/load_overlays_tk.hpp"
#include "draw/mode_banner.hpp"
#include "draw/render.hpp"
#include "draw/split_mend.hpp"
#include "draw/view_settings_tk.hpp"
#include "logic/stores.hpp"
#include "platform/tk/fonts.hpp"

namespace draw {

namespace tk = platform::tk;

namespace {

// The steps of the start card: number, then text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> START_STEPS{{
    {"1.", "Pick a ready-made Beam, Truss, Frame or Cable\n(Geometry ribbon, right side), or draw with Node and Member."},
    {"2.", "Add supports (Fixed, Hinge, Roller) and loads (Loads tab)."},
    {"3.", "Press Run analysis on the left to get the full solution."},
}};

// Width in pixels of `text` in `font` on this display.
double text_width(app::QuorvaneApp& app, const Font& font, const std::string& text) {
    std::vector<tk::Obj> spec{tk::Obj(tk::font_family(font.family)), tk::Obj(font.size)};
    if (font.bold) spec.emplace_back("bold");
    return double(app.tk.call({"font", "measure", tk::Obj(spec), text}).as_int());
}

// The view a full redraw drew the drawing at: zoom, then origin.
using ViewKey = std::array<double, 3>;
ViewKey view_key(const app::QuorvaneApp& app) { return {app.view.zoom, app.view.origin[0], app.view.origin[1]}; }

// What the drawing keeps per window besides its store: the Tk canvas, the
// view and size timers and the letter names.
struct DrawUi {
    std::unique_ptr<TkCanvas> canvas;
    std::string canvas_path;
    tk::Timer view_redraw_job;
    tk::Timer view_tables_job;
    // The answer to the canvas's size changes, once they have settled.
    tk::Timer resize_job;
    LetterLabelCache letters;
    // A fit asked for before the canvas had its size on screen, done at the
    // first redraw after it has.
    bool fit_when_sized = false;
    // The model-change generation the side panels were last filled at: a
    // pan, zoom, resize or page switch that changed nothing refills none.
    std::optional<std::uint64_t> panels_generation;
    // The canvas's size at the last full redraw, and at the last placing of
    // what follows its edges.
    std::optional<std::array<int, 2>> drawn_size, edges_size;
    std::optional<ViewKey> drawn_view;
    // The load items, bands and marks last drawn, used again by a pass
    // that would draw them again.
    LoadOverlayMemo load_memo;
    StructureMemo structure_memo;
    // Full redraws so far, for the window's measurements.
    std::uint64_t full_redraws = 0;
};

// Whether the canvas has been given its size (until the window's geometry
// is worked out Tk gives it 1 x 1).
bool canvas_sized(app::QuorvaneApp& app) {
    return app.tk.call({"winfo", "width", *app.canvas}).as_int() > 1 &&
           app.tk.call({"winfo", "height", *app.canvas}).as_int() > 1;
}

std::map<const app::QuorvaneApp*, std::weak_ptr<DrawUi>>& registry() {
    static std::map<const app::QuorvaneApp*, std::weak_ptr<DrawUi>> r;
    return r;
}

DrawUi& ui(app::QuorvaneApp& app) {
    if (!app.canvas) throw core::ValueError("The drafting canvas is not built");
    auto& slot = registry()[&app];
    auto held = slot.lock();
    if (!held || held->canvas_path != app.canvas->path()) {
        held = std::make_shared<DrawUi>();
        held->canvas = std::make_unique<TkCanvas>(app.tk, *app.canvas);
        held->canvas_path = app.canvas->path();
        // Released with the canvas window, so timers never outlive it.
        app.tk.keep_while_exists(*app.canvas, held);
        slot = held;
    }
    return *held;
}

template <class F>
void guarded_log(std::string_view message, bool debug, F&& f) {
    try {
        f();
    } catch (const std::exception&) {
        app::log_swallowed(message, debug);
    }
}

template <class F>
void quiet(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

void status(app::QuorvaneApp& app, const std::string& text) { quiet([&] { app.update_status(text); }); }

std::string fixed2(double v) { return core::num::fixed(v, 2); }
// A stored point as a person reads it: engineering axes, y up.
std::string engineering_point(double wx, double wy) { return "(" + fixed2(wx) + "," + fixed2(-wy + 0.0) + ")"; }

void draw_axis_indicator(app::QuorvaneApp& app) {
    auto& c = canvas(app);
    draw_axis_mark(c, contrasting_color("#e5e7eb", canvas_background(c)));
}

void draw_mode_label(app::QuorvaneApp& app) {
    draw_mode_banner(canvas(app), app.view.mode_label_text, app.view.mode_label_color_or_default());
}

void run_view_tables_refresh(app::QuorvaneApp& app) {
    // A pan, zoom or resize after the panels were last filled: the read-outs
    // follow, the geometry and load tables already show the model.
    const bool tables = !side_panels_current(app);
    refresh_side_panels(app, tables);
    if (tables) ui(app).panels_generation = app.model_change.generation;
}

// The side panels' refresh VIEW_SETTLE_MS after the last view or size
// change.
void refresh_tables_later(app::QuorvaneApp& app) {
    auto& u = ui(app);
    u.view_tables_job.cancel();
    try {
        u.view_tables_job = app.tk.after(app::QuorvaneApp::VIEW_SETTLE_MS, [&app] {
            ui(app).view_tables_job = tk::Timer();
            run_view_tables_refresh(app);
        });
    } catch (const std::exception&) {
        u.view_tables_job = tk::Timer();
    }
}

// The full redraw of a view or size change, the read-outs following.
void redraw_view(app::QuorvaneApp& app) {
    redraw(app, false);
    refresh_tables_later(app);
}

void run_view_redraw(app::QuorvaneApp& app) {
    auto& u = ui(app);
    u.view_redraw_job = tk::Timer();
    if (u.fit_when_sized && canvas_sized(app)) {
        fit_view(app);
        return;
    }
    redraw_view(app);
}

// What a split changed in the drawing store, for its undo entry: the cut
// members' rows (with their places in the list) and role and release
// entries and the pieces made.  Undo puts back only these, so rows and
// entries changed since on other members stay; the pieces' ids are not
// handed out again.
struct SplitSnapshot {
    std::vector<std::pair<std::size_t, MemberRow>> cut;  // place in the list, row
    std::map<Id, std::string> roles;
    std::map<Id, Release> releases;
    std::set<Id> pieces;
};

SplitSnapshot snapshot(const DrawingStore& before, const SplitResult& res) {
    SplitSnapshot snap;
    for (const MemberRow& row : res.removed) {
        for (std::size_t k = 0; k < before.members.size(); ++k)
            if (before.members[k].id == row.id) snap.cut.emplace_back(k, row);
        if (auto it = before.member_roles.find(row.id); it != before.member_roles.end()) snap.roles.insert(*it);
        if (auto it = before.member_releases.find(row.id); it != before.member_releases.end())
            snap.releases.insert(*it);
    }
    std::sort(snap.cut.begin(), snap.cut.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& pair : res.created) snap.pieces.insert(pair.begin(), pair.end());
    return snap;
}

void undo_split(DrawingStore& d, const SplitSnapshot& snap) {
    std::erase_if(d.members, [&](const MemberRow& m) { return snap.pieces.count(m.id) != 0; });
    for (const auto& [place, row] : snap.cut) {
        const auto at = d.members.begin() + static_cast<std::ptrdiff_t>(std::min(place, d.members.size()));
        d.members.insert(at, row);
    }
    for (Id piece : snap.pieces) {
        d.member_roles.erase(piece);
        d.member_releases.erase(piece);
    }
    for (const auto& [id, role] : snap.roles) d.member_roles[id] = role;
    for (const auto& [id, rel] : snap.releases) d.member_releases[id] = rel;
}

// Splits at the point and records the undo entry with the stores' mend;
// answers whether members were cut.
bool split_with_undo(app::QuorvaneApp& app, double wx, double wy, double tol_w, std::string& unsplit_note) {
    DrawingStore& dg = store(app);
    const DrawingStore before = dg;
    const SplitResult res = split_members_at_point(dg, wx, wy, tol_w);
    if (res.created.empty()) return false;
    SplitSnapshot snap = snapshot(before, res);
    auto mend = std::make_shared<SplitMend>(SplitMend::apply(res, wx, wy));
    if (!mend->unsplit_loads().empty()) {
        // Each load by the number the Load Library lists it under.
        const auto& loads = logic::stores().loads;
        std::string ids;
        for (auto id : mend->unsplit_loads()) {
            const auto it = loads.find(id);
            const std::int64_t shown = it != loads.end() && it->second ? it->second->library_number() : id;
            ids += (ids.empty() ? "" : ", ") + core::num::integer(shown);
        }
        unsplit_note = "; re-apply load(s) " + ids + " across the split";
    }
    app::push_undo(app, "Split member(s)", [&app, snap = std::move(snap), mend] {
        mend->undo();
        undo_split(store(app), snap);
        render(app);
    });
    return true;
}

}  // namespace

void init(app::QuorvaneApp& app) { app.dg = std::make_shared<DrawingStore>(); }

DrawingStore& store(app::QuorvaneApp& app) {
    if (!app.dg) init(app);
    return *app.dg;
}

CanvasOps& canvas(app::QuorvaneApp& app) { return *ui(app).canvas; }

LoadOverlayMemo& load_overlay_memo(app::QuorvaneApp& app) { return ui(app).load_memo; }

namespace {

// The drawing store on the canvas and the panels that follow it; the load
// overlays are the caller's.
void render_drawing(app::QuorvaneApp& app, bool refresh_tables, bool view_only) {
    auto& u = ui(app);
    DrawingStore& dg = store(app);
    RenderContext ctx{dg, app.view, *u.canvas, app.units, std::nullopt, {}, &u.structure_memo};
    if (app.view.letter_labels_or_default() && (app.view.show_node_labels || app.view.show_member_labels)) {
        ctx.letters = u.letters.get(dg);
    }
    if (app.view.show_section_labels || app.view.show_material_labels) {
        const auto assignments = logic::member_property_assignments();
        const bool sec = app.view.show_section_labels, mat = app.view.show_material_labels;
        ctx.property_label = [assignments, sec, mat](Id mid) {
            const auto it = assignments.find(mid);
            if (it == assignments.end()) return std::string();
            std::vector<std::string> parts;
            if (sec && it->second.section) {
                const auto& s = *it->second.section;
                parts.push_back(!s.name.empty() ? s.name : "S" + core::num::integer(s.id));
            }
            if (mat && it->second.material) {
                const auto& m = *it->second.material;
                parts.push_back(!m.name.empty() ? m.name : "Mat " + core::num::integer(m.id));
            }
            std::string out;
            for (const auto& p : parts) out += (out.empty() ? "" : " \u00b7 ") + p;
            return out;
        };
    }
    draw::render(ctx);
    if (view_only) return;
    render_panels(app, refresh_tables);
}

}  // namespace

void render(app::QuorvaneApp& app, bool refresh_tables, bool view_only) {
    render_drawing(app, refresh_tables, view_only);
    if (view_only) return;
    // A model change or its undo moves what the loads stand on: they follow
    // at once, basic, combined or patterned.
    guarded_log("Load overlays failed", false, [&] { draw_load_overlays(app); });
    // The first joint drawn takes the start card away, the last one deleted
    // brings it back, without waiting for a full redraw.
    if (app.canvas) draw_start_card(app);
}

void redraw(app::QuorvaneApp& app, bool refresh_tables) {
    if (!app.canvas) return;
    auto& c = canvas(app);
    quiet([&] {
        auto& u = ui(app);
        ++u.full_redraws;
        u.drawn_size = u.edges_size = c.size();
        u.drawn_view = view_key(app);
    });
    quiet([&] {
        for (const char* tag : {"crosshair", "snap", "preview", "hover"}) c.remove(tag);
    });
    draw_grid(app);
    guarded_log("Canvas render failed", false, [&] { render_drawing(app, refresh_tables, !refresh_tables); });
    guarded_log("Load overlays failed", false, [&] { draw_load_overlays(app); });
    draw_start_card(app);
    if (refresh_tables) {
        app::notify_model_changed(app);
        refresh_panels_after_redraw(app);
        ui(app).panels_generation = app.model_change.generation;
    }
    quiet([&] { draw_axis_indicator(app); });
    quiet([&] { draw_mode_label(app); });
}

bool show_all_selected(app::QuorvaneApp& app) {
    if (!app.canvas || !app.dg) return false;
    auto& u = ui(app);
    RenderContext ctx{*app.dg, app.view, *u.canvas, app.units, std::nullopt, {}, &u.structure_memo};
    if (!draw::show_all_selected(ctx)) return false;
    render_panels(app, true);
    return true;
}

void redraw_loads(app::QuorvaneApp& app) {
    if (!app.canvas) return;
    guarded_log("Load overlays failed", false, [&] { draw_load_overlays(app); });
    app::notify_model_changed(app);
    refresh_panels_after_redraw(app);
}

void request_view_redraw(app::QuorvaneApp& app) {
    if (!app.canvas) return;
    auto& u = ui(app);
    if (u.view_redraw_job.pending()) return;
    try {
        u.view_redraw_job = app.tk.after(app::QuorvaneApp::VIEW_FRAME_MS, [&app] { run_view_redraw(app); });
    } catch (const std::exception&) {
        u.view_redraw_job = tk::Timer();
        redraw(app, true);
    }
}

std::uint64_t full_redraw_count(app::QuorvaneApp& app) { return app.canvas ? ui(app).full_redraws : 0; }

bool view_redraw_pending(app::QuorvaneApp& app) {
    auto& u = ui(app);
    return u.view_redraw_job.pending() || u.resize_job.pending();
}
bool view_tables_pending(app::QuorvaneApp& app) { return ui(app).view_tables_job.pending(); }
bool side_panels_current(app::QuorvaneApp& app) {
    return app.canvas && ui(app).panels_generation == app.model_change.generation;
}

void draw_grid(app::QuorvaneApp& app) {
    if (!app.canvas) return;
    auto& c = canvas(app);
    quiet([&] { c.remove("grid"); });
    if (!app.view.grid_visible) return;
    const double step = std::max(5.0, app.view.grid_step_world * app.view.zoom);
    app.view.grid_step = static_cast<int>(std::nearbyint(std::min(step, 1e9)));
    const auto [w, h] = c.size();
    ItemOptions o;
    o.fill = app.view.grid_color;
    o.tags = {"grid"};
    for (double x = core::num::floor_mod(-app.view.origin[0], step); x <= w + 1; x += step) {
        const double xr = std::nearbyint(x);
        c.create(ItemKind::Line, {xr, 0, xr, double(h)}, o);
    }
    for (double y = core::num::floor_mod(-app.view.origin[1], step); y <= h + 1; y += step) {
        const double yr = std::nearbyint(y);
        c.create(ItemKind::Line, {0, yr, double(w), yr}, o);
    }
}

namespace {

// The canvas's size once its changes have settled.  At the size and view
// of the last full redraw nothing is drawn (the edges are put back if they
// moved meanwhile); within RESIZE_SLACK_PX of that size (the side dock of
// another ribbon page), only the layers that follow the canvas's edges
// (grid, start card, axis mark, mode label); past it, or at another view,
// one full redraw, the read-outs following as after a pan.  Either way the
// side panels follow a model change they have not shown yet.  A view
// redraw still to come draws at the new size itself.
void settle_resize(app::QuorvaneApp& app) {
    auto& u = ui(app);
    if (u.fit_when_sized && canvas_sized(app)) {
        fit_view(app);
        return;
    }
    if (u.view_redraw_job.pending()) return;
    const auto size = canvas(app).size();
    const bool near = u.drawn_view == view_key(app) && u.drawn_size &&
                      std::abs(size[0] - (*u.drawn_size)[0]) <= RESIZE_SLACK_PX &&
                      std::abs(size[1] - (*u.drawn_size)[1]) <= RESIZE_SLACK_PX;
    if (!near) {
        redraw_view(app);
        return;
    }
    // Tables left behind by a change of the model not drawn yet are filled
    // as after a full redraw.
    if (!side_panels_current(app)) refresh_tables_later(app);
    if (u.edges_size == size) return;
    draw_grid(app);
    draw_start_card(app);
    quiet([&] { draw_axis_indicator(app); });
    quiet([&] { draw_mode_label(app); });
    quiet([&] {
        // The grid under the drawing, as a full redraw leaves it; the note
        // of load labels left out stays in its corner.
        app.tk.call({*app.canvas, "lower", "grid"});
        const auto from = u.edges_size.value_or(size);
        app.tk.call({*app.canvas, "move", LOAD_NOTE_TAG, size[0] - from[0], size[1] - from[1]});
    });
    u.edges_size = size;
}

}  // namespace

void canvas_size_changed(app::QuorvaneApp& app) {
    if (!app.canvas) return;
    auto& u = ui(app);
    // A stage switch takes one side panel away and docks the next, and the
    // window's geometry passes through several sizes on the way: each change
    // starts the wait again.  The wait ends when the events queued meanwhile
    // have run (a change among them starts it again) and the geometry
    // managers' pending passes are done, so only the size the window
    // settles at is drawn, however long a pass on the way took.
    u.resize_job.cancel();
    try {
        u.resize_job = app.tk.after(app::QuorvaneApp::VIEW_FRAME_MS, [&app] {
            if (!app.canvas) return;
            ui(app).resize_job = app.tk.after_idle([&app] {
                if (!app.canvas) return;
                ui(app).resize_job = tk::Timer();
                quiet([&] { app.tk.update_idletasks(); });
                if (!app.canvas || ui(app).resize_job.pending()) return;
                settle_resize(app);
            });
        });
    } catch (const std::exception&) {
        u.resize_job = tk::Timer();
        settle_resize(app);
    }
}

tk::Binding bind_canvas_resize(app::QuorvaneApp& app) {
    if (!app.canvas) return {};
    return app.tk.bind(*app.canvas, "<Configure>", [&app](const tk::Event&) { canvas_size_changed(app); });
}

void show_mode_label(app::QuorvaneApp& app, const std::string& text, const std::string& color) {
    std::string up = text;
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    app.view.mode_label_text = up;
    app.view.mode_label_color = color;
    if (app.canvas) quiet([&] { draw_mode_label(app); });
}

void draw_start_card(app::QuorvaneApp& app) {
    guarded_log("Start card draw failed", true, [&] {
        auto& c = canvas(app);
        c.remove("start_card");
        if (!store(app).nodes.empty()) return;
        const auto [W, H] = c.size();
        if (W < 200 || H < 200) return;
        const double x0 = (W - 460) / 2.0, y0 = std::max(20.0, (H - 196) / 2.0 - 40);
        ItemOptions r;
        r.fill = "#f8fafc";
        r.outline = "#94a3b8";
        r.tags = {"start_card"};
        c.create(ItemKind::Rectangle, {x0, y0, x0 + 460, y0 + 196}, r);
        ItemOptions head;
        head.text = "Start a model";
        head.fill = "#0f172a";
        head.anchor = "nw";
        head.font = Font{"Segoe UI", 14, true};
        head.tags = {"start_card"};
        c.create(ItemKind::Text, {x0 + 24, y0 + 22}, head);
        // Each step's text hangs right of its number (as far as "1.  "
        // reaches), so a line the canvas wraps starts under the text.
        ItemOptions step;
        step.fill = "#1e293b";
        step.anchor = "nw";
        step.font = Font{"Segoe UI", 10, false};
        step.tags = {"start_card"};
        const double indent = text_width(app, *step.font, "1.  ");
        double y = y0 + 62;
        for (const auto& [number, text] : START_STEPS) {
            step.text = std::string(number);
            step.text_width.reset();
            c.create(ItemKind::Text, {x0 + 24, y}, step);
            step.text = std::string(text);
            step.text_width = 420 - indent;
            const long long id = c.create(ItemKind::Text, {x0 + 24 + indent, y}, step);
            const auto box = c.bbox(core::num::integer(id));
            y = box ? (*box)[3] : y + 18;
        }
    });
}

void keep_start_card_on_top(app::QuorvaneApp& app) {
    auto& c = canvas(app);
    if (!c.bbox("start_card")) return;
    for (const char* tag : {"crosshair", "snap", "preview", "hover"}) {
        if (c.bbox(tag)) c.tag_lower(tag, "start_card");
    }
}

void zoom_at(app::QuorvaneApp& app, int x, int y, int direction) {
    auto& v = app.view;
    const double factor = direction > 0 ? 1.1 : 0.9090909090909091;
    const double nz = std::max(0.05, std::min(400.0, v.zoom * factor));
    if (nz == v.zoom) return;
    const double wx = (x + v.origin[0]) / v.zoom, wy = (y + v.origin[1]) / v.zoom;
    v.zoom = nz;
    v.origin = {wx * v.zoom - x, wy * v.zoom - y};
    request_view_redraw(app);
}

void fit_view(app::QuorvaneApp& app) {
    auto& u = ui(app);
    u.fit_when_sized = false;
    const auto& nodes = store(app).nodes;
    if (nodes.empty()) return;
    // A canvas not on screen yet (a project opened at start-up, or while
    // another workspace is in front) has no size to fit to: the fit waits
    // for its first redraw at its real size.
    u.fit_when_sized = !canvas_sized(app);
    if (u.fit_when_sized) return;
    const auto sz = canvas(app).size();
    fit_view_to(store(app), sz[0], sz[1], app.view);
    redraw(app);
}

std::optional<std::string> pointer_status_text(const ViewState& view, double cx, double cy) {
    if (view.zoom == 0) return std::nullopt;
    const double X = (cx + view.origin[0]) / view.zoom;
    const double Y = -(cy + view.origin[1]) / view.zoom;
    // The drawing's own metres in every display system, so the unit is said.
    return "Pointer at X = " + fixed2(X) + " m, Y = " + fixed2(Y + 0.0) + " m";
}

void create_node(app::QuorvaneApp& app, double wx, double wy) {
    DrawingStore& dg = store(app);
    if (app.view.snap_enabled) {
        const double g = app.view.grid_step_world;
        if (g > 0 && std::isfinite(g)) {
            wx = std::nearbyint(wx / g) * g + 0.0;
            wy = std::nearbyint(wy / g) * g + 0.0;
        }
    }
    const double tol_w = pick_tolerance(app.view.zoom);
    for (const auto& m : dg.members) {
        const auto h = point_on_segment_world(m.x0, m.y0, m.x1, m.y1, wx, wy, tol_w);
        if (h.hit) {
            wx = h.px;
            wy = h.py;
            break;
        }
    }
    std::string note;
    if (const auto existing = node_at_world(dg, wx, wy, tol_w)) {
        bool split = false;
        try {
            split = split_with_undo(app, existing->x, existing->y, tol_w, note);
        } catch (const std::exception&) {
            split = false;
        }
        if (split) {
            status(app, "Split member(s) at existing node" + note);
            render(app);
        } else {
            status(app, "Node " + joint_name(app, existing->id) + " already exists @ " +
                            engineering_point(existing->x, existing->y) + "; skip duplicate");
        }
        return;
    }
    const Id nid = dg.add_node_direct(wx, wy);
    // Named as the canvas letters it now; undone, the drawing is back to
    // this state, so the name still holds then.
    app::push_undo(app, "Node " + joint_name(app, nid), [&app, nid] {
        auto& nodes = store(app).nodes;
        std::erase_if(nodes, [nid](const NodeRow& r) { return r.id == nid; });
        render(app);
    });
    bool split = false;
    try {
        split = split_with_undo(app, wx, wy, tol_w, note);
    } catch (const std::exception&) {
        split = false;
        note.clear();
    }
    status(app, split ? "Node created; split member(s)" + note : std::string("Node created"));
    render(app);
}

void create_member(app::QuorvaneApp& app, double wx0, double wy0, double wx1, double wy1) {
    DrawingStore& dg = store(app);
    if (member_overlaps_existing(dg, wx0, wy0, wx1, wy1)) {
        status(app, "Member overlaps an existing member; creation skipped");
        return;
    }
    const Id mid = dg.append_member_direct(wx0, wy0, wx1, wy1);
    const std::string name = member_name(app, mid);
    app::push_undo(app, "Member " + name, [&app, mid] {
        auto& members = store(app).members;
        std::erase_if(members, [mid](const MemberRow& r) { return r.id == mid; });
        render(app);
    });
    status(app, "Member " + name + ": " + engineering_point(wx0, wy0) + " -> " + engineering_point(wx1, wy1));
    render(app);
}

void create_node_world_canvas(app::QuorvaneApp& app, double cx, double cy) {
    const auto w = to_world(app.view, cx, cy);
    create_node(app, w[0], w[1]);
}

void create_member_world_canvas(app::QuorvaneApp& app, double cx0, double cy0, double cx1, double cy1) {
    const auto a = to_world(app.view, cx0, cy0);
    const auto b = to_world(app.view, cx1, cy1);
    create_member(app, a[0], a[1], b[0], b[1]);
}

std::pair<int, int> add_nodes_from_coordinates(app::QuorvaneApp& app,
                                               const std::vector<std::array<CoordinateValue, 2>>& coordinates) {
    DrawingStore& dg = store(app);
    auto key = [](double x, double y) {
        // Correctly rounded to 9 decimals, ties to even; never "-0".
        return std::pair{core::num::fixed(x, 9), core::num::fixed(y, 9)};
    };
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& n : dg.nodes) seen.insert(key(n.x, n.y));
    std::vector<Id> added;
    int skipped = 0;
    auto read = [](const CoordinateValue& v) -> std::optional<double> {
        if (const double* d = std::get_if<double>(&v)) return *d;
        return core::num::parse_real(std::get<std::string>(v));
    };
    for (const auto& pair : coordinates) {
        const auto x = read(pair[0]), y = read(pair[1]);
        if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y) || !seen.insert(key(*x, *y)).second) {
            ++skipped;
            continue;
        }
        added.push_back(dg.add_node_direct(*x, *y));
    }
    if (!added.empty()) {
        quiet([&] {
            app::push_undo(app, "Add coordinate nodes", [&app, added] {
                auto& nodes = store(app).nodes;
                std::erase_if(nodes, [&](const NodeRow& r) {
                    return std::find(added.begin(), added.end(), r.id) != added.end();
                });
                render(app);
            });
        });
    }
    render(app);
    return {static_cast<int>(added.size()), skipped};
}

bool update_node_coordinates(app::QuorvaneApp& app, Id node_id, double wx, double wy) {
    if (!std::isfinite(wx) || !std::isfinite(wy)) {
        status(app, "Node coordinates must be finite values");
        return false;
    }
    DrawingStore& dg = store(app);
    const auto row = std::find_if(dg.nodes.begin(), dg.nodes.end(), [&](const NodeRow& r) { return r.id == node_id; });
    if (row == dg.nodes.end()) {
        status(app, "Node " + core::num::integer(node_id) + " no longer exists");
        return false;
    }
    const double ox = row->x, oy = row->y;
    if (same_point(wx, wy, ox, oy)) return true;
    for (const auto& n : dg.nodes) {
        if (n.id != node_id && same_point(n.x, n.y, wx, wy)) {
            status(app, "A node already exists at those coordinates; no change made");
            return false;
        }
    }
    std::vector<MemberRow> members = dg.members;
    for (auto& m : members) {
        if (same_point(m.x0, m.y0, ox, oy)) {
            m.x0 = wx;
            m.y0 = wy;
        }
        if (same_point(m.x1, m.y1, ox, oy)) {
            m.x1 = wx;
            m.y1 = wy;
        }
        if (same_point(m.x0, m.y0, m.x1, m.y1)) {
            status(app, "That move would create a zero-length member; no change made");
            return false;
        }
    }
    auto before_nodes = dg.nodes;
    auto before_members = dg.members;
    const auto before_start = dg.member_start;
    for (auto& n : dg.nodes) {
        if (n.id == node_id) {
            n.x = wx;
            n.y = wy;
        }
    }
    dg.members = std::move(members);
    if (dg.member_start && same_point((*dg.member_start)[0], (*dg.member_start)[1], ox, oy)) {
        dg.member_start = std::array<double, 2>{wx, wy};
    }
    // The joint's name where it now stands (the letters follow positions).
    const std::string nid = joint_name(app, node_id);
    quiet([&] {
        app::push_undo(app, "Edit node " + nid + " coordinates",
                       [&app, before_nodes = std::move(before_nodes), before_members = std::move(before_members),
                        before_start] {
                           DrawingStore& d = store(app);
                           d.nodes = before_nodes;
                           d.members = before_members;
                           d.member_start = before_start;
                           render(app);
                       });
    });
    render(app);
    status(app, "Node " + nid + " coordinates updated");
    return true;
}

Names names(app::QuorvaneApp& app) {
    Names out;
    try {
        if (app.view.letter_labels_or_default() && app.canvas) out.letters = ui(app).letters.get(store(app));
    } catch (const std::exception&) {
        out.letters.reset();
    }
    return out;
}

std::string joint_name(app::QuorvaneApp& app, Id node_id) { return names(app).joint(node_id); }

namespace {
// The member a text names.  The analysis texts always name members by the
// drawing's letters, so these are read even while the letter view is off.
std::optional<Id> member_of_name(app::QuorvaneApp& app, std::string_view name) {
    Names read = names(app);
    if (!read.letters && app.canvas) {
        try {
            read.letters = ui(app).letters.get(store(app));
        } catch (const std::exception&) {
            read.letters.reset();
        }
    }
    return read.member_id(name);
}

// The names of member_of_name, taken once for a run of lookups.
std::function<std::optional<Id>(std::string_view)> member_reader(app::QuorvaneApp& app) {
    auto read = std::make_shared<Names>(names(app));
    if (!read->letters && app.canvas) {
        try {
            read->letters = ui(app).letters.get(store(app));
        } catch (const std::exception&) {
            read->letters.reset();
        }
    }
    return [read](std::string_view name) { return read->member_id(name); };
}
}  // namespace

std::string member_name(app::QuorvaneApp& app, Id member_id) { return names(app).member(member_id); }

namespace {
// Every control of a name switch shows the state, whatever changed it (a
// key, the ribbon, the sidebar); one that refuses the value is skipped.
void show_in_controls(std::initializer_list<tk::Var*> controls, bool enabled) {
    for (tk::Var* var : controls) {
        quiet([&] {
            if (var) var->set(enabled ? "1" : "0");
        });
    }
}
}  // namespace

void set_node_labels(app::QuorvaneApp& app, bool enabled) {
    app.view.show_node_labels = enabled;
    show_in_controls({app.installed.joint_names_var, app.installed.ribbon_node_labels_var}, enabled);
    quiet([&] { render(app); });
    status(app, std::string("Node labels: ") + (enabled ? "ON" : "OFF"));
}
void toggle_node_labels(app::QuorvaneApp& app) { set_node_labels(app, !app.view.show_node_labels); }
void set_member_labels(app::QuorvaneApp& app, bool enabled) {
    app.view.show_member_labels = enabled;
    show_in_controls({app.installed.member_names_var, app.installed.ribbon_member_labels_var}, enabled);
    quiet([&] { render(app); });
    status(app, std::string("Member labels: ") + (enabled ? "ON" : "OFF"));
}
void toggle_member_labels(app::QuorvaneApp& app) { set_member_labels(app, !app.view.show_member_labels); }

bool start_angle_label_drag(app::QuorvaneApp& app, int sx, int sy) {
    const auto key = angle_label_at(canvas(app), sx, sy);
    if (!key) return false;
    store(app).angle_drag = AngleDrag{*key, sx, sy};
    return true;
}

bool drag_angle_label(app::QuorvaneApp& app, int sx, int sy) {
    DrawingStore& dg = store(app);
    if (!dg.angle_drag) return false;
    if (!dg.angle_label_offsets) dg.angle_label_offsets.emplace();
    auto& off = (*dg.angle_label_offsets)[dg.angle_drag->key];
    off[0] += sx - dg.angle_drag->x;
    off[1] += sy - dg.angle_drag->y;
    dg.angle_drag->x = sx;
    dg.angle_drag->y = sy;
    render(app, false, true);
    return true;
}

bool end_angle_label_drag(app::QuorvaneApp& app) {
    DrawingStore& dg = store(app);
    const bool had = dg.angle_drag.has_value();
    dg.angle_drag.reset();
    return had;
}

void install_draw_hooks(app::Hooks& hooks) {
    install_view_settings_hooks(hooks);
    hooks.drawing.init = [](app::QuorvaneApp& a) { init(a); };
    hooks.drawing.set_tool = [](app::QuorvaneApp& a, app::Tool) {
        quiet([&] { canvas(a).remove("preview"); });
        store(a).member_start.reset();
    };
    hooks.drawing.toggle_node_labels = [](app::QuorvaneApp& a) { toggle_node_labels(a); };
    hooks.drawing.toggle_member_labels = [](app::QuorvaneApp& a) { toggle_member_labels(a); };
    hooks.view.draw_grid = [](app::QuorvaneApp& a) { draw_grid(a); };
    hooks.view.redraw = [](app::QuorvaneApp& a) { redraw(a); };
    hooks.view.redraw_loads = [](app::QuorvaneApp& a) { redraw_loads(a); };
    hooks.view.member_name = [](app::QuorvaneApp& a, std::int64_t id) { return member_name(a, id); };
    hooks.view.member_id = [](app::QuorvaneApp& a, std::string_view name) { return member_of_name(a, name); };
    hooks.view.member_reader = [](app::QuorvaneApp& a) { return member_reader(a); };
    // The canvas's own size changes (bound in the main window).
    hooks.view.request_view_redraw = [](app::QuorvaneApp& a) { canvas_size_changed(a); };
    hooks.view.zoom_at = [](app::QuorvaneApp& a, int x, int y, int d) { zoom_at(a, x, y, d); };
    hooks.view.show_mode_label = [](app::QuorvaneApp& a, const std::string& t) { show_mode_label(a, t); };
    hooks.view.on_mouse_wheel = [](app::QuorvaneApp& a, const tk::Event& e) {
        zoom_at(a, e.x, e.y, e.delta > 0 ? 1 : -1);
        return true;
    };
    hooks.view.on_pan_start = [](app::QuorvaneApp& a, const tk::Event& e) {
        a.view.panning = true;
        a.view.pan_start = {double(e.x), double(e.y)};
        a.view.origin_start = a.view.origin;
        return false;
    };
    hooks.view.on_pan_move = [](app::QuorvaneApp& a, const tk::Event& e) {
        if (!a.view.panning_or_default()) return false;
        a.view.origin = {a.view.origin_start[0] - (e.x - a.view.pan_start[0]),
                         a.view.origin_start[1] - (e.y - a.view.pan_start[1])};
        request_view_redraw(a);
        return false;
    };
    hooks.view.on_pan_end = [](app::QuorvaneApp& a, const tk::Event&) {
        a.view.panning = false;
        return false;
    };
    hooks.view.fit_view = [](app::QuorvaneApp& a) { fit_view(a); };
    // The point tool's click: a node where the pointer is.
    hooks.editing.on_left_click = [](app::QuorvaneApp& a, const tk::Event& e) {
        if (a.tools.active_tool == app::Tool::POINT) {
            create_node_world_canvas(a, e.x, e.y);
            return true;
        }
        if (start_angle_label_drag(a, e.x, e.y)) return true;
        return false;
    };
    hooks.editing.on_left_drag = [](app::QuorvaneApp& a, const tk::Event& e) { return drag_angle_label(a, e.x, e.y); };
    hooks.editing.on_left_release = [](app::QuorvaneApp& a, const tk::Event&) { return end_angle_label_drag(a); };
}

}  // namespace draw
