// The lateral calculation tab of the older results window: the audit report
// beside the frame drawing.
#include <algorithm>
#include <memory>

#include "analysis_engine/scene_model.hpp"
#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/older_run_tk.hpp"
#include "core/text.hpp"
#include "core/plain_record.hpp"
#include "draw/canvas_tk.hpp"
#include "platform/tk/fonts.hpp"
#include "post/lateral_drawing.hpp"

namespace app::older {

namespace tk = platform::tk;
using core::Value;
using tk::Obj;
using tk::Widget;

namespace {


struct TabState {
    post::lateral::FrameValues values;
    tk::Binding configure;
    tk::Binding caption_wrap;
};

using core::text::upper;

}  // namespace

void add_lateral_calculation_tab(QuorvaneApp& app, const Widget& book, const std::string& title,
                                 const Value& calculation) {
    auto& t = app.tk;
    const Widget tab = t.unique_child(book, "lateral");
    t.call({"ttk::frame", tab});
    t.call({book, "add", tab, "-text", title});
    const Widget header = tab.child("header");
    t.call({"frame", header, "-background", "#1e3a5f", "-height", 54});
    t.call({"pack", header, "-fill", "x"});
    t.call({"pack", "propagate", header, 0});
    const Widget h1 = header.child("title");
    t.call({"label", h1, "-text", upper(title) + " \u2014 NSCP 2015 2-D CALCULATION", "-foreground", "#ffffff",
            "-background", "#1e3a5f", "-font", tk::font_spec("Segoe UI", 12, "bold")});
    t.call({"pack", h1, "-anchor", "w", "-padx", 16, "-pady", Obj::list({9, 0})});
    const Widget h2 = header.child("subtitle");
    t.call({"label", h2, "-text",
            "Auditable applied lateral-load case; verify user-entered NSCP coefficients against the governing code "
            "provisions.",
            "-foreground", "#dbeafe", "-background", "#1e3a5f", "-font", tk::font_spec("Segoe UI", 8)});
    t.call({"pack", h2, "-anchor", "w", "-padx", 16});
    const Widget panes = tab.child("panes");
    t.call({"ttk::panedwindow", panes, "-orient", "horizontal"});
    t.call({"pack", panes, "-fill", "both", "-expand", 1, "-padx", 12, "-pady", 12});
    const Widget report_pane = panes.child("report");
    const Widget drawing_pane = panes.child("drawing");
    t.call({"ttk::frame", report_pane});
    t.call({"ttk::frame", drawing_pane});
    t.call({panes, "add", report_pane, "-weight", 3});
    t.call({panes, "add", drawing_pane, "-weight", 2});
    const Widget text = report_pane.child("text");
    const Widget scroll = report_pane.child("scroll");
    t.call({"text", text, "-wrap", "word", "-background", "#ffffff", "-foreground", "#0f172a", "-relief", "solid",
            "-borderwidth", 1, "-padx", 14, "-pady", 12, "-font", tk::font_spec("Times New Roman", 11)});
    t.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", Obj::list({text, "yview"})});
    t.call({text, "configure", "-yscrollcommand", Obj::list({scroll, "set"})});
    t.call({"pack", scroll, "-side", "right", "-fill", "y"});
    t.call({"pack", text, "-side", "left", "-fill", "both", "-expand", 1});
    t.call({text, "tag", "configure", "heading", "-font", tk::font_spec("Times New Roman", 13, "bold"), "-foreground", "#1e3a5f",
            "-spacing1", 9, "-spacing3", 3});
    t.call({text, "tag", "configure", "subheading", "-font", tk::font_spec("Times New Roman", 11, "bold"), "-foreground",
            "#0f172a", "-spacing1", 7});
    for (const auto& [line, tag] : post::lateral::report_lines(calculation)) {
        if (tag) {
            t.call({text, "insert", "end", line + "\n", *tag});
        } else {
            t.call({text, "insert", "end", line + "\n"});
        }
    }
    t.call({text, "configure", "-state", "disabled"});
    const Widget caption = drawing_pane.child("caption");
    t.call({"ttk::label", caption, "-text", "APPLIED LOADS ON THE DRAWN 2-D FRAME", "-font",
            tk::font_spec("Segoe UI", 10, "bold")});
    t.call({"pack", caption, "-anchor", "w"});
    const Widget canvas = drawing_pane.child("canvas");
    t.call({"canvas", canvas, "-background", "#ffffff", "-height", 300, "-highlightthickness", 1,
            "-highlightbackground", "#cbd5e1"});
    t.call({"pack", canvas, "-fill", "both", "-expand", 1, "-pady", Obj::list({6, 0})});
    auto state = std::make_shared<TabState>();
    state->values = post::lateral::frame_values(calculation, analysis_engine::scene_model(analysis_model(app)));
    tk::Interp* in = &t;
    const auto draw = [in, canvas, weak = std::weak_ptr<TabState>(state)] {
        auto s = weak.lock();
        if (!s) return;
        draw::TkCanvas c(*in, canvas);
        post::lateral::draw_frame(c, s->values);
    };
    state->configure = t.bind(canvas, "<Configure>", [draw](const tk::Event&) { draw(); });
    // The caption wraps in a narrow pane instead of being cut off.
    state->caption_wrap = t.bind(drawing_pane, "<Configure>", [in, caption](const tk::Event& e) {
        if (e.width > 1 && in->exists(caption)) in->call({caption, "configure", "-wraplength", std::max(e.width - 8, 40)});
    });
    t.keep_while_exists(canvas, state);
    draw();
}

}  // namespace app::older
