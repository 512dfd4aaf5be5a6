// The older method and deflection choosers.
#include <memory>

#include "app/app.hpp"
#include "app/older_methods.hpp"
#include "app/older_run_tk.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"
#include "draw/support_commands_tk.hpp"
#include "platform/tk/fonts.hpp"

namespace app::older {

namespace pr = core::plain_record;
namespace tk = platform::tk;
using core::Value;
using tk::Obj;
using tk::Widget;

namespace {


// What one opened chooser keeps alive until its window goes.
struct ChooserState {
    tk::Var selected;
    tk::Command run, cancel;
};

// Builds the modal window, its radio rows and the action row.  `run` gets
// the selected code after the window is gone.
Widget build_chooser(QuorvaneApp& app, const std::string& stem, const std::string& title, const std::string& geometry,
                     const std::function<void(const Widget&)>& heading_rows, const std::vector<MethodEntry>& entries,
                     const std::string& selected, const char* note_colour, int note_wrap, const std::string& run_text,
                     const std::string& cancel_text, std::function<void(const std::string&)> run) {
    auto& t = app.tk;
    const Widget win = t.unique_child(app.root, stem);
    t.call({"toplevel", win});
    t.call({"wm", "title", win, title});
    t.call({"wm", "transient", win, app.root});
    t.call({"wm", "geometry", win, geometry});
    heading_rows(win);
    auto state = std::make_shared<ChooserState>();
    state->selected = t.var(selected);
    const Widget container = win.child("methods");
    t.call({"ttk::frame", container});
    t.call({"pack", container, "-fill", "both", "-expand", 1, "-padx", 16});
    int i = 0;
    for (const MethodEntry& e : entries) {
        const Widget row = container.child("row" + std::to_string(i++));
        t.call({"ttk::frame", row});
        t.call({"pack", row, "-fill", "x", "-pady", 4});
        const Widget radio = row.child("choice");
        t.call({"ttk::radiobutton", radio, "-text", e.title, "-value", e.code, "-variable", state->selected.name()});
        if (!e.enabled) t.call({radio, "state", Obj::list({"disabled"})});
        t.call({"pack", radio, "-anchor", "w"});
        const Widget note = row.child("note");
        t.call({"ttk::label", note, "-text", e.note, "-font", tk::font_spec("Times New Roman", 10), "-foreground", note_colour,
                "-wraplength", note_wrap, "-justify", "left"});
        t.call({"pack", note, "-anchor", "w", "-padx", 24});
    }
    const Widget actions = win.child("actions");
    t.call({"ttk::frame", actions});
    t.call({"pack", actions, "-fill", "x", "-padx", 16, "-pady", 14});
    std::weak_ptr<ChooserState> weak = state;
    tk::Interp* interp = &t;
    state->run = t.command([weak, interp, win, run = std::move(run)] {
        auto s = weak.lock();
        if (!s) return;
        // Destroying the window releases this command and its captures:
        // everything used afterwards is copied first.
        const std::string code = s->selected.get();
        const auto next = run;
        tk::Interp* const in = interp;
        const Widget window = win;
        s.reset();
        in->call({"destroy", window});
        next(code);
    });
    state->cancel = t.command([interp, win] { interp->call({"destroy", win}); });
    const Widget run_button = actions.child("run");
    t.call({"ttk::button", run_button, "-text", run_text, "-style", "Primary.TButton", "-command", state->run.name()});
    t.call({"pack", run_button, "-side", "right"});
    const Widget cancel_button = actions.child("cancel");
    t.call({"ttk::button", cancel_button, "-text", cancel_text, "-command", state->cancel.name()});
    t.call({"pack", cancel_button, "-side", "right", "-padx", 8});
    t.keep_while_exists(win, state);
    try {
        t.call({"grab", "set", win});
    } catch (const std::exception&) {
        // not viewable yet on some window managers; the window stays modal by transient
    }
    return win;
}

}  // namespace

void choose_analysis_method_legacy(QuorvaneApp& app, const Value& report) {
    if (app.analysis.older_run_active) {
        app.update_status("An analysis is already running.");
        return;
    }
    std::vector<MethodEntry> methods = available_analysis_methods(
        report, direct_stiffness_preflight(app).second, draw::has_member_end_releases(app));
    const bool any_enabled = std::any_of(methods.begin(), methods.end(), [](const MethodEntry& e) { return e.enabled; });
    Value classification = pr::value(report, "classification");
    if (!core::truthy(classification)) classification = Value::Map{};
    if (!any_enabled) {
        const Value d = pr::value(classification, "degree");
        const std::int64_t degree = core::truthy(d) ? pr::to_int(d) : 0;
        if (pr::to_bool(pr::value(report, "can_analyze", false)) && degree <= 0) {
            methods = {{"classical_equilibrium", "Classical Structural Analysis", true,
                        "Uses the validated structural model. The selected method then determines the required "
                        "equilibrium and compatibility equations."}};
        } else {
            messages().showinfo(app, "Indeterminate analysis setup",
                                "This model is statically indeterminate. Assign elastic material and section "
                                "properties, then choose an indeterminate analysis method.");
            return;
        }
    }
    std::string selected;
    for (const auto& e : methods) {
        if (e.enabled && e.code == "direct_stiffness") selected = e.code;
    }
    if (selected.empty()) {
        for (const auto& e : methods) {
            if (e.enabled) {
                selected = e.code;
                break;
            }
        }
    }
    const Value* type = pr::field(report, "structure_type");
    const std::string type_text = type ? core::text::title_case(pr::to_text(*type)) : "Unknown";
    std::string stability = pr::to_text(pr::value(
        pr::value(report, "stability", Value::Map{}).is_map() ? pr::value(report, "stability", Value::Map{}) : Value::Map{},
        "status", "Unknown"));
    if (const Value* s = pr::field(classification, "stability")) stability = pr::to_text(*s);
    const std::string facts =
        "Type: " + type_text + "    |    Configuration: " +
        pr::to_text(pr::value(classification, "configuration", "General 2-D structure")) + "\nStability: " + stability +
        "    |    Static condition: " + pr::to_text(pr::value(classification, "static_condition", "To be determined"));
    auto& t = app.tk;
    const auto heading_rows = [&](const Widget& win) {
        const Widget h1 = win.child("heading");
        t.call({"ttk::label", h1, "-text", "Structural Classification", "-font", tk::font_spec("Times New Roman", 15, "bold")});
        t.call({"pack", h1, "-anchor", "w", "-padx", 16, "-pady", Obj::list({16, 4})});
        const Widget f = win.child("facts");
        t.call({"ttk::label", f, "-text", facts, "-font", tk::font_spec("Times New Roman", 11), "-justify", "left"});
        t.call({"pack", f, "-anchor", "w", "-padx", 16, "-pady", Obj::list({0, 10})});
        const Widget h2 = win.child("choose");
        t.call({"ttk::label", h2, "-text", "Choose Primary Analysis Method", "-font",
                tk::font_spec("Times New Roman", 13, "bold")});
        t.call({"pack", h2, "-anchor", "w", "-padx", 16, "-pady", Obj::list({4, 2})});
        const Widget n = win.child("intro");
        t.call({"ttk::label", n, "-text",
                "Internal-force diagrams and deflection results are generated automatically after the primary "
                "analysis.",
                "-font", tk::font_spec("Times New Roman", 10), "-wraplength", 710});
        t.call({"pack", n, "-anchor", "w", "-padx", 16, "-pady", Obj::list({0, 8})});
    };
    QuorvaneApp* a = &app;
    build_chooser(app, "analysis_method", "Choose Analysis Method", "760x610", heading_rows, methods, selected,
                  "#64748b", 680, "Run selected method", "Cancel",
                  [a, report](const std::string& code) { choose_deflection_method(*a, code, report); });
}

void choose_deflection_method(QuorvaneApp& app, const std::string& primary_method, const Value& report) {
    const auto entries = available_deflection_methods(report, primary_method, direct_stiffness_preflight(app).second);
    std::string first;
    for (const auto& e : entries) {
        if (e.enabled) {
            first = e.code;
            break;
        }
    }
    if (primary_method == "direct_stiffness") {
        run_analysis_method(app, primary_method, first);
        return;
    }
    auto& t = app.tk;
    const auto heading_rows = [&](const Widget& win) {
        const Widget h = win.child("heading");
        t.call({"ttk::label", h, "-text", "Choose Deflection Method", "-font", tk::font_spec("Times New Roman", 15, "bold")});
        t.call({"pack", h, "-anchor", "w", "-padx", 16, "-pady", Obj::list({16, 4})});
        const Widget n = win.child("intro");
        t.call({"ttk::label", n, "-text",
                "The primary method finds the reactions and member actions. Choose the method used to obtain the "
                "deflection result.",
                "-font", tk::font_spec("Times New Roman", 10), "-wraplength", 670, "-justify", "left"});
        t.call({"pack", n, "-anchor", "w", "-padx", 16, "-pady", Obj::list({0, 10})});
    };
    QuorvaneApp* a = &app;
    build_chooser(app, "deflection_method", "Choose Deflection Method", "720x400", heading_rows, entries, first,
                  "#475569", 630, "Run selected deflection method", "Back",
                  [a, primary_method](const std::string& code) { run_analysis_method(*a, primary_method, code); });
}

}  // namespace app::older
