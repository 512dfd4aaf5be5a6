// The Tk-free share of the older diagram view and of the final results
// summary of the older "Detailed Solution" report:
//
// * the summary diagram records (member ordinates in kN, kN·m and m, or the
//   whole-beam record), the structure kind, the truss force rows, the
//   response maxima and the materials-and-sections boxes of the summary;
// * the summary response plot (every member on one common scale);
// * the response graph of the diagram view: its drawing and plot state, the
//   distance marker with its boxed label, the typed-distance check and the
//   pointer mapping.
//
//   auto records = post::legacy::summary_diagram_records(result, member_names);
//   post::legacy::draw_summary_plot(canvas, records, "Shear-force diagram (SFD)", "shear", "kN", raster);
//
//   post::legacy::GraphState state;
//   post::legacy::draw_response_graph(canvas, 900, 235, xs, values, "#2563eb", "kN", unavailable, raster, state);
//   auto readout = post::legacy::mark_distance(canvas, state, xs, values, 2.5, "distance_evaluation", "V(x)", "kN");
//
// The shaded curve is drawn by a caller's raster step (an anti-aliased
// image); when that step is missing or throws, canvas items stand in.
// Pure apart from the canvas it draws on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/value.hpp"
#include "draw/canvas_ops.hpp"

namespace post::legacy {

// --- summary records ------------------------------------------------------------------

struct SummaryRecord {
    std::string label;
    std::vector<double> x, shear, moment, deflection;  // m, kN, kN·m, m
    // The list named "x", "shear", "moment" or "deflection"; empty for any other name.
    const std::vector<double>& field(const std::string& name) const;
};

// The member records in ascending id order (N → kN, N·m → kN·m; label
// `member_names[id]`, else "M" + id), or, when there are none, one "Beam"
// record of the whole-beam diagrams (already in kN), or nothing.  A missing
// or null field gives an empty list; lengths are not compared.  Conversion
// errors reach the caller.
// Each element of the list under `key` as a real (÷ `divisor`); a missing
// or null field gives an empty list.
std::vector<double> floats(const core::Value& entry, const std::string& key, double divisor = 1.0);

std::vector<SummaryRecord> summary_diagram_records(const core::Value& result,
                                                   const std::map<std::int64_t, std::string>& member_names);

// "beam", "frame" or "truss": the first present of the result's
// "structure_type", the check's "structure_type", the result's "structure"
// (a present empty or null value counts), lower-cased; any other word is
// inferred from "member_forces" (truss) then "member_diagrams" (frame),
// else beam.
std::string summary_kind(const core::Value& result, const core::Value& model_check);

struct TrussSummaryRow {
    std::string member, force, stress, state, background;
};
// The truss force table's rows from "member_forces", else from the
// "member_results" rows holding "axial"; forces in N (÷ 1000) for a
// "direct_stiffness…" method; stress = force·1000 / A_mm2 in MPa or "—".
// Each member as `member_names[id]` writes it, else "M" + id.
std::vector<TrussSummaryRow> truss_summary_rows(const core::Value& result,
                                                const std::map<std::int64_t, std::string>& member_names = {});

// max |V|, max |M|, max |v| of a record (0 for an empty list).
std::array<double, 3> response_maxima(const SummaryRecord& record);

// The nine-line box text of every (material id, section id) group of the
// result's member property assignments, in order of first appearance;
// entries without both records are skipped.
std::vector<std::string> materials_section_boxes(const core::Value& result);

// ".4g"-style text, no "-0".
std::string g4(double value);

// --- curves -------------------------------------------------------------------------

// The anti-aliased shading and curve in the frame (left, top, right,
// bottom) closed on `base`: throws to fall back to canvas items.
using CurveImage = std::function<void(const std::vector<double>& points, double left, double top, double right,
                                      double bottom, double base, const std::string& shade, const std::string& colour)>;

// The canvas-item form: a polygon from (left, base) over the points to
// (right, base) and a smoothed 3 px line.
void draw_fallback_curve(draw::CanvasOps& canvas, const std::vector<double>& points, double left, double right,
                         double base, const std::string& shade, const std::string& colour,
                         const std::vector<std::string>& tags = {});

// --- summary response plot (580 × 230) --------------------------------------------------

inline constexpr int SUMMARY_PLOT_WIDTH = 580;
inline constexpr int SUMMARY_PLOT_HEIGHT = 230;

void draw_summary_plot(draw::CanvasOps& canvas, const std::vector<SummaryRecord>& records, const std::string& title,
                       const std::string& field, const std::string& unit, const CurveImage& raster = {});

// --- response graph of the diagram view --------------------------------------------------

struct GraphState {
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0, base = 0.0;
    double scale = 1.0, span = 1.0, x0 = 0.0;
    bool available = false;
};

inline constexpr const char* NO_SOLVED_ORDINATES = "No solved ordinates are available for this result.";

// Clears the canvas and draws the graph on a canvas `width` × `height`;
// `state` is updated before anything is drawn (left unchanged, apart from
// `available` false, when there is nothing to draw).
void draw_response_graph(draw::CanvasOps& canvas, int width, int height, const std::vector<double>& xs,
                         const std::vector<double>& values, const std::string& colour, const std::string& unit,
                         const std::string& unavailable, const CurveImage& raster, GraphState& state);

// The shade of a curve colour.
std::string graph_shade(const std::string& colour);

// The text after the title's last comma, trimmed, else "response".
std::string graph_symbol(const std::string& title);

// The distance marker under `tag` (its earlier items removed); the readout
// text, or none when nothing was marked.
std::optional<std::string> mark_distance(draw::CanvasOps& canvas, const GraphState& state,
                                         const std::vector<double>& xs, const std::vector<double>& values,
                                         double x_value, const std::string& tag, const std::string& symbol,
                                         const std::string& unit, const std::string& colour);

// The typed distance (read by `finite_number`) within [first, last] of
// `xs` (inclusive), else the range message "Enter x from <first> to <last> m.".
using NumberReader = std::function<double(const std::string&)>;
std::variant<double, std::string> evaluate_distance(const std::string& typed, const std::vector<double>& xs,
                                                    const NumberReader& finite_number);

// The abscissa under pointer column `px`, or none outside [left, right]
// or when nothing is plotted.
std::optional<double> pointer_abscissa(const GraphState& state, double px);

// The entry's initial text: ".4g" of the first abscissa, or "".
std::string initial_distance_text(const std::vector<double>& xs);

}  // namespace post::legacy
