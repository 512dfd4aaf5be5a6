#include "ui_tk/interactive_results_tk.hpp"

#include <algorithm>
#include <exception>
#include <mutex>

#include "core/parallel.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "utils/preferences.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace ir = interactive_results;
using tk::Obj;
using tk::Widget;

namespace {
constexpr const char* NO_ANALYSIS = "Run the analysis to create interactive diagrams.";
constexpr const char* NOTHING_APPLIES = "No member diagram applies to this analysis.";
constexpr const char* FAILED = "The member diagrams could not be worked out.";
constexpr const char* BULLET = "  \u2022  ";

Obj font(int size, bool bold = false) {
    return style::controls::tk_font("Segoe UI", size, bold);
}
}  // namespace

// ---------------------------------------------------------------------------
// Response plot

ResponsePlot::ResponsePlot(tk::Interp& t, const Widget& path, post::member_response::ResponseData data_,
                           std::string colour_)
    : tk(t), frame(path), data(std::move(data_)), colour(std::move(colour_)) {
    tk.call({"frame", frame, "-background", ir::CARD});
    status = tk.var(PROMPT);
    const Widget title = frame.child("title");
    tk.call({"label", title, "-text", "Member " + data.member_name + BULLET + data.quantity + " (" + data.unit + ")",
             "-background", ir::CARD, "-foreground", ir::INK, "-font", font(11, true), "-anchor", "w"});
    tk.call({"pack", title, "-fill", "x", "-padx", 12, "-pady", Obj::list({10, 2})});
    canvas = frame.child("canvas");
    tk.call({"canvas", canvas, "-background", ir::CARD, "-highlightthickness", 0, "-height", 430, "-cursor",
             "crosshair"});
    tk.call({"pack", canvas, "-fill", "both", "-expand", 1, "-padx", 8});
    const Widget strip = frame.child("status");
    tk.call({"label", strip, "-textvariable", status, "-background", "#f8fafc", "-foreground", "#334155", "-font",
             font(10, true), "-anchor", "w", "-padx", 12, "-pady", 6});
    tk.call({"pack", strip, "-fill", "x"});
    bindings_.push_back(tk.bind(canvas, "<Configure>", [this](const tk::Event&) { redraw(); }, true));
    bindings_.push_back(tk.bind(canvas, "<Motion>", [this](const tk::Event& e) { move(e.x); }, true));
    bindings_.push_back(tk.bind(canvas, "<Leave>", [this](const tk::Event&) { leave(); }, true));
}

ResponsePlot::~ResponsePlot() {
    bindings_.clear();
    try {
        if (tk.exists(frame)) tk.call({"destroy", frame});
    } catch (...) {
    }
}

double ResponsePlot::to_x(double local_x) const {
    return bounds->left + local_x * (bounds->right - bounds->left) / data.length;
}

double ResponsePlot::to_y(double value) const {
    return bounds->top + (bounds->y_max - value) * (bounds->bottom - bounds->top) / (bounds->y_max - bounds->y_min);
}

void ResponsePlot::redraw() {
    tk.call({canvas, "delete", "all"});
    const double width = std::max<double>(tk.call({"winfo", "width", canvas}).as_int(), 320);
    const double height = std::max<double>(tk.call({"winfo", "height", canvas}).as_int(), 220);
    const double left = MARGINS[0], right = width - MARGINS[1], top = MARGINS[2], bottom = height - MARGINS[3];
    std::vector<double> values;
    for (const auto& [x, v] : data.samples) values.push_back(v);
    auto [y_min, y_max] = ir::response_limits(values);
    const auto ticks = ir::nice_ticks(y_min, y_max);
    if (!ticks.empty()) {
        y_min = std::min(ticks.front(), y_min);
        y_max = std::max(ticks.back(), y_max);
    }
    bounds = Bounds{left, right, top, bottom, y_min, y_max};
    for (double v : ticks) {
        const double y = top + (y_max - v) * (bottom - top) / (y_max - y_min);
        tk.call({canvas, "create", "line", left, y, right, y, "-fill", ir::GRID});
        tk.call({canvas, "create", "text", left - 8, y, "-text", ir::_number(v), "-anchor", "e", "-fill", ir::MUTED,
                 "-font", font(9)});
    }
    for (int k = 0; k <= 5; ++k) {
        const double x = left + (right - left) * k / 5.0;
        tk.call({canvas, "create", "line", x, top, x, bottom, "-fill", "#f1f5f9"});
        tk.call({canvas, "create", "text", x, bottom + 19, "-text", ir::_number(data.length * k / 5.0), "-anchor", "n",
                 "-fill", ir::MUTED, "-font", font(9)});
    }
    const double zero_y = to_y(0.0);
    tk.call({canvas, "create", "line", left, zero_y, right, zero_y, "-fill", "#475569", "-width", 1.4});
    tk.call({canvas, "create", "line", left, top, left, bottom, "-fill", "#94a3b8"});
    tk.call({canvas, "create", "text", (left + right) / 2.0, height - 9, "-text", "Local position x (m)", "-fill",
             "#334155", "-font", font(9, true)});
    tk.call({canvas, "create", "text", 15, (top + bottom) / 2.0, "-text", data.symbol + " (" + data.unit + ")",
             "-angle", 90, "-fill", "#334155", "-font", font(9, true)});
    if (!data.samples.empty()) {
        std::vector<Obj> curve;
        for (const auto& [x, v] : data.samples) {
            curve.emplace_back(to_x(x));
            curve.emplace_back(to_y(v));
        }
        std::vector<Obj> area{Obj(curve[0]), Obj(zero_y)};
        area.insert(area.end(), curve.begin(), curve.end());
        area.emplace_back(curve[curve.size() - 2]);
        area.emplace_back(zero_y);
        tk.call({canvas, "create", "polygon", Obj(area), "-fill", ir::_tint(colour), "-outline", ""});
        if (curve.size() >= 4)
            tk.call({canvas, "create", "line", Obj(curve), "-fill", colour, "-width", 2.2});
    }
}

void ResponsePlot::move(double pixel_x) {
    if (!bounds) return;
    const Bounds b = *bounds;
    const double local_x = ir::position_from_pixel(pixel_x, b.left, b.right, data.length);
    const double value = data.evaluate(local_x);
    const double px = to_x(local_x), py = to_y(value);
    tk.call({canvas, "delete", "crosshair"});
    tk.call({canvas, "create", "line", px, b.top, px, b.bottom, "-fill", ir::ACCENT, "-width", 1.2, "-dash",
             Obj::list({4, 3}), "-tags", "crosshair"});
    tk.call({canvas, "create", "line", b.left, py, b.right, py, "-fill", ir::ACCENT, "-width", 1.2, "-dash",
             Obj::list({4, 3}), "-tags", "crosshair"});
    tk.call({canvas, "create", "oval", px - 4, py - 4, px + 4, py + 4, "-fill", ir::ACCENT, "-outline", "white",
             "-width", 1, "-tags", "crosshair"});
    const std::string x_text = ir::_number(local_x), v_text = ir::_number(value);
    const bool right_half = px > (b.left + b.right) / 2.0;
    const double tx = right_half ? px - 9 : px + 9;
    const double ty = std::max(b.top + 5, std::min(b.bottom - 40, py - 10));
    const Obj text = tk.call({canvas, "create", "text", tx, ty, "-anchor", right_half ? "ne" : "nw", "-text",
                              "x = " + x_text + " m\n" + data.symbol + " = " + v_text + " " + data.unit, "-fill",
                              ir::INK, "-font", font(9, true), "-tags", "crosshair"});
    const auto bb = tk.call({canvas, "bbox", text}).as_doubles();
    if (bb.size() == 4) {
        const Obj box = tk.call({canvas, "create", "rectangle", bb[0] - 5, bb[1] - 3, bb[2] + 5, bb[3] + 3, "-fill",
                                 "white", "-outline", "#94a3b8", "-tags", "crosshair"});
        tk.call({canvas, "lower", box, text});
    }
    status.set("Member " + data.member_name + ":  x = " + x_text + " m    " + data.quantity + " = " + v_text + " " +
               data.unit);
}

void ResponsePlot::leave() {
    tk.call({canvas, "delete", "crosshair"});
    status.set(PROMPT);
}

// ---------------------------------------------------------------------------
// Panel

InteractiveResultsPanel::InteractiveResultsPanel(SolutionViewer& v, const Widget& p) : viewer(v), parent(p) {
    build();
}

// The responses worked out on the worker, taken by the poll.
struct InteractiveResultsPanel::Worked {
    int gen = 0;
    std::mutex mutex;
    bool done = false;
    std::exception_ptr error;
    std::vector<ir::QuantityResponses> table;
};

InteractiveResultsPanel::~InteractiveResultsPanel() {
    gen_->fetch_add(1);
    poll_job_.cancel();
    bindings_.clear();
    plots.clear();
    // The responses of every member of a large frame are freed on another
    // thread.
    core::parallel::release_later(std::make_shared<const std::vector<ir::QuantityResponses>>(std::move(table)));
}

void InteractiveResultsPanel::refresh() {
    plots.clear();
    build();
}

void InteractiveResultsPanel::build() {
    tk::Interp& tk = viewer.tk;
    bindings_.clear();
    plots.clear();
    table.clear();
    message.reset();
    for (const auto& c : tk.call({"winfo", "children", parent}).as_strings()) tk.call({"destroy", c});
    const Widget outer = tk.unique_child(parent, "panel");
    tk.call({"frame", outer, "-background", ir::PAGE, "-padx", 12, "-pady", 10});
    tk.call({"pack", outer, "-fill", "both", "-expand", 1});
    const Widget heading = outer.child("heading");
    tk.call({"label", heading, "-text", "Interactive diagrams", "-background", ir::PAGE, "-foreground", ir::INK,
             "-font", font(15, true), "-anchor", "w"});
    tk.call({"pack", heading, "-fill", "x"});
    const Widget hint = outer.child("hint");
    tk.call({"label", hint, "-text",
             "Pick a diagram and a member, then move the pointer over it to read the value at any point.",
             "-background", ir::PAGE, "-foreground", ir::MUTED, "-font", font(10), "-anchor", "w"});
    tk.call({"pack", hint, "-fill", "x", "-pady", Obj::list({2, 8})});
    const auto model = viewer.host.held_model();
    const auto result = viewer.host.held_result();
    ready_ = false;
    poll_job_.cancel();
    if (!model || !result) return card(outer, NO_ANALYSIS);
    // Every member's responses are worked out on a worker: a large frame
    // has thousands.
    const Widget working = outer.child("working");
    tk.call({"label", working, "-text", WORKING, "-background", ir::PAGE, "-foreground", ir::MUTED, "-font", font(11),
             "-anchor", "w"});
    tk.call({"pack", working, "-fill", "x", "-pady", 20});
    auto worked = std::make_shared<Worked>();
    worked->gen = gen_->fetch_add(1) + 1;
    const bool started = solution_viewer::start_display_worker([worked, current = gen_, model, result] {
        std::vector<ir::QuantityResponses> t;
        std::exception_ptr error;
        try {
            if (current->load() == worked->gen) t = ir::member_responses(*model, *result);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(worked->mutex);
        worked->table = std::move(t);
        worked->error = error;
        worked->done = true;
    });
    if (!started) {
        // No thread (the program is ending, or none can start): worked out here.
        worked->table = ir::member_responses(*model, *result);
        worked->done = true;
        return poll(worked, outer);
    }
    // Taken from the event loop even when the worker is through already,
    // so the panel reads the same however soon the worker ends.
    poll_job_ = tk.after(0, [this, worked, outer] { poll(worked, outer); });
}

void InteractiveResultsPanel::card(const Widget& outer, const char* text) {
    tk::Interp& tk = viewer.tk;
    message = text;
    const Widget l = outer.child("message");
    tk.call({"label", l, "-text", text, "-background", ir::CARD, "-foreground", ir::MUTED, "-font", font(11), "-padx",
             24, "-pady", 24});
    tk.call({"pack", l, "-fill", "x", "-pady", 20});
    ready_ = true;
}

void InteractiveResultsPanel::poll(std::shared_ptr<Worked> worked, Widget outer) {
    tk::Interp& tk = viewer.tk;
    if (worked->gen != gen_->load()) return;
    {
        std::lock_guard lock(worked->mutex);
        if (!worked->done) {
            poll_job_ = tk.after(30, [this, worked, outer] { poll(worked, outer); });
            return;
        }
    }
    if (!tk.exists(outer)) return;
    if (tk.exists(outer.child("working"))) tk.call({"destroy", outer.child("working")});
    if (worked->error) return card(outer, FAILED);
    table = std::move(worked->table);
    finish(outer);
}

void InteractiveResultsPanel::finish(const Widget& outer) {
    tk::Interp& tk = viewer.tk;
    if (table.empty()) return card(outer, NOTHING_APPLIES);
    const Widget row = outer.child("pickers");
    tk.call({"frame", row, "-background", ir::PAGE});
    tk.call({"pack", row, "-fill", "x", "-pady", Obj::list({0, 8})});
    const Widget show_label = row.child("show"), member_label = row.child("member");
    tk.call({"label", show_label, "-text", "Show", "-background", ir::PAGE, "-foreground", ir::INK, "-font", font(10)});
    tk.call({"label", member_label, "-text", "Member", "-background", ir::PAGE, "-foreground", ir::INK, "-font",
             font(10)});
    std::vector<std::string> titles;
    for (const auto& q : table) titles.push_back(q.title);
    quantity_var = tk.var(titles.front());
    member_var = tk.var("");
    quantity_box = row.child("quantity");
    member_box = row.child("members");
    tk.call({"ttk::combobox", quantity_box, "-state", "readonly", "-width", 26, "-values", Obj(titles),
             "-textvariable", quantity_var});
    tk.call({"ttk::combobox", member_box, "-state", "readonly", "-width", 10, "-textvariable", member_var});
    tk.call({"pack", show_label, "-side", "left"});
    tk.call({"pack", quantity_box, "-side", "left", "-padx", Obj::list({6, 18})});
    tk.call({"pack", member_label, "-side", "left"});
    tk.call({"pack", member_box, "-side", "left", "-padx", 6});
    holder = outer.child("holder");
    tk.call({"frame", holder, "-background", ir::CARD, "-highlightthickness", 1, "-highlightbackground", "#cbd5e1"});
    tk.call({"pack", holder, "-fill", "both", "-expand", 1});
    for (const Widget& box : {quantity_box, member_box})
        bindings_.push_back(tk.bind(box, "<<ComboboxSelected>>", [this](const tk::Event&) { show(); }, true));
    ready_ = true;
    show();
}

void InteractiveResultsPanel::show() {
    tk::Interp& tk = viewer.tk;
    const std::string title = quantity_var.get();
    const auto q = std::find_if(table.begin(), table.end(), [&](const auto& t) { return t.title == title; });
    if (q == table.end() || q->responses.empty()) return;
    std::vector<std::string> names;
    for (const auto& r : q->responses) names.push_back(r.member_name);
    tk.call({member_box, "configure", "-values", Obj(names)});
    if (std::find(names.begin(), names.end(), member_var.get()) == names.end()) member_var.set(names.front());
    const auto at = std::find(names.begin(), names.end(), member_var.get()) - names.begin();
    plots.clear();
    for (const auto& c : tk.call({"winfo", "children", holder}).as_strings()) tk.call({"destroy", c});
    std::string colour = ir::ACCENT;
    try {
        const core::Value v = utils::preferences::get("diagrams", q->colour_key);
        if (v.is_text()) colour = v.as_text();
    } catch (...) {
    }
    auto plot = std::make_unique<ResponsePlot>(tk, tk.unique_child(holder, "plot"), q->responses[static_cast<std::size_t>(at)],
                                               colour);
    tk.call({"pack", plot->frame, "-fill", "both", "-expand", 1});
    plots.push_back(std::move(plot));
}

}  // namespace ui_tk
