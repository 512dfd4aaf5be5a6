// The Structure Wizard window: a structure and three default load values;
// "Create structure" checks them, closes the window and hands the choice to
// the frame or truss command with the loads; Cancel, Esc and the close box
// close it without creating anything.
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/predefined_commands_tk.hpp"
#include "core/errors.hpp"
#include "logic/load_categories.hpp"
#include "platform/tk/fonts.hpp"
#include "ui_tk/messages.hpp"

namespace tk = platform::tk;

namespace app::predefined {

namespace {

const std::vector<std::string>& choices() {
    static const std::vector<std::string> list = {
        "Frame \u2014 Portal (1-Bay)",      "Frame \u2014 Portal (Multi-Bay)", "Frame \u2014 Moment Frame (2-Storey)",
        "Frame \u2014 Moment Frame (Multi-Storey)", "Frame \u2014 Braced Frame", "Truss \u2014 Pratt",
        "Truss \u2014 Howe"};
    return list;
}
constexpr const char* SEPARATOR = " \u2014 ";
constexpr const char* FRAME_HELP =
    "Frame loads are full-span UDLs: Dead and Live in kN/m. Live UDLs are ready for story/span pattern generation.";
constexpr const char* TRUSS_HELP =
    "Truss loads are point loads at the top-chord joints, in kN. Dead and live act down; wind acts sideways "
    "(normal to a sloped chord).";

bool is_frame(std::string_view choice) { return choice.rfind("Frame", 0) == 0; }

struct WizardState {
    tk::Var choice, dead, live, wind, help;
    tk::Command create, cancel;
    tk::Binding escape;
};

}  // namespace

tk::Widget open_structure_wizard(QuorvaneApp& app) {
    tk::Interp& t = app.tk;
    const tk::Widget w = t.unique_child(app.root, "structure_wizard");
    t.call({"toplevel", w});
    t.call({"wm", "title", w, "Structure Wizard"});
    t.call({"wm", "transient", w, app.root});
    auto state = std::make_shared<WizardState>();
    state->choice = t.var(choices().front());
    state->dead = t.var("5");
    state->live = t.var("3");
    state->wind = t.var("5");
    state->help = t.var("");

    const auto grid = [&](const tk::Widget& widget, int row, int column, std::initializer_list<tk::Obj> more) {
        std::vector<tk::Obj> words = {"grid", widget, "-row", row, "-column", column, "-padx", 14};
        words.insert(words.end(), more.begin(), more.end());
        t.call(words);
    };
    const tk::Widget heading = w.child("heading");
    t.call({"ttk::label", heading, "-text", "Create a supported structure with default loads and stiffness properties.",
            "-font", tk::font_spec("Segoe UI", 10, "bold")});
    grid(heading, 0, 0, {"-columnspan", 2, "-sticky", "w", "-pady", tk::Obj::list({14, 5})});
    const tk::Widget structure = w.child("structure_label");
    t.call({"ttk::label", structure, "-text", "Structure"});
    grid(structure, 1, 0, {"-sticky", "w", "-pady", 5});
    const tk::Widget box = w.child("structure");
    t.call({"ttk::combobox", box, "-textvariable", state->choice, "-values", tk::Obj(choices()), "-state", "readonly",
            "-width", 38});
    grid(box, 1, 1, {"-sticky", "ew", "-pady", 5});
    int row = 2;
    // Each load row names its unit, which follows the choice; the wind row
    // is there for a truss only (a frame gets no wind load).
    std::vector<tk::Widget> wind_row;
    std::vector<tk::Widget> unit_labels;
    for (auto [name, text, var] : {std::tuple{"dead", "Dead load", &state->dead}, std::tuple{"live", "Live load", &state->live},
                                   std::tuple{"wind", "Wind load", &state->wind}}) {
        const tk::Widget label = w.child(std::string(name) + "_label");
        t.call({"ttk::label", label, "-text", text});
        grid(label, row, 0, {"-sticky", "w", "-pady", 5});
        const tk::Widget cell = w.child(std::string(name) + "_cell");
        t.call({"ttk::frame", cell});
        grid(cell, row, 1, {"-sticky", "w", "-pady", 5});
        const tk::Widget entry = w.child(name);
        t.call({"ttk::entry", entry, "-textvariable", *var, "-width", 12});
        t.call({"pack", entry, "-in", cell, "-side", "left"});
        const tk::Widget unit = w.child(std::string(name) + "_unit");
        t.call({"ttk::label", unit, "-text", "kN/m"});
        t.call({"pack", unit, "-in", cell, "-side", "left", "-padx", tk::Obj::list({6, 0})});
        unit_labels.push_back(unit);
        if (std::string_view(name) == "wind") wind_row = {label, cell};
        ++row;
    }
    const tk::Widget help = w.child("help");
    t.call({"ttk::label", help, "-textvariable", state->help, "-foreground", "#475569", "-wraplength", 430, "-justify",
            "left"});
    grid(help, 5, 0, {"-columnspan", 2, "-sticky", "w", "-pady", tk::Obj::list({4, 8})});

    std::weak_ptr<WizardState> weak = state;
    tk::Interp* tp = &t;
    const auto update_help = [weak, tp, wind_row, unit_labels](const std::string& value) {
        auto s = weak.lock();
        if (!s) return;
        const bool frame = is_frame(value);
        s->help.set(frame ? FRAME_HELP : TRUSS_HELP);
        try {
            for (const tk::Widget& unit : unit_labels) tp->call({unit, "configure", "-text", frame ? "kN/m" : "kN"});
            for (const tk::Widget& widget : wind_row) {
                if (frame) tp->call({"grid", "remove", widget});
                else tp->call({"grid", widget});
            }
        } catch (const tk::TclError&) {
            // The window is going.
        }
    };
    state->choice.on_write(update_help);
    update_help(state->choice.get());

    QuorvaneApp* ap = &app;
    state->create = t.command([ap, weak, w] {
        const auto s = weak.lock();  // kept until the handler returns, past the destroy below
        if (!s) return;
        WizardLoads loads;
        bool ok = true;
        // A frame takes no wind load: its (hidden) entry is not read.
        const bool frame = is_frame(s->choice.get());
        try {
            loads = {app::finite_float(s->dead.get()), app::finite_float(s->live.get()),
                     frame ? 0.0 : app::finite_float(s->wind.get())};
            ok = loads.dead > 0 && loads.live > 0 && (frame || loads.wind > 0);
            // Past what any structure carries (a frame's UDLs, a truss's joint loads).
            for (const double v : {loads.dead, loads.live, loads.wind}) {
                if (logic::load_magnitude_refusal(frame ? "udl" : "point", v, "")) ok = false;
            }
        } catch (const core::ValueError&) {
            ok = false;
        }
        if (!ok) {
            ui_tk::messages::showerror(ap->tk, "Structure Wizard", "Enter positive numeric default load values.",
                                       {.parent = w});
            return;
        }
        const std::string choice = s->choice.get();
        ap->tk.call({"destroy", w});
        const auto cut = choice.find(SEPARATOR);
        const std::string kind = cut == std::string::npos ? choice : choice.substr(cut + std::string(SEPARATOR).size());
        if (is_frame(choice)) {
            insert_predefined_frame(*ap, kind, loads);
        } else {
            insert_predefined_truss(*ap, "Bridge:" + kind, loads);
        }
    });
    // Cancel, Esc and the close box leave without creating anything; the
    // grab goes with the window.
    state->cancel = t.command([ap, w] {
        try {
            if (ap->tk.exists(w)) ap->tk.call({"destroy", w});
        } catch (const tk::TclError&) {
            // Already going.
        }
    });
    t.call({"wm", "protocol", w, "WM_DELETE_WINDOW", state->cancel});
    state->escape = t.bind_break(w, "<Escape>", [ap, weak](const tk::Event&) {
        if (auto s = weak.lock()) ap->tk.call({s->cancel});
        return true;
    });
    const tk::Widget buttons = w.child("buttons");
    t.call({"ttk::frame", buttons});
    grid(buttons, 6, 1, {"-sticky", "e", "-pady", tk::Obj::list({4, 14})});
    const tk::Widget create = w.child("create");
    t.call({"ttk::button", create, "-text", "Create structure", "-style", "Primary.TButton", "-command", state->create});
    const tk::Widget cancel = w.child("cancel");
    t.call({"ttk::button", cancel, "-text", "Cancel", "-command", state->cancel});
    t.call({"pack", create, "-in", buttons, "-side", "right"});
    t.call({"pack", cancel, "-in", buttons, "-side", "right", "-padx", tk::Obj::list({0, 8})});
    t.keep_while_exists(w, state);
    try {
        app.center_dialog(w);
    } catch (const std::exception&) {
        // Placement is cosmetic.
    }
    try {
        t.call({"grab", "set", w});
    } catch (const tk::TclError&) {
        // Not viewable yet under some window managers: no grab then.
    }
    // The keyboard goes to the wizard, which holds the grab: keys typed in
    // the main window would be lost.
    try {
        t.call({"focus", box});
    } catch (const tk::TclError&) {
    }
    return w;
}

}  // namespace app::predefined
