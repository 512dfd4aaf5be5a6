// The analysis method dialog, the classification dialog and the analysis
// run they end in.  The dialogs and the run live on the user-interface
// thread and take the main window object.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "platform/tk/bridge.hpp"
#include "results/analysis_state.hpp"

namespace app {
class QuorvaneApp;
struct Hooks;
}

namespace ui_tk::method_dialog {

// Starts `code` (and the deflection method `dcode`, when one was chosen) on
// `model` on a worker thread and returns at once.  The worker also builds
// the worked solution; once both are done, the event loop hands them to
// the main window, which keeps them and shows the solution, or shows what
// went wrong in a message box instead.  A run that takes a moment shows a
// progress window (modal) whose Cancel stops it: a cancelled run shows
// nothing and changes nothing.  While a run is under way no second one
// starts (the status line says so).
void run_and_show(app::QuorvaneApp& app, model::structure::ModelPtr model, engine::types::ClassificationPtr cls,
                  const std::string& code, const std::optional<std::string>& dcode,
                  std::optional<std::vector<int>> cut = std::nullopt);

// Whether a run started by run_and_show is under way on this window.
bool run_active(const app::QuorvaneApp& app);
// Cancels the run under way on this window, if any: its progress window
// closes at once and its worker stops at its next check.
void cancel_run(app::QuorvaneApp& app);

// The "Choose Analysis Method" dialog for the drawing as it is now; the
// classification dialog instead when the model cannot be analysed.
// `keep` is a choice made in an earlier opening that the user has not run
// yet (the methods picked there before "Use default values…"): each of its
// methods is selected again where it is still offered; an empty primary
// code, or no deflection code, leaves that one to the last run's choice
// and the dialog's own preselection.  Answers the window of the dialog it
// opened.
platform::tk::Widget open_method_dialog(app::QuorvaneApp& app,
                                        const std::optional<results::MethodChoice>& keep = std::nullopt);

// The non-modal "Model Classification" dialog; builds and classifies the
// model itself when none is given.  `more_notes` follow the classifier's
// own under Notes.  Answers the dialog's window.
platform::tk::Widget open_classification_dialog(app::QuorvaneApp& app, model::structure::ModelPtr model = nullptr,
                                                engine::types::ClassificationPtr cls = nullptr,
                                                const std::vector<std::string>& more_notes = {});

// Fills the hooks this module owns: the canvas's questions about a running
// section-cut pick, (until the analysis request of the main window
// replaces it) the analysis command, which opens the method dialog, and
// the main window's exit, which first asks to stop a run under way.
// Install after the project commands (their exit is the one wrapped).
void install_method_dialog_hooks(app::Hooks& hooks);

// Starts a pick of the members a section cut crosses on the main window's
// drafting canvas: up to three, in click order, each at most once.  Enter
// hands them to `done`, Escape calls `cancel`.  A pick already running is
// abandoned first.  Returns the pick's `finish` (true accepts, false
// abandons; it acts once and always answers true, Tk "break").
std::function<bool(bool)> start_cut_pick(app::QuorvaneApp& app, std::function<void(const std::vector<int>&)> done,
                                         std::function<void()> cancel);
// Whether a section-cut pick is running on this window.
bool cut_pick_active(app::QuorvaneApp& app);
// Ends the running pick, if any: true accepts it, false abandons it.
// Answers true (Tk "break") either way.
bool finish_cut_pick(app::QuorvaneApp& app, bool ok);

// ---- tables and arithmetic of the dialogs (no Tk) ----

// Background of what this module adds to a dialog body: the shell's SURFACE.
inline constexpr std::string_view BG = "#ffffff";
// Text colour of a method's state badge; AVAILABLE shows none.
extern const std::map<engine::types::MethodState, std::string> BADGE;
// Badge text by state, upper case as kept ("NEEDS DATA").
extern const std::map<engine::types::MethodState, std::string> BADGE_TEXT;
// Methods marked "Advanced" when merely available.
extern const std::set<std::string> ADVANCED;
// Primary methods whose joint displacements give the deflections directly.
extern const std::set<std::string> DISPLACEMENT;

inline constexpr std::string_view FROM_DISPLACEMENT = "from_displacement_method";
inline constexpr std::string_view METHOD_OF_SECTIONS = "method_of_sections";
inline constexpr std::string_view CONSTANT_EI_NOTE =
    "E and I are not assigned: the deflection will be shown in terms of EI.";
// A truss's bars need E and A: its deflections are over EA.
inline constexpr std::string_view CONSTANT_EA_NOTE =
    "E and A are not assigned: the deflection will be shown in terms of EA.";
// The note under the deflection list when no member has its properties, for
// a structure of type `stype`.
std::string_view constant_stiffness_note(std::string_view stype);
// The same for `model`: where its members have a section or material
// assigned with a zero value, the note says which ("The section \"W\"
// (member AB) has A = 0 and I = 0: the deflection will be shown in terms of
// EI.").
std::string constant_stiffness_note(const model::structure::StructuralModel& model, std::string_view stype);
// Under the reason of the recommended approximate method, which the dialog
// never selects by itself.
inline constexpr std::string_view APPROXIMATE_RECOMMENDED_NOTE =
    "Recommended among the approximate methods; an approximate method is selected only when you choose it.";
inline constexpr std::string_view CUT_PICK_PROMPT =
    "Click the members crossed by the cut (up to 4), then press Enter. Esc cancels.";
// The most members a section cut takes: four through a K panel.
inline constexpr std::size_t MAX_CUT_MEMBERS = 4;

// The badge as shown: the BADGE_TEXT entry with only its first letter upper
// case ("Needs data"); empty for AVAILABLE.
std::string badge_label(engine::types::MethodState state);
using core::text::title_case;

// (width, height) of the method dialog on a screen of this size for the
// body's requested height: 720 wide where the screen allows, at least 420
// high, within the screen less 48 x 96 px, never below 320 x 300.
std::pair<int, int> bounded_method_dialog_size(long long screen_width, long long screen_height,
                                               long long requested_height);
// The top-left corner of a w x h method dialog: centred over its owner's
// area (ox, oy, ow, oh), then kept on the screen clear of its edges by half
// of what bounded_method_dialog_size leaves free there (24 px at the sides,
// 48 at the top and the foot: room for the window's title bar and a panel,
// so that Run analysis never sits at the screen's edge).  A dialog too
// large for those margins is centred on the screen.
std::pair<int, int> method_dialog_position(long long screen_width, long long screen_height, long long ox,
                                           long long oy, long long ow, long long oh, int width, int height);
// Wrap length of the body's long texts for a dialog this wide.
int method_dialog_wrap_width(int dialog_width);

// "Statically determinate", "Statically indeterminate (degree 2)" or "Too
// few supports or members (1 short)".
std::string static_condition(const engine::types::Determinacy& determinacy);
// "Beam · <configuration> · Stable · Statically determinate".
std::string method_dialog_subtitle(const engine::types::Classification& cls);
// The six (label, value) rows of the classification dialog's fact panel.
std::vector<std::pair<std::string, std::string>> classification_facts(const engine::types::Classification& cls);
// The colour of a stability verdict (SUCCESS, ERROR, WARNING, else INK).
std::string_view stability_colour(std::string_view stability);

// The method selected when the dialog opens: the last primary while it is
// still selectable (primary or approximate), else the first selectable
// primary, else the first primary whatever its state, else "".
std::string preselected_primary(const engine::types::Classification& cls,
                                const std::optional<std::string>& last_primary);
// The deflection offers for this primary method, in order:
// "from_displacement_method" first for a displacement method, otherwise left
// out; the rest in rank order.
std::vector<engine::types::MethodOption> deflection_options(const engine::types::Classification& cls,
                                                            std::string_view primary);
// Every deflection method of the classification, as the dialog lists them
// whatever the primary method: "from_displacement_method" first, the rest
// in rank order.
std::vector<engine::types::MethodOption> deflection_rows(const engine::types::Classification& cls);
// The deflection choice kept when still offered, else the first offer, else "".
std::string settled_deflection(const std::vector<engine::types::MethodOption>& offers, std::string_view current);

// A deflection method estimated to add at least this many seconds to a
// run is slow: the dialog says so under the list, and never picks it by
// itself where the displacement method's own results are offered.
inline constexpr double SLOW_DEFLECTION_SECONDS = 2.0;
// Whether the deflection method `code` is slow on this model
// (solver::deflection::estimated_seconds), and the estimate.
std::optional<double> slow_deflection_seconds(const model::structure::StructuralModel& model,
                                              const engine::types::Classification& cls, std::string_view code);
namespace detail {
// Stands in for solver::deflection::estimated_seconds while set (tests).
using DeflectionEstimateFn = std::function<double(const model::structure::StructuralModel&,
                                                  const engine::types::Classification&, std::string_view code)>;
DeflectionEstimateFn& deflection_estimate_seam();
}  // namespace detail
// The deflection the dialog chooses while the user has chosen none in it:
// settled_deflection's choice, unless `slow` says that one is slow and
// "from_displacement_method" is offered, which is then chosen.
std::string default_deflection(const std::vector<engine::types::MethodOption>& offers, std::string_view current,
                               const std::function<bool(std::string_view code)>& slow);
// "about 40 seconds", "about 20 minutes", "about 3 hours" (at least one).
std::string duration_text(double seconds);
// The note under the deflection list for a slow choice titled `title`:
// its estimate, and "from_displacement_method"'s title when that is
// offered instead ("" for none).
std::string slow_deflection_note(std::string_view title, double seconds, std::string_view alternative);

// A classical primary method estimated to take at least SLOW_PRIMARY_RATIO
// times as long as the direct stiffness method, and at least
// SLOW_PRIMARY_SECONDS, is slow on the model: the dialog never picks it by
// itself where the direct stiffness method (or another method that is not
// slow) can run, and its row says what it costs, so a recommended method
// that is not selected says why beside its badge.  Moment distribution on
// the largest predefined moment frame (30 x 25 bays) is estimated at
// 0.21 s, 11 times the stiffness run, and so is slow there.
inline constexpr double SLOW_PRIMARY_RATIO = 10.0;
inline constexpr double SLOW_PRIMARY_SECONDS = 0.2;
// What a slow primary method costs: its estimate and the direct stiffness
// method's (solver::methods::estimated_seconds).
struct PrimaryCost {
    double seconds = 0.0;
    double stiffness_seconds = 0.0;
};
// The cost of `code` on this model when it is slow; no value otherwise (the
// direct stiffness method itself and methods without an estimate are never
// slow).
std::optional<PrimaryCost> slow_primary_cost(const model::structure::StructuralModel& model,
                                             const engine::types::Classification& cls, std::string_view code);
namespace detail {
// Stands in for solver::methods::estimated_seconds while set (tests).
using PrimaryEstimateFn = std::function<std::optional<double>(
    const model::structure::StructuralModel&, const engine::types::Classification&, std::string_view code)>;
PrimaryEstimateFn& primary_estimate_seam();
}  // namespace detail
// preselected_primary, except that where the last choice does not decide
// and `slow` says the recommended method is slow, the direct stiffness
// method is chosen while it is selectable and not slow, else the first
// selectable primary method by rank that is not slow, else the recommended
// one.
std::string preselected_primary(const engine::types::Classification& cls,
                                const std::optional<std::string>& last_primary,
                                const std::function<bool(std::string_view code)>& slow);
// The line under a slow method's reason: its estimate, how many times the
// direct stiffness method's (titled `stiffness_title`) it is, and that it
// is selected only when chosen, or, where the dialog selects it all the
// same (`by_default`: no method that is not slow can run), that no quicker
// method can run with the data at hand.  For the `recommended` method (the
// one with the Recommended badge) it begins by saying that it is
// recommended all the same.
std::string slow_primary_note(const PrimaryCost& cost, std::string_view stiffness_title, bool recommended,
                              bool by_default = false);

// "Needs: a; b", the needs of several members as one ("E and I for
// Members AB, BC"), naming at most NEEDS_MEMBERS_SHOWN of them
// ("… (+1013 more)").
inline constexpr std::size_t NEEDS_MEMBERS_SHOWN = 12;
std::string needs_text(const std::vector<std::string>& needs);
// The name of member `mid` in the worked solution's lettering ("AB"), "M<id>"
// for an id the model does not hold.
std::string member_label(const model::structure::StructuralModel& model, int mid);
// "Cut members: AB, BC", or "Cut members: not selected (a section near
// mid-span is chosen)"; a cut the method of sections refuses is followed by
// " \u2014 " and the reason.
std::string cut_line_text(const model::structure::StructuralModel& model, const std::vector<int>& cut);
// Adds a clicked member to a pick: not when already there or when the pick
// is full.  Answers whether it was added.
bool add_cut_member(std::vector<int>& picked, int member_id);

}  // namespace ui_tk::method_dialog
