// The "Choose Analysis Method" dialog (method rows, deflection chooser,
// refresh, Run analysis) and the "Model Classification" dialog.
//
// Every text (method titles, reasons, needs, classifier texts, member
// names) reaches Tk as an object through the bridge.  One opening of the
// method dialog shares one MethodDialogState (method_dialog_detail.hpp).
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "engine/method_catalog.hpp"
#include "style/controls_tk.hpp"
#include "ui_schema/ui_schema.hpp"
#include "ui_tk/bridge.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/method_dialog_detail.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace ui_tk::method_dialog {

namespace tk = platform::tk;
using engine::types::MethodOption;
using engine::types::MethodState;
using style::controls::tk_font;

namespace {

tk::Obj pad(int a, int b) { return tk::Obj::list({a, b}); }

// A plain label of the body on the dialog background.
tk::Widget body_label(tk::Interp& tk, const tk::Widget& parent, std::string_view text, std::string_view colour,
                      bool bold = false, std::string_view stem = "label") {
    const tk::Widget l = tk.unique_child(parent, stem);
    tk.call({"label", l, "-text", text, "-foreground", colour, "-background", BG, "-font", tk_font(FONT, 9, bold),
             "-justify", "left", "-anchor", "w"});
    return l;
}

tk::Widget body_frame(tk::Interp& tk, const tk::Widget& parent, std::string_view stem) {
    const tk::Widget f = tk.unique_child(parent, stem);
    tk.call({"frame", f, "-background", BG});
    return f;
}

void open_specifications(app::QuorvaneApp& app, const std::vector<std::string>& needs) {
    if (app.hooks.analysis.open_elastic_properties_workspace) {
        app.hooks.analysis.open_elastic_properties_workspace(app, needs);
    } else {
        app.todo();
    }
}

// "Use default values…": defaults for a method that reads section
// properties, else straight to the Specifications workspace.  Once the
// defaults are in, the dialog opens again with the methods the user chose
// here kept (the primary and the deflection method, each only when chosen
// in this dialog); what the user did not choose is preselected afresh for
// the now complete model.
void use_defaults(const StatePtr& state, const MethodOption& o) {
    app::QuorvaneApp& app = *state->app;
    const std::string stype = state->cls->structure_type();
    std::optional<std::string> deflection;
    if (state->deflection_chosen && !state->deflection->get().empty()) deflection = state->deflection->get();
    const results::MethodChoice keep{state->primary_chosen ? state->primary->get() : std::string(), deflection};
    if (auto d = state->live_dialog()) d->close();
    if (engine::method_catalog::requires_member_properties(o.code(), stype)) {
        if (app.hooks.analysis.offer_default_analysis_properties) {
            app::QuorvaneApp* ap = &app;
            app.hooks.analysis.offer_default_analysis_properties(app, stype, o.needs(),
                                                                 [ap, keep] { open_method_dialog(*ap, keep); });
        } else {
            app.todo();
        }
        return;
    }
    open_specifications(app, o.needs());
}

void assign_properties(const StatePtr& state, const MethodOption& o) {
    if (auto d = state->live_dialog()) d->close();
    open_specifications(*state->app, o.needs());
}

// One method row: radio button, badge or "Advanced" mark, reason, and for a
// method that lacks data the needs line with its two buttons.
void option_row(const StatePtr& state, TechnicalDialog& dlg, const tk::Widget& parent, const MethodOption& opt) {
    tk::Interp& tk = dlg.interp();
    const tk::Widget card = body_frame(tk, parent, "card");
    tk.call({"pack", card, "-fill", "x", "-pady", pad(0, 6)});
    const tk::Widget row = body_frame(tk, card, "row");
    tk.call({"pack", row, "-fill", "x"});

    const tk::Widget rb = dlg.radio(
        opt.title(), *state->primary, opt.code(),
        [state] {
            state->primary_chosen = true;
            refresh(state);
        },
        row);
    tk.call({rb, "configure", "-font", tk_font(FONT, 9, true)});
    tk.call({"pack", rb, "-side", "left"});
    if (opt.state() == MethodState::NOT_APPLICABLE) tk.call({rb, "configure", "-state", "disabled"});

    if (opt.state() != MethodState::AVAILABLE) {
        const tk::Widget badge = body_label(tk, row, badge_label(opt.state()), BADGE.at(opt.state()), true, "badge");
        tk.call({"pack", badge, "-side", "right", "-padx", pad(8, 4)});
    } else if (ADVANCED.contains(opt.code())) {
        const tk::Widget mark = body_label(tk, row, "Advanced", MUTED, false, "mark");
        tk.call({"pack", mark, "-side", "right", "-padx", pad(8, 4)});
    }

    const tk::Widget reason = body_label(tk, card, opt.reason(), MUTED, false, "reason");
    tk.call({reason, "configure", "-wraplength", std::max(240, state->wrap_width - 24)});
    tk.call({"pack", reason, "-anchor", "w", "-padx", pad(22, 0)});

    // A slow method says what it costs beside its badge, so a Recommended
    // badge on a row that is not selected carries its reason.
    if (const std::optional<PrimaryCost> cost = slow_primary_cost(*state->model, *state->cls, opt.code())) {
        const std::optional<MethodOption> stiffness = state->cls->find("direct_stiffness");
        const std::string text =
            slow_primary_note(*cost, stiffness ? stiffness->title() : std::string("direct_stiffness"),
                              opt.state() == MethodState::RECOMMENDED, opt.code() == state->default_primary);
        const tk::Widget cost_line = body_label(tk, card, text, WARNING, false, "cost");
        tk.call({cost_line, "configure", "-wraplength", std::max(240, state->wrap_width - 24)});
        tk.call({"pack", cost_line, "-anchor", "w", "-padx", pad(22, 0), "-pady", pad(2, 0)});
    }

    // The approximate methods' own recommendation is never selected by
    // itself: its row says so beside the badge.
    if (opt.category() == "approximate" && opt.state() == MethodState::RECOMMENDED) {
        const tk::Widget note = body_label(tk, card, APPROXIMATE_RECOMMENDED_NOTE, MUTED, false, "note");
        tk.call({note, "configure", "-wraplength", std::max(240, state->wrap_width - 24)});
        tk.call({"pack", note, "-anchor", "w", "-padx", pad(22, 0), "-pady", pad(2, 0)});
    }

    if (opt.needs().empty()) return;
    const tk::Widget line = body_frame(tk, card, "needs");
    tk.call({"pack", line, "-fill", "x", "-padx", pad(22, 0)});
    const tk::Widget text = body_label(tk, line, needs_text(opt.needs()), BADGE.at(MethodState::NEEDS_DATA), false);
    tk.call({text, "configure", "-wraplength", std::max(220, state->wrap_width - 32)});
    tk.call({"pack", text, "-anchor", "w", "-pady", pad(2, 0)});
    const tk::Widget actions = body_frame(tk, line, "actions");
    tk.call({"pack", actions, "-anchor", "w", "-pady", pad(5, 2)});
    const tk::Widget defaults = soft_button(tk, tk.unique_child(actions, "button"), "Use default values\u2026",
                                            dlg.command([state, opt] { use_defaults(state, opt); }));
    tk.call({"pack", defaults, "-side", "left"});
    const tk::Widget assign = soft_button(tk, tk.unique_child(actions, "button"), "Assign properties\u2026",
                                          dlg.command([state, opt] { assign_properties(state, opt); }));
    tk.call({"pack", assign, "-side", "left", "-padx", pad(8, 0)});
}

}  // namespace

// ---------------------------------------------------------------------------
// State

std::shared_ptr<TechnicalDialog> MethodDialogState::live_dialog() const {
    std::shared_ptr<TechnicalDialog> d = dialog.lock();
    if (!d || d->closed() || app == nullptr) return nullptr;
    try {
        if (!app->tk.exists(win)) return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return d;
}

// ---------------------------------------------------------------------------
// Refresh and the deflection chooser

void build_deflection(const StatePtr& state) {
    std::shared_ptr<TechnicalDialog> dlg = state->live_dialog();
    if (!dlg) return;
    tk::Interp& tk = dlg->interp();
    // Every row is there from the start and keeps its place: a choice of
    // primary method only enables or disables rows, so the row under the
    // pointer is still the one the person aims at.
    if (state->defl_rows.empty()) {
        for (const MethodOption& o : deflection_rows(*state->cls)) {
            const tk::Widget rb = dlg->radio(
                o.title(), *state->deflection, o.code(),
                [state] {
                    state->deflection_chosen = true;
                    update_slow_note(state);
                },
                state->defl_frame);
            tk.call({"pack", rb, "-anchor", "w", "-pady", 1});
            state->defl_rows.emplace_back(o.code(), rb);
        }
    }
    const std::vector<MethodOption> offers = deflection_options(*state->cls, state->primary->get());
    for (const auto& row : state->defl_rows) {
        const auto& code = row.first;
        const auto& rb = row.second;
        const bool offered = std::any_of(offers.begin(), offers.end(), [&](const MethodOption& o) { return o.code() == code; });
        tk.call({rb, "configure", "-state", offered ? "normal" : "disabled"});
    }
    const std::string current = state->deflection->get();
    if (state->deflection_chosen) {
        state->deflection->set(settled_deflection(offers, current));
    } else {
        const auto slow = [&state](std::string_view code) {
            return slow_deflection_seconds(*state->model, *state->cls, code).has_value();
        };
        state->deflection->set(default_deflection(offers, current, slow));
    }
    if (state->cls->assumes_constant_EI()) {
        tk.call({state->defl_note, "configure", "-text",
                 constant_stiffness_note(*state->model, state->cls->structure_type())});
    }
    update_slow_note(state);
}

void update_slow_note(const StatePtr& state) {
    std::shared_ptr<TechnicalDialog> dlg = state->live_dialog();
    if (!dlg || state->slow_note.path().empty()) return;
    const std::string code = state->deflection->get();
    std::string text;
    if (const std::optional<double> seconds = slow_deflection_seconds(*state->model, *state->cls, code)) {
        const std::optional<MethodOption> chosen = state->cls->find(code);
        std::string alternative;
        for (const MethodOption& o : deflection_options(*state->cls, state->primary->get())) {
            if (o.code() == FROM_DISPLACEMENT) alternative = o.title();
        }
        text = slow_deflection_note(chosen ? chosen->title() : code, *seconds, alternative);
    }
    dlg->interp().call({state->slow_note, "configure", "-text", text});
}

void refresh(const StatePtr& state) {
    std::shared_ptr<TechnicalDialog> dlg = state->live_dialog();
    if (!dlg) return;
    tk::Interp& tk = dlg->interp();
    const std::string code = state->primary->get();
    const std::optional<MethodOption> opt = state->cls->find(code);
    // The cut line shows and hides in a place of its own height, so a choice
    // moves no row under the pointer.
    if (code == METHOD_OF_SECTIONS) {
        tk.call({"pack", "propagate", state->cut_slot, 1});
        tk.call({"pack", state->cut_row, "-anchor", "w", "-padx", 24, "-pady", pad(4, 0)});
        tk.call({state->cut_label, "configure", "-text", cut_line_text(*state->model, state->cut_members)});
        // A refused cut's reason can take more lines: the place keeps them.
        tk.update_idletasks();
        state->cut_height = static_cast<int>(tk.call({"winfo", "reqheight", state->cut_row}).as_int()) + 4;
    } else if (!state->cut_slot.path().empty()) {
        tk.call({"pack", "forget", state->cut_row});
        tk.call({state->cut_slot, "configure", "-height", std::max(1, state->cut_height)});
        tk.call({"pack", "propagate", state->cut_slot, 0});
    }
    build_deflection(state);
    if (state->run_btn) set_enabled(tk, *state->run_btn, opt && opt->selectable());
}

// ---------------------------------------------------------------------------
// Run analysis

void run(const StatePtr& state) {
    std::shared_ptr<TechnicalDialog> dlg = state->live_dialog();
    if (!dlg) return;
    app::QuorvaneApp& app = *state->app;
    if (state->run_btn && !is_enabled(app.tk, *state->run_btn)) return;
    const std::string code = state->primary->get();
    const std::string d = state->deflection->get();
    const std::optional<std::string> dcode = d.empty() ? std::nullopt : std::optional<std::string>(d);
    const std::optional<results::MethodChoice> earlier_choice = app.analysis.v1_last_choice;
    const std::optional<std::vector<int>> earlier_cut = app.analysis.v1_section_cut;
    app.analysis.v1_last_choice = results::MethodChoice{code, dcode};
    const std::vector<int> cut = state->cut_members;
    app.analysis.v1_section_cut = cut;
    dlg->close();
    run_and_show(app, state->model, state->cls, code, dcode,
                 cut.empty() ? std::nullopt : std::optional<std::vector<int>>(cut));
    // A cancelled run leaves the window as it was, the remembered choice too.
    detail::restore_on_cancel(app, earlier_choice, earlier_cut);
}

// ---------------------------------------------------------------------------
// The method dialog

tk::Widget open_method_dialog(app::QuorvaneApp& app, const std::optional<results::MethodChoice>& keep) {
    // A pick left running for an earlier dialog ends before anything else.
    finish_cut_pick(app, false);
    const model::structure::ModelPtr model = bridge::build_structural_model(app);
    const engine::types::ClassificationPtr cls = app::commands::classify(*model);
    if (!cls->can_analyze()) return open_classification_dialog(app, model, cls);
    tk::Interp& tk = app.tk;
    if (app.analysis.v1_method_window) {
        try {
            const tk::Widget old(*app.analysis.v1_method_window);
            if (tk.exists(old)) tk.call({"destroy", old});
        } catch (const std::exception&) {
            // Gone already, or refused: the new dialog opens all the same.
        }
    }

    auto state = std::make_shared<MethodDialogState>();
    state->app = &app;
    state->model = model;
    state->cls = cls;
    TechnicalDialog& dlg =
        TechnicalDialog::open(app, "Choose Analysis Method", {.subtitle = method_dialog_subtitle(*cls), .resizable = true});
    state->dialog = dlg.weak_from_this();
    state->win = dlg.window();
    app.analysis.v1_method_window = state->win.path();
    // Hidden while it is filled and sized: it first appears where it
    // stands, not at the screen's corner.
    tk.call({"wm", "withdraw", state->win});

    const long long screen_w = tk.call({"winfo", "screenwidth", state->win}).as_int();
    const long long screen_h = tk.call({"winfo", "screenheight", state->win}).as_int();
    const int width = bounded_method_dialog_size(screen_w, screen_h, 620).first;
    state->wrap_width = method_dialog_wrap_width(width);
    state->outer = dlg.scroll_area();
    tk.call({*dlg.scroll_canvas(), "configure", "-width", width - 56});
    const tk::Widget& outer = state->outer;

    auto section = [&](std::string_view title) {
        const tk::Widget l = body_label(tk, outer, title, PRIMARY, true, "caption");
        tk.call({"pack", l, "-fill", "x", "-pady", pad(12, 4)});
    };

    // Body, top to bottom.
    for (const std::string& warning : cls->warnings()) {
        const tk::Widget l = body_label(tk, outer, "! " + warning, WARNING, false, "warning");
        tk.call({l, "configure", "-wraplength", state->wrap_width});
        tk.call({"pack", l, "-fill", "x", "-pady", pad(0, 2)});
    }
    {
        const core::Value* active = nullptr;
        try {
            active = app::active_generated_load_combination(app);
        } catch (const std::exception&) {
            active = nullptr;
        }
        const std::string loads =
            detail::analysed_loads_line(app.loads.show_load_combinations_only, active, model->load_case_name());
        const tk::Widget l = body_label(tk, outer, loads, INK, false, "loads");
        tk.call({l, "configure", "-wraplength", state->wrap_width});
        tk.call({"pack", l, "-fill", "x", "-pady", pad(0, 2)});
    }
    state->primary = &dlg.var("");
    state->deflection = &dlg.var("");
    state->cut_members = app.analysis.v1_section_cut.value_or(std::vector<int>{});
    // What the dialog selects by itself, without a last choice; the rows
    // of slow methods say whether that is one of them.
    const auto slow_primary = [&state](std::string_view code) {
        return slow_primary_cost(*state->model, *state->cls, code).has_value();
    };
    state->default_primary = preselected_primary(*cls, std::nullopt, slow_primary);

    section("Analysis method");
    state->prim_frame = body_frame(tk, outer, "primary");
    tk.call({"pack", state->prim_frame, "-fill", "x"});
    for (const MethodOption& o : cls->options("primary")) option_row(state, dlg, state->prim_frame, o);

    const std::vector<MethodOption> approximate = cls->options("approximate");
    if (!approximate.empty()) {
        section("APPROXIMATE METHODS (lateral loads)");
        const tk::Widget ap = body_frame(tk, outer, "approximate");
        tk.call({"pack", ap, "-fill", "x"});
        for (const MethodOption& o : approximate) option_row(state, dlg, ap, o);
    }

    if (cls->structure_type() != "cable") section("Deflection method");
    state->defl_frame = body_frame(tk, outer, "deflection");
    tk.call({"pack", state->defl_frame, "-fill", "x"});
    state->defl_note = body_label(tk, outer, "", WARNING, false, "note");
    tk.call({state->defl_note, "configure", "-wraplength", std::max(240, state->wrap_width - 20)});
    tk.call({"pack", state->defl_note, "-fill", "x"});
    state->slow_note = body_label(tk, outer, "", WARNING, false, "slow");
    tk.call({state->slow_note, "configure", "-wraplength", std::max(240, state->wrap_width - 20)});
    tk.call({"pack", state->slow_note, "-fill", "x"});

    section("Results you will get");
    const tk::Widget results = tk.unique_child(outer, "results");
    tk.call({"label", results, "-text", ui_schema::results_summary(cls->structure_type(), !model->member_loads().empty()),
             "-background", PANEL, "-foreground", SUCCESS, "-font", tk_font(FONT, 9), "-padx", 10, "-pady", 8,
             "-wraplength", state->wrap_width - 20, "-justify", "left", "-anchor", "w"});
    tk.call({"pack", results, "-fill", "x", "-pady", pad(0, 4)});

    if (cls->find(METHOD_OF_SECTIONS)) {
        state->cut_slot = body_frame(tk, outer, "cutslot");
        tk.call({"pack", state->cut_slot, "-fill", "x", "-after", state->prim_frame});
        state->cut_row = body_frame(tk, state->cut_slot, "cut");
        state->cut_label = body_label(tk, state->cut_row, cut_line_text(*model, state->cut_members), INK, false,
                                      "text");
        // Beside the pick button, a refused cut's reason wraps.
        tk.call({state->cut_label, "configure", "-wraplength", std::max(200, state->wrap_width - 200)});
        tk.call({"pack", state->cut_label, "-side", "left"});
        const tk::Widget pick = soft_button(tk, tk.unique_child(state->cut_row, "button"),
                                            "Pick on canvas\u2026", dlg.command([state] { pick_cut(state); }));
        tk.call({"pack", pick, "-side", "left", "-padx", 8});
        // The line's height with its top padding, as it will stand.
        tk.update_idletasks();
        state->cut_height = static_cast<int>(tk.call({"winfo", "reqheight", state->cut_row}).as_int()) + 4;
    }

    // Preselection: each method the user chose in an earlier opening, else
    // the last run's choice.
    const std::optional<results::MethodChoice>& last_run = app.analysis.v1_last_choice;
    std::optional<std::string> last_primary;
    if (keep && !keep->primary.empty()) last_primary = keep->primary;
    else if (last_run) last_primary = last_run->primary;
    std::optional<std::string> last_deflection;
    if (keep && keep->deflection) last_deflection = keep->deflection;
    else if (last_run) last_deflection = last_run->deflection;
    state->primary->set(preselected_primary(*cls, last_primary, slow_primary));
    state->deflection->set(last_deflection.value_or(std::string()));
    // Methods picked in the earlier opening stay picked (while offered).
    state->primary_chosen = keep && !keep->primary.empty() && state->primary->get() == keep->primary;
    state->deflection_chosen = keep && keep->deflection.has_value();

    state->run_btn = dlg.actions("Run analysis", [state] { run(state); });
    refresh(state);

    // Final size: the body as laid out, within the screen.  The scroll
    // canvas is asked for the height of its content's bounding box (which
    // Tk reports a pixel taller than the frame), so a body that fits gets no
    // scrollbar.
    const tk::Widget& canvas = *dlg.scroll_canvas();
    tk.update_idletasks();
    long long requested = tk.call({"winfo", "reqheight", outer}).as_int() +
                          tk.call({"winfo", "reqheight", state->win.child("header")}).as_int() +
                          tk.call({"winfo", "reqheight", dlg.footer()}).as_int() + 28 + 24;
    try {
        const std::vector<long long> box = tk.call({canvas, "bbox", "all"}).as_ints();
        if (box.size() == 4) {
            tk.call({canvas, "configure", "-height", std::max(1LL, box[3] - box[1])});
            tk.update_idletasks();
            requested = std::max(requested, tk.call({"winfo", "reqheight", state->win}).as_int());
        }
    } catch (const tk::TclError&) {
        // The fixed allowance stands.
    }
    const auto [w, h] = bounded_method_dialog_size(screen_w, screen_h, requested);
    tk.call({"wm", "geometry", state->win, std::to_string(w) + "x" + std::to_string(h)});
    tk.call({canvas, "configure", "-scrollregion", tk.call({canvas, "bbox", "all"})});
    dlg.show(state->run_btn);
    // Placed at the size just set (the window still asks for its body's
    // full height), clear of the screen's edges.
    try {
        long long ox = 0, oy = 0, ow = screen_w, oh = screen_h;
        const tk::Widget top(tk.call({"winfo", "toplevel", app.root}).str());
        const std::string shown = tk.call({"wm", "state", top}).str();
        if (tk.call({"winfo", "viewable", top}).as_bool() && (shown == "normal" || shown == "zoomed")) {
            ox = tk.call({"winfo", "rootx", top}).as_int();
            oy = tk.call({"winfo", "rooty", top}).as_int();
            ow = tk.call({"winfo", "width", top}).as_int();
            oh = tk.call({"winfo", "height", top}).as_int();
        }
        const auto [x, y] = method_dialog_position(screen_w, screen_h, ox, oy, ow, oh, w, h);
        tk.call({"wm", "geometry", state->win,
                 std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y)});
    } catch (const tk::TclError&) {
        // Left where the dialog shell put it.
    }
    tk.call({"wm", "deiconify", state->win});
    tk.update_idletasks();
    return state->win;
}

// ---------------------------------------------------------------------------
// The classification dialog

tk::Widget open_classification_dialog(app::QuorvaneApp& app, model::structure::ModelPtr model,
                                      engine::types::ClassificationPtr cls, const std::vector<std::string>& more_notes) {
    if (!model) model = bridge::build_structural_model(app);
    if (!cls) cls = app::commands::classify(*model);
    TechnicalDialog& dlg = TechnicalDialog::open(
        app, "Model Classification",
        {.subtitle = cls->can_analyze() ? "Ready for analysis" : "The model needs attention before analysis",
         .modal = false});

    std::vector<std::pair<std::string, std::string>> facts = classification_facts(*cls);
    for (auto& [label, value] : facts) {
        if (label == "Stability") value = "\u25cf " + value;
    }
    dlg.facts(facts, {{"Stability", std::string(stability_colour(cls->stability()))}},
              {"Stability", "Static condition"});
    dlg.notes("Issues", cls->issues(), ERROR, "\u2715");
    dlg.notes("Why the structure is unstable", cls->stability_reasons(), ERROR);
    std::vector<std::string> notes = cls->warnings();
    for (const std::string& note : more_notes)
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    dlg.notes("Notes", notes, WARNING, "!");

    std::weak_ptr<TechnicalDialog> weak = dlg.weak_from_this();
    app::QuorvaneApp* ap = &app;
    const std::optional<tk::Widget> choose = dlg.actions(
        "Choose Method\u2026",
        [weak, ap] {
            if (auto d = weak.lock()) d->close();
            open_method_dialog(*ap);
        },
        "Close");
    if (!cls->can_analyze() && choose) set_enabled(app.tk, *choose, false);
    dlg.show(choose);
    return dlg.window();
}

// ---------------------------------------------------------------------------
// Hooks

void install_method_dialog_hooks(app::Hooks& hooks) {
    hooks.tools.cut_pick_active = [](app::QuorvaneApp& a) { return cut_pick_active(a); };
    hooks.tools.cut_pick_finish = [](app::QuorvaneApp& a, bool ok) { return finish_cut_pick(a, ok); };
    hooks.analysis.open_analysis_dialog = [](app::QuorvaneApp& a) { open_method_dialog(a); };
    // Closing the main window during a run, a layout or an output asks
    // first, then stops it.
    hooks.project.request_exit = [inner = hooks.project.request_exit](app::QuorvaneApp& a) {
        if (run_active(a)) {
            // A run that ends while the question waits shows its result
            // only if the answer is No.
            detail::hold_result(a, true);
            bool stop = false;
            try {
                stop = messages::askyesno(a.tk, std::string(EXIT_RUNNING_TITLE), std::string(EXIT_RUNNING_TEXT),
                                          {.parent = a.root});
            } catch (...) {
                detail::hold_result(a, false);
                throw;
            }
            if (!stop) {
                detail::hold_result(a, false);
                return;
            }
            cancel_run(a);
        } else if (solution_viewer::long_work_running()) {
            if (!messages::askyesno(a.tk, std::string(EXIT_WORKING_TITLE), std::string(EXIT_WORKING_TEXT),
                                    {.parent = a.root})) {
                return;
            }
        }
        if (solution_viewer::long_work_running()) {
            // Every layout and output is told to end at its next page or
            // block, and joined, before the unsaved work is asked about; no
            // export's progress window stays over those questions.
            solution_viewer::withdraw_output_progress(a.tk);
            (void)shutdown_layout_workers(EXIT_STOP_WAIT);
        }
        if (inner) inner(a);
        else a.todo();
    };
}

}  // namespace ui_tk::method_dialog
