#include "ui_tk/interactive_diagram_tk.hpp"

#include <algorithm>
#include <cmath>

#include "core/numtext.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/diagram_views.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace dv = diagram_views;
using tk::Obj;
using tk::Widget;

namespace {
constexpr const char* HINT = "Drag a value label to move it  \u2022  Ctrl + wheel to zoom  \u2022  right-drag to move the view";
constexpr const char* BAR_BG = "#f8fafc";
}  // namespace

void put_image(tk::Photo& photo, const platform::gfx::RgbImage& image) {
    const int w = image.width(), h = image.height();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const std::uint32_t* words = image.words();
    for (std::size_t k = 0, n = bytes.size() / 4; k < n; ++k) {
        bytes[4 * k] = static_cast<std::uint8_t>(words[k] >> 16);
        bytes[4 * k + 1] = static_cast<std::uint8_t>(words[k] >> 8);
        bytes[4 * k + 2] = static_cast<std::uint8_t>(words[k]);
        bytes[4 * k + 3] = 255;
    }
    photo.put_rgba(bytes.data(), w, h, w * 4);
}

InteractiveDiagram::InteractiveDiagram(tk::Interp& t, const Widget& parent, core::Value scene_,
                                       std::vector<std::string> highlights_)
    : tk(t), scene(std::move(scene_)), highlights(std::move(highlights_)) {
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
    // One command per label event; each item's binding passes its label's
    // index and the pointer.
    press_cmd_ = tk.command([this](const std::vector<Obj>& a) {
        if (a.size() >= 3) label_start(static_cast<std::size_t>(a[0].as_int()), a[1].as_double(), a[2].as_double());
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
    render();
}

InteractiveDiagram::~InteractiveDiagram() {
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

void InteractiveDiagram::render() {
    // The figure without its value labels: those are canvas items.
    core::Value base = scene;
    if (base.is_map())
        if (core::Value* d = base.find("diagram"); d != nullptr && d->is_map())
            if (core::Value* members = d->find("members"); members != nullptr && members->is_list())
                for (core::Value& m : members->as_list())
                    if (m.is_map()) m.as_map().insert_or_assign("labels", core::Value(core::Value::List{}));
    const platform::gfx::RgbImage image = figure_render::render(base, WIDTH, HEIGHT, zoom, highlights);
    auto layout = figure_render::diagram_label_layout(scene, WIDTH, HEIGHT, zoom);
    tk::Photo fresh = tk.photo();
    put_image(fresh, image);
    tk.call({canvas, "delete", "all"});
    tk.call({canvas, "create", "image", 0, 0, "-anchor", "nw", "-image", fresh, "-tags", "diagram_image"});
    photo = std::move(fresh);  // the old photo is deleted here
    tk.call({canvas, "configure", "-scrollregion", Obj::list({0, 0, image.width(), image.height()})});
    zoom_text.set(dv::zoom_text(zoom));
    ++renders;
    label_sources.clear();
    labels_ = std::move(layout);
    for (std::size_t k = 0; k < labels_.size(); ++k) {
        const auto& rec = labels_[k];
        const auto it = label_offsets.find(rec.key);
        const auto [dx, dy] = it != label_offsets.end() ? it->second : std::pair{0.0, 0.0};
        label_sources[rec.key] = {rec.source_x, rec.source_y};
        create_label(k, rec.x + dx * zoom, rec.y + dy * zoom);
    }
}

void InteractiveDiagram::set_zoom(double value, std::optional<double> anchor_x, std::optional<double> anchor_y) {
    const double new_zoom = dv::diagram_zoom(value);
    if (std::fabs(new_zoom - zoom) < 1e-9) return;
    const double old_zoom = zoom;
    const double ax = anchor_x ? *anchor_x : tk.call({"winfo", "width", canvas}).as_double() / 2.0;
    const double ay = anchor_y ? *anchor_y : tk.call({"winfo", "height", canvas}).as_double() / 2.0;
    const double world_x = tk.call({canvas, "canvasx", ax}).as_double() / old_zoom;
    const double world_y = tk.call({canvas, "canvasy", ay}).as_double() / old_zoom;
    zoom = new_zoom;
    render();
    tk.call({canvas, "xview", "moveto", dv::view_fraction(world_x, new_zoom, ax, WIDTH * new_zoom)});
    tk.call({canvas, "yview", "moveto", dv::view_fraction(world_y, new_zoom, ay, HEIGHT * new_zoom)});
}

void InteractiveDiagram::reset_labels() {
    label_offsets.clear();
    render();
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
    const int points = std::max(8, static_cast<int>(core::num::round_half_even(dv::label_font_size(zoom) * rec.size)));
    const Obj text = tk.call({canvas, "create", "text", x, y, "-anchor", "center", "-text", rec.text, "-fill", colour,
                              "-font", style::controls::tk_font("Segoe UI", points, true), "-tags", tags});
    const auto bb = tk.call({canvas, "bbox", text}).as_doubles();
    const Obj box = tk.call({canvas, "create", "rectangle", bb.at(0) - 3, bb.at(1) - 2, bb.at(2) + 3, bb.at(3) + 2,
                             "-fill", "#ffffff", "-outline", "#cbd5e1", "-width", 1, "-tags", tags});
    tk.call({canvas, "lower", box, text});
    update_leader(rec.key, tag);
    for (const Obj& item : {box, text}) {
        tk.call({canvas, "bind", item, "<Enter>", Obj::list({hover_cmd_, "fleur"}).str()});
        tk.call({canvas, "bind", item, "<Leave>", Obj::list({hover_cmd_, ""}).str()});
        tk.call({canvas, "bind", item, "<ButtonPress-1>",
                 Obj::list({press_cmd_, static_cast<long long>(index), "%x", "%y"}).str()});
        tk.call({canvas, "bind", item, "<B1-Motion>", Obj::list({motion_cmd_, "%x", "%y"}).str()});
        tk.call({canvas, "bind", item, "<ButtonRelease-1>", Obj::list({release_cmd_}).str()});
    }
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
    off.first += dx / zoom;
    off.second += dy / zoom;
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
                          dv::leader_width(zoom), "-dash", Obj::list({4, 3}), "-arrow", "last", "-arrowshape",
                          Obj::list({8, 10, 4}), "-tags", Obj::list({"diagram_leader", ltag})})
                     .str();
    }
    if (!items.empty()) tk.call({canvas, "lower", leader, box_item ? *box_item : items.front()});
}

}  // namespace ui_tk
