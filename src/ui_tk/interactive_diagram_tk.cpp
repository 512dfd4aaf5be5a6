#include "ui_tk/interactive_diagram_tk.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/numtext.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/diagram_views.hpp"
#include "ui_tk/hook_slot.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace dv = diagram_views;
using tk::Obj;
using tk::Widget;

namespace {
constexpr const char* HINT = "Drag a value label to move it  \u2022  Ctrl + wheel to zoom  \u2022  right-drag to move the view";
constexpr const char* BAR_BG = "#f8fafc";
}  // namespace

namespace {

// The image's pixels as straight RGBA bytes, rows 4 × width apart.
std::vector<std::uint8_t> rgba_bytes(const platform::gfx::RgbImage& image) {
    const int w = image.width(), h = image.height();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const std::uint32_t* words = image.words();
    for (std::size_t k = 0, n = bytes.size() / 4; k < n; ++k) {
        bytes[4 * k] = static_cast<std::uint8_t>(words[k] >> 16);
        bytes[4 * k + 1] = static_cast<std::uint8_t>(words[k] >> 8);
        bytes[4 * k + 2] = static_cast<std::uint8_t>(words[k]);
        bytes[4 * k + 3] = 255;
    }
    return bytes;
}

HookSlot& draw_observer() {
    static auto* hook = new HookSlot();  // read by late workers too
    return *hook;
}

// The scene without its value labels (those are canvas items).
void strip_labels(core::Value& base) {
    if (base.is_map())
        if (core::Value* d = base.find("diagram"); d != nullptr && d->is_map())
            if (core::Value* members = d->find("members"); members != nullptr && members->is_list())
                for (core::Value& m : members->as_list())
                    if (m.is_map()) m.as_map().insert_or_assign("labels", core::Value(core::Value::List{}));
}

}  // namespace

void put_image(tk::Photo& photo, const platform::gfx::RgbImage& image) {
    const std::vector<std::uint8_t> bytes = rgba_bytes(image);
    photo.put_rgba(bytes.data(), image.width(), image.height(), image.width() * 4);
}

void set_diagram_draw_observer(std::function<void()> observer) {
    draw_observer().set(std::move(observer));
}

// One drawing's result, filled by the worker and taken by the poll.
struct InteractiveDiagram::Drawn {
    int gen = 0;
    double zoom = 1.0;
    std::mutex mutex;
    bool done = false;
    bool failed = false;
    // Told to stop (the program ending): nothing to show, and no failure.
    bool cancelled = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<figure_render::DiagramLabelRecord> labels;
};


InteractiveDiagram::InteractiveDiagram(tk::Interp& t, const Widget& parent, solution::schema::FigureScene scene,
                                       std::vector<std::string> highlights_)
    : tk(t), highlights(std::move(highlights_)), scene_(std::move(scene)) {
    zoom_text = tk.var("100%");
    frame = tk.unique_child(parent, "diagram");
    tk.call({"frame", frame, "-background", "#ffffff"});
    const Widget bar = frame.child("bar");
    tk.call({"frame", bar, "-background", BAR_BG, "-padx", 5, "-pady", 4});
    tk.call({"pack", bar, "-side", "top", "-fill", "x"});
    const auto button = [&](const char* name, const char* text, std::function<void()> fn, int width) {
        commands_.push_back(tk.command(std::move(fn)));
        const Widget b = bar.child(name);
        if (width > 0) tk.call({"ttk::button", b, "-text", text, "-width", width, "-command", commands_.back()});
        else tk.call({"ttk::button", b, "-text", text, "-command", commands_.back()});
        return b;
    };
    minus_btn = button("minus", "\u2212", [this] { set_zoom(zoom / dv::ZOOM_STEP); }, 3);
    plus_btn = button("plus", "+", [this] { set_zoom(zoom * dv::ZOOM_STEP); }, 3);
    actual_btn = button("actual", "Actual size", [this] { set_zoom(1.0); }, 0);
    reset_btn = button("reset", "Reset labels", [this] { reset_labels(); }, 0);
    tk.call({"pack", minus_btn, "-side", "left"});
    tk.call({"pack", plus_btn, "-side", "left", "-padx", Obj::list({3, 0})});
    tk.call({"pack", actual_btn, "-side", "left", "-padx", Obj::list({6, 0})});
    tk.call({"pack", reset_btn, "-side", "left", "-padx", Obj::list({8, 0})});
    const Widget readout = bar.child("zoom");
    tk.call({"label", readout, "-textvariable", zoom_text, "-background", BAR_BG, "-foreground", "#334155", "-font",
             style::controls::tk_font("Segoe UI", 9, true)});
    tk.call({"pack", readout, "-side", "left", "-padx", 8});
    const Widget hint = bar.child("hint");
    tk.call({"label", hint, "-text", HINT, "-background", BAR_BG, "-foreground", "#64748b", "-font",
             style::controls::tk_font("Segoe UI", 9)});
    tk.call({"pack", hint, "-side", "right"});

    // Said under the bar where the figure leaves values out for room.
    note = frame.child("note");
    tk.call({"label", note, "-text", "", "-background", "#ffffff", "-foreground", "#475569", "-anchor", "w", "-font",
             style::controls::tk_font("Segoe UI", 9)});
    const Widget holder = frame.child("holder");
    tk.call({"frame", holder, "-background", "#ffffff"});
    tk.call({"pack", holder, "-fill", "both", "-expand", 1});
    canvas = holder.child("canvas");
    tk.call({"canvas", canvas, "-background", "#ffffff", "-highlightthickness", 1, "-highlightbackground", "#cbd5e1",
             "-width", WIDTH, "-height", HEIGHT});
    const Widget hbar = holder.child("hbar"), vbar = holder.child("vbar");
    tk.call({"ttk::scrollbar", hbar, "-orient", "horizontal", "-command", Obj::list({canvas, "xview"})});
    tk.call({"ttk::scrollbar", vbar, "-orient", "vertical", "-command", Obj::list({canvas, "yview"})});
    tk.call({canvas, "configure", "-xscrollcommand", style::controls::autohide(tk, hbar), "-yscrollcommand",
             style::controls::autohide(tk, vbar)});
    tk.call({"grid", canvas, "-row", 0, "-column", 0, "-sticky", "nsew"});
    tk.call({"grid", vbar, "-row", 0, "-column", 1, "-sticky", "ns"});
    tk.call({"grid", hbar, "-row", 1, "-column", 0, "-sticky", "ew"});
    tk.call({"grid", "rowconfigure", holder, 0, "-weight", 1});
    tk.call({"grid", "columnconfigure", holder, 0, "-weight", 1});

    for (const char* seq : {"<Control-MouseWheel>", "<Control-Button-4>", "<Control-Button-5>"})
        bindings_.push_back(tk.bind_break(canvas, seq, [this](const tk::Event& e) { return wheel_zoom(e); }, true));
    for (int b : {2, 3}) {
        bindings_.push_back(tk.bind_break(canvas, "<ButtonPress-" + std::to_string(b) + ">", [this](const tk::Event& e) {
            tk.call({canvas, "scan", "mark", e.x, e.y});
            return true;
        }, true));
        bindings_.push_back(tk.bind_break(canvas, "<B" + std::to_string(b) + "-Motion>", [this](const tk::Event& e) {
            tk.call({canvas, "scan", "dragto", e.x, e.y, 1});
            return true;
        }, true));
    }
    // The label items' events, bound once on their common tag; the item
    // under the pointer ("current") tells which label.
    press_cmd_ = tk.command([this](const std::vector<Obj>& a) {
        if (a.size() >= 2) {
            const auto items = tk.call({canvas, "find", "withtag", "current"}).as_strings();
            const auto it = items.empty() ? item_labels_.end() : item_labels_.find(Obj(items.front()).as_int());
            if (it != item_labels_.end()) label_start(it->second, a[0].as_double(), a[1].as_double());
        }
        return Obj("break");
    });
    motion_cmd_ = tk.command([this](const std::vector<Obj>& a) {
        if (a.size() >= 2) label_move(a[0].as_double(), a[1].as_double());
        return Obj("break");
    });
    release_cmd_ = tk.command([this] {
        label_end();
        return Obj("break");
    });
    hover_cmd_ = tk.command([this](const std::vector<Obj>& a) {
        tk.call({canvas, "configure", "-cursor", a.empty() ? Obj("") : a[0]});
    });
    tk.call({canvas, "bind", "diagram_value", "<Enter>", Obj::list({hover_cmd_, "fleur"}).str()});
    tk.call({canvas, "bind", "diagram_value", "<Leave>", Obj::list({hover_cmd_, ""}).str()});
    tk.call({canvas, "bind", "diagram_value", "<ButtonPress-1>", Obj::list({press_cmd_, "%x", "%y"}).str()});
    tk.call({canvas, "bind", "diagram_value", "<B1-Motion>", Obj::list({motion_cmd_, "%x", "%y"}).str()});
    tk.call({canvas, "bind", "diagram_value", "<ButtonRelease-1>", Obj::list({release_cmd_}).str()});
    // The scroll region of the figure to come, set before the canvas is
    // first shown: the scroll bars find nothing to show on their first
    // layout, and the figure's arrival changes nothing of the geometry
    // (set later, on a canvas still being laid out, the bars could push
    // each other in and out for ever).
    tk.call({canvas, "configure", "-scrollregion", Obj::list({0, 0, WIDTH, HEIGHT})});
    show_message(DRAWING);
    render();
}

InteractiveDiagram::~InteractiveDiagram() {
    gen_->fetch_add(1);
    poll_job_.cancel();
    label_job_.cancel();
    bindings_.clear();
    try {
        if (tk.exists(frame)) tk.call({"destroy", frame});
    } catch (...) {
    }
}

void InteractiveDiagram::pack(std::initializer_list<Obj> options) {
    std::vector<Obj> words{Obj("pack"), Obj(frame)};
    words.insert(words.end(), options.begin(), options.end());
    tk.call(words);
}

// The worker's part: the figure at the job's zoom and its labels' layout,
// given up (nothing filled but `done`) once `current` moves on.
void InteractiveDiagram::draw(const std::shared_ptr<Drawn>& job, const std::atomic<int>& current,
                 const solution::schema::FigureScene& scene, const std::vector<std::string>& highlights,
                 const std::function<void()>& observer) {
    std::vector<std::uint8_t> rgba;
    std::vector<figure_render::DiagramLabelRecord> labels;
    int w = 0, h = 0;
    bool failed = false, cancelled = false;
    try {
        const paged_layout::PaintStop stale([&current, gen = job->gen] { return current.load() != gen; });
        if (current.load() == job->gen) {
            if (observer) observer();
            core::Value whole = scene.value();
            labels = figure_render::diagram_label_layout(whole, WIDTH, HEIGHT, job->zoom);
            strip_labels(whole);
            const platform::gfx::RgbImage image = figure_render::render(whole, WIDTH, HEIGHT, job->zoom, highlights,
                                                                             {.notes_below = true});
            w = image.width();
            h = image.height();
            rgba = rgba_bytes(image);
        }
    } catch (const paged_layout::LayoutCancelled&) {
        rgba.clear();
    } catch (...) {
        failed = true;
    }
    // Stopped before or while drawing: nothing to show.
    if (!failed && rgba.empty()) cancelled = true;
    std::lock_guard lock(job->mutex);
    job->rgba = std::move(rgba);
    job->labels = std::move(labels);
    job->width = w;
    job->height = h;
    job->failed = failed;
    job->cancelled = cancelled;
    job->done = true;
}

void InteractiveDiagram::render() {
    auto job = std::make_shared<Drawn>();
    job->gen = gen_->fetch_add(1) + 1;
    job->zoom = zoom;
    poll_job_.cancel();
    label_job_.cancel();
    drawing_ = true;
    auto work = [job, current = gen_, scene = scene_, highlights = highlights, observer = draw_observer().get()] {
        draw(job, *current, scene, highlights, observer);
    };
    // No thread (the program is ending, or none can start): drawn here.
    if (!solution_viewer::start_display_worker(work)) work();
    poll(std::move(job));
}

void InteractiveDiagram::stop() {
    gen_->fetch_add(1);
    poll_job_.cancel();
    label_job_.cancel();
    drawing_ = false;
}

void InteractiveDiagram::poll(std::shared_ptr<Drawn> job) {
    if (job->gen != gen_->load()) return;
    {
        std::lock_guard lock(job->mutex);
        if (!job->done) {
            poll_job_ = tk.after(POLL_MS, [this, job] { poll(job); });
            return;
        }
    }
    if (!tk.exists(canvas)) {
        drawing_ = false;
        return;
    }
    if (job->failed || job->cancelled) {
        drawing_ = false;
        if (job->failed && renders == 0) show_message(FAILED);
        return;
    }
    show(*job);
}

void InteractiveDiagram::show_message(const char* text) {
    tk.call({canvas, "delete", "all"});
    tk.call({canvas, "create", "text", WIDTH / 2, HEIGHT / 2, "-anchor", "center", "-text", text, "-fill", "#475569",
             "-font", style::controls::tk_font("Segoe UI", 11), "-tags", "diagram_message"});
}

void InteractiveDiagram::show(Drawn& job) {
    tk::Photo fresh = tk.photo();
    fresh.put_rgba(job.rgba.data(), job.width, job.height, job.width * 4);
    job.rgba = {};
    tk.call({canvas, "delete", "all"});
    item_labels_.clear();
    tk.call({canvas, "create", "image", 0, 0, "-anchor", "nw", "-image", fresh, "-tags", "diagram_image"});
    photo = std::move(fresh);  // the old photo is deleted here
    tk.call({canvas, "configure", "-scrollregion", Obj::list({0, 0, job.width, job.height})});
    shown_zoom_ = job.zoom;
    ++renders;
    if (anchor_) {
        tk.call({canvas, "xview", "moveto", dv::view_fraction(anchor_->world_x, job.zoom, anchor_->x, WIDTH * job.zoom)});
        tk.call({canvas, "yview", "moveto", dv::view_fraction(anchor_->world_y, job.zoom, anchor_->y, HEIGHT * job.zoom)});
        anchor_.reset();
    }
    drag.reset();
    label_sources.clear();
    labels_ = std::move(job.labels);
    // A value the layout found no room for is not drawn over the others:
    // the view counts it, as the figures do.
    const auto kept = std::stable_partition(labels_.begin(), labels_.end(),
                                            [](const figure_render::DiagramLabelRecord& r) { return !r.left_out; });
    const auto left_out = static_cast<std::int64_t>(labels_.end() - kept);
    labels_.erase(kept, labels_.end());
    if (left_out > 0) {
        tk.call({note, "configure", "-text", left_out_note(left_out)});
        tk.call({"pack", note, "-side", "top", "-fill", "x", "-padx", 6, "-before", frame.child("holder")});
    } else {
        tk.call({note, "configure", "-text", ""});
        tk.call({"pack", "forget", note});
    }
    // (A moved label is led back to where its ordinate ends as drawn.)
    for (const auto& rec : labels_) label_sources[rec.key] = {rec.lead_x, rec.lead_y};
    placed_ = 0;
    place_labels();
}

std::string InteractiveDiagram::left_out_note(std::int64_t n) {
    return core::num::integer(n) + (n == 1 ? " value" : " values") +
           " left out for room: see the tables.";
}

void InteractiveDiagram::place_labels() {
    const std::size_t end = std::min(labels_.size(), placed_ + std::max<std::size_t>(labels_per_event, 1));
    for (; placed_ < end; ++placed_) {
        const auto& rec = labels_[placed_];
        const auto it = label_offsets.find(rec.key);
        const auto [dx, dy] = it != label_offsets.end() ? it->second : std::pair{0.0, 0.0};
        create_label(placed_, rec.x + dx * shown_zoom_, rec.y + dy * shown_zoom_);
    }
    if (placed_ < labels_.size()) {
        label_job_ = tk.after(1, [this] { place_labels(); });
        return;
    }
    drawing_ = false;
}

void InteractiveDiagram::set_zoom(double value, std::optional<double> anchor_x, std::optional<double> anchor_y) {
    const double new_zoom = dv::diagram_zoom(value);
    if (std::fabs(new_zoom - zoom) < 1e-9) return;
    const double ax = anchor_x ? *anchor_x : tk.call({"winfo", "width", canvas}).as_double() / 2.0;
    const double ay = anchor_y ? *anchor_y : tk.call({"winfo", "height", canvas}).as_double() / 2.0;
    // The figure point under the anchor in the figure on show.
    anchor_ = Anchor{tk.call({canvas, "canvasx", ax}).as_double() / shown_zoom_,
                     tk.call({canvas, "canvasy", ay}).as_double() / shown_zoom_, ax, ay};
    zoom = new_zoom;
    zoom_text.set(dv::zoom_text(zoom));
    render();
}

void InteractiveDiagram::reset_labels() {
    label_offsets.clear();
    if (poll_job_.pending()) return;  // the figure being drawn places them so
    label_job_.cancel();
    drag.reset();
    tk.call({canvas, "delete", "diagram_value"});
    tk.call({canvas, "delete", "diagram_leader"});
    item_labels_.clear();
    placed_ = 0;
    drawing_ = true;
    place_labels();
}

bool InteractiveDiagram::wheel_zoom(const tk::Event& e) {
    const bool up = e.delta > 0 || e.button == 4;
    set_zoom(up ? zoom * dv::ZOOM_STEP : zoom * (1.0 / dv::ZOOM_STEP), e.x, e.y);
    return true;
}

// ---------------------------------------------------------------------------
// Movable labels

void InteractiveDiagram::create_label(std::size_t index, double x, double y) {
    const auto& rec = labels_[index];
    const std::string tag = dv::label_tag(rec.key);
    const std::string colour = dv::hex_colour(rec.color.r, rec.color.g, rec.color.b);
    const Obj tags = Obj::list({"diagram_value", tag});
    // A label the layout gave a smaller size, where the diagram is crowded,
    // keeps it here (never below 8 points).
    const int points =
        std::max(8, static_cast<int>(core::num::round_half_even(dv::label_font_size(shown_zoom_) * rec.size)));
    // The box first, so that it lies under its text; it takes the text's
    // size once the text is there.
    const Obj box = tk.call({canvas, "create", "rectangle", x, y, x, y, "-fill", "#ffffff", "-outline", "#cbd5e1",
                             "-width", 1, "-tags", tags});
    const Obj text = tk.call({canvas, "create", "text", x, y, "-anchor", "center", "-text", rec.text, "-fill", colour,
                              "-font", style::controls::tk_font("Segoe UI", points, true), "-tags", tags});
    const auto bb = tk.call({canvas, "bbox", text}).as_doubles();
    tk.call({canvas, "coords", box, bb.at(0) - 3, bb.at(1) - 2, bb.at(2) + 3, bb.at(3) + 2});
    item_labels_[box.as_int()] = index;
    item_labels_[text.as_int()] = index;
    if (label_offsets.contains(rec.key)) update_leader(rec.key, tag);
}

void InteractiveDiagram::label_start(std::size_t index, double x, double y) {
    if (index >= labels_.size()) return;
    const std::string& key = labels_[index].key;
    const std::string tag = dv::label_tag(key);
    drag = Drag{key, tag, tk.call({canvas, "canvasx", x}).as_double(), tk.call({canvas, "canvasy", y}).as_double()};
    tk.call({canvas, "raise", tag});
}

void InteractiveDiagram::label_move(double x, double y) {
    if (!drag) return;
    const double nx = tk.call({canvas, "canvasx", x}).as_double();
    const double ny = tk.call({canvas, "canvasy", y}).as_double();
    const double dx = nx - drag->x, dy = ny - drag->y;
    tk.call({canvas, "move", drag->tag, dx, dy});
    auto& off = label_offsets[drag->key];  // (0, 0) when new
    off.first += dx / shown_zoom_;
    off.second += dy / shown_zoom_;
    update_leader(drag->key, drag->tag);
    drag->x = nx;
    drag->y = ny;
}

void InteractiveDiagram::label_end() { drag.reset(); }

void InteractiveDiagram::update_leader(const std::string& key, const std::string& tag) {
    const std::string ltag = dv::leader_tag(key);
    const auto it = label_offsets.find(key);
    const auto [dx, dy] = it != label_offsets.end() ? it->second : std::pair{0.0, 0.0};
    if (std::fabs(dx) + std::fabs(dy) < 2.0) {
        tk.call({canvas, "delete", ltag});
        return;
    }
    const auto items = tk.call({canvas, "find", "withtag", tag}).as_strings();
    std::optional<std::string> text_item, box_item;
    for (const auto& id : items) {
        const std::string type = tk.call({canvas, "type", id}).str();
        if (type == "text" && !text_item) text_item = id;
        if (type == "rectangle" && !box_item) box_item = id;
    }
    const auto source = label_sources.find(key);
    if (source == label_sources.end() || !text_item) return;
    const auto at = tk.call({canvas, "coords", *text_item}).as_doubles();
    const double lx = at.at(0), ly = at.at(1);
    const auto [sx, sy] = source->second;
    const auto leaders = tk.call({canvas, "find", "withtag", ltag}).as_strings();
    std::string leader;
    if (!leaders.empty()) {
        leader = leaders.front();
        tk.call({canvas, "coords", leader, lx, ly, sx, sy});
    } else {
        leader = tk.call({canvas, "create", "line", lx, ly, sx, sy, "-fill", "#64748b", "-width",
                          dv::leader_width(shown_zoom_), "-dash", Obj::list({4, 3}), "-arrow", "last", "-arrowshape",
                          Obj::list({8, 10, 4}), "-tags", Obj::list({"diagram_leader", ltag})})
                     .str();
    }
    if (!items.empty()) tk.call({canvas, "lower", leader, box_item ? *box_item : items.front()});
}

}  // namespace ui_tk
