// Modal prompts of the predefined structures, in the dialog shell's look.
//
// * `_dialog`: the shared shell of the truss, frame and cable dimension
//   forms: an introduction, one labelled entry per row, Continue/Cancel.
//   Continue hands every typed text (as typed) to `collect`; a
//   core::ValueError from it is shown in the error line with no entry
//   marked and the dialog stays open; any other result closes the dialog
//   and is returned.
// * `ask_number`: one number (a rotation or support angle, a load angle),
//   checked by model::predefined::_number with optional inclusive bounds;
//   a refusal marks the entry.
// * `ask_beam`, `ask_truss`, `ask_frame`, `ask_cable`: the four dimension
//   forms; each returns the checked record or nothing when cancelled.
//
//     std::optional<double> angle = ui_tk::ask_number(app, "Rotate Member", "Angle", 90.0,
//                                                     {.unit = "deg", .low = -360.0, .high = 360.0});
//
// The blocking calls return only after the dialog window is gone (a nested
// event loop: timers and repaint keep running, the grab keeps input away
// from the main window).  Every form is also a class whose `open` shows it
// and returns at once, so tests (and callers that do not wait) can drive
// it; `result()` then holds what an accepted Continue produced.  UI thread
// only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.hpp"
#include "model/predefined_params.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace ui_tk {

// Background of widgets a form adds to the body; the shell's text colour.
inline constexpr std::string_view BG = SURFACE;

// One entry row of `_dialog`: key, caption, initial text (shown as written).
struct DimensionRow {
    std::string key;
    std::string label;
    std::string default_text;
};

// The typed texts handed to `collect`, in the variables' order.
using DimensionValues = core::OrderedMap<std::string, std::string>;

// What the dialog keeps while it is open; a build_extra hook may add its
// own variables (collected before the rows) and keep the maps for later
// callbacks: the rows fill them after the hook has run.
struct DimensionMaps {
    core::OrderedMap<std::string, platform::tk::Var*> variables;
    std::map<std::string, platform::tk::Widget> labels;   // row key -> caption label
    std::map<std::string, platform::tk::Widget> entries;  // row key -> entry
};

// Called once before the rows are built with the dialog, the body's next
// free grid row and the (still empty) maps; returns the next free row.
using BuildExtra = std::function<int(TechnicalDialog& dialog, int row_no, DimensionMaps& maps)>;

class DimensionDialog : public TechnicalDialog {
public:
    // Accepts the values (stores its own result) or throws core::ValueError.
    using Collect = std::function<void(const DimensionValues& values)>;

    // Builds and shows the dialog (subtitle "Predefined structure
    // geometry"); returns at once.  Kept in host.dialogs() until closed.
    static DimensionDialog& open(DialogHost& host, std::string_view title, std::string_view intro,
                                 const std::vector<DimensionRow>& rows, Collect collect, BuildExtra build_extra = {});

    // The Continue handler.
    void continue_drawing();
    DimensionValues values() const;
    const DimensionMaps& maps() const { return maps_; }
    const std::optional<platform::tk::Widget>& first_entry() const { return first_; }
    bool accepted() const { return accepted_; }

private:
    DimensionDialog(DialogHost& host, std::string_view title, DialogOptions options);
    void build_rows(std::string_view intro, const std::vector<DimensionRow>& rows, const BuildExtra& build_extra);

    Collect collect_;
    DimensionMaps maps_;
    std::optional<platform::tk::Widget> first_;
    bool accepted_ = false;
};

// The shell of the dimension forms: waits for the window, returns what
// `collect` returned for the accepted values, or nothing.
template <typename T>
std::optional<T> _dialog(DialogHost& host, std::string_view title, std::string_view intro,
                         const std::vector<DimensionRow>& rows, std::function<T(const DimensionValues&)> collect,
                         BuildExtra build_extra = {}) {
    auto result = std::make_shared<std::optional<T>>();
    DimensionDialog& dialog = DimensionDialog::open(
        host, title, intro, rows, [result, collect](const DimensionValues& values) { *result = collect(values); },
        std::move(build_extra));
    wait_window(host.interp(), dialog.window());
    return *result;
}

struct NumberPromptOptions {
    std::string unit = {};
    std::string hint = {};
    std::optional<double> low = std::nullopt;
    std::optional<double> high = std::nullopt;
    std::string action = "Apply";
};

class NumberPrompt : public TechnicalDialog {
public:
    // Builds and shows the prompt (initial value in %g); returns at once.
    static NumberPrompt& open(DialogHost& host, std::string_view title, std::string_view label, double initial,
                              NumberPromptOptions options = {});
    // The primary button's handler.
    void apply();
    const platform::tk::Widget& entry() const { return entry_; }
    const std::optional<double>& result() const { return result_; }

private:
    NumberPrompt(DialogHost& host, std::string_view title, DialogOptions options);

    std::string label_;
    NumberPromptOptions options_;
    platform::tk::Var* value_ = nullptr;
    platform::tk::Widget entry_;
    std::optional<double> result_;
};

// One number in the dialog look; nothing when cancelled.
std::optional<double> ask_number(DialogHost& host, std::string_view title, std::string_view label,
                                 double initial = 0.0, NumberPromptOptions options = {});

// ---- the dimension forms ----------------------------------------------------

inline constexpr std::string_view BEAM_INTRO =
    "Enter the dimensions, press Continue, then click the canvas to place the beam.";
inline constexpr std::string_view TRUSS_INTRO =
    "Enter the dimensions, press Continue, then click the canvas to place the truss.";
inline constexpr std::string_view FRAME_INTRO =
    "Enter the dimensions, press Continue, then click the canvas to place the centre of the frame's base.";
inline constexpr std::string_view CABLE_INTRO =
    "Press Continue, then click the canvas to place the left support. The elevations set how much higher one "
    "support is than the other. Add more loads afterwards on the Loads tab.";
// Colour of the sag-location caption while the cable is given by its length.
inline constexpr std::string_view GREYED = "#94a3b8";

// The rows a beam kind uses: the overhang, and the angles of its first
// (A) and last (B) support; a row a kind does not use is not on the form.
struct BeamRows {
    bool overhang = true;
    int supports = 2;  // 0: no angle rows and no check box; 1: support A only
};

// The beam form: span and overhang (m), "Use default support orientations"
// (checked; the angle entries follow it, their texts kept), support A and
// B angles (deg).  Without the overhang row the record keeps `over` as
// given; without the B row `b` stays none.
class BeamForm : public TechnicalDialog {
public:
    static BeamForm& open(DialogHost& host, std::string_view title, double span = 4.0, double over = 1.0,
                          BeamRows rows = {});
    void continue_drawing();
    // Applies the check box to the angle entries.
    void toggle();
    const std::optional<model::predefined::BeamParams>& result() const { return result_; }
    platform::tk::Var& span_var() { return *span_; }
    platform::tk::Var& use_default_var() { return *use_def_; }
    const platform::tk::Widget& span_entry() const { return span_entry_; }
    const platform::tk::Widget& a_entry() const { return a_entry_; }
    const platform::tk::Widget& b_entry() const { return b_entry_; }
    // The text variable of a row ("span", "over", "a", "b"); none when the
    // row is not on the form.
    platform::tk::Var* variable(std::string_view key) const;

private:
    BeamForm(DialogHost& host, std::string_view title, DialogOptions options);
    platform::tk::Var *span_ = nullptr, *over_ = nullptr, *a_ = nullptr, *b_ = nullptr, *use_def_ = nullptr;
    BeamRows rows_;
    std::string over_default_;
    platform::tk::Widget span_entry_, a_entry_, b_entry_;
    std::optional<model::predefined::BeamParams> result_;
};

std::optional<model::predefined::BeamParams> ask_beam(DialogHost& host, std::string_view title, double span = 4.0,
                                                      double over = 1.0, BeamRows rows = {});
// Without `with_panels` (a template whose layout is fixed) the form has no
// panel row and the record keeps `panels` as given.
std::optional<model::predefined::TrussParams> ask_truss(DialogHost& host, std::string_view title, int panels = 6,
                                                        double span = 12.0, double height = 3.0,
                                                        bool with_panels = true);
// Title: kind + " Dimensions"; rows from model::predefined::frame_fields.
std::optional<model::predefined::FrameParams> ask_frame(DialogHost& host, std::string_view kind);
// Title: Title-cased kind + " Cable"; a "Define the shape by" choice
// (sag or total length) above the rows.
std::optional<model::predefined::CableParams> ask_cable(DialogHost& host, std::string_view kind);

// The rows of the truss and cable forms (the frame's come from frame_fields).
std::vector<DimensionRow> truss_rows(int panels, double span, double height, bool with_panels = true);
std::vector<DimensionRow> cable_rows(std::string_view kind);
// The cable form's shape row (build_extra of the shell).
BuildExtra cable_shape_row();

}  // namespace ui_tk
