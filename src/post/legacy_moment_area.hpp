// The moment-area work of one member in the older "Detailed Solution"
// report, Tk-free: the sign-continuous regions of the sampled M/EI diagram
// with their areas, centroids and first moments, the texts and equations of
// the procedure, and its three sketches drawn on a draw::CanvasOps.
//
//   auto work = post::legacy::moment_area_work(member_record, EI_kNm2);
//   if (!work) writer.paragraph(post::legacy::MOMENT_AREA_INCOMPLETE);
//   post::legacy::draw_mei_sketch(canvas, *work);
//
// Areas are trapezoids over the solver's own stations (not exact
// integrals), so each first-moment term has a visible counterpart in the
// sketches.  Pure; any thread, except the drawing functions, which draw on
// the caller's canvas.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "draw/canvas_ops.hpp"
#include "post/legacy_report.hpp"

namespace post::legacy {

inline constexpr const char* MOMENT_AREA_INCOMPLETE =
    "Moment-Area visual work is unavailable because the solved bending-moment ordinates are incomplete.";

struct MomentAreaRegion {
    int sign = 1;
    double area = 0.0;     // rad (kN·m² when EI is symbolic)
    double first_x = 0.0;  // first moment about x = 0
    double x_start = 0.0, x_end = 0.0;
    double centroid = 0.0;
    double lever = 0.0;    // xs.back() − centroid
    double product = 0.0;  // area × lever
};

struct MomentAreaWork {
    std::vector<double> xs, moments, deflections;
    double span = 1e-12;
    double rigidity = 0.0;  // kN·m², 0 when unknown
    std::vector<double> curvature;
    std::vector<MomentAreaRegion> regions;
};

// The regions of the M/EI ordinates `curvature` over `xs` (same length).
std::vector<MomentAreaRegion> moment_area_regions(const std::vector<double>& xs, const std::vector<double>& curvature);

// The work of a member record ("x_m", "moment", "deflection"); none when
// there are fewer than two stations or not one moment per station.
// `rigidity` ≤ 0 (or not finite) leaves M/EI symbolic.
std::optional<MomentAreaWork> moment_area_work(const core::Value& record, double rigidity);

// The longest row of result.intermediate_calculations.matrix_system
// .stiffness_matrix_Npm, at least 1.
int stiffness_matrix_columns(const core::Value& result);

// Items 22–30 of the opening (heading to the STEP 2 paragraph) and items
// 32–33 (STEP 3), and 36–38 (STEP 4); the writer puts the free body,
// the moment plot and the page break between them.
Blocks moment_area_opening(const MomentAreaWork& work);
Blocks moment_area_step3();
Blocks moment_area_step4();

// The first sketch (620 × 210): the M/EI diagram.
void draw_mei_sketch(draw::CanvasOps& canvas, const MomentAreaWork& work);
// The text between the sketches (STEP 5 heading and paragraph).
Blocks moment_area_step5();
// 234 + 28 × max(1, min(4, regions)).
int centroid_sketch_height(const MomentAreaWork& work);
// The second sketch: the diagram split into regions, the markers of the
// first four, the table band, the region table and the note on further
// regions.
void draw_centroid_sketch(draw::CanvasOps& canvas, const MomentAreaWork& work);
// The six cells of the table row of region `index` (1-based).
std::vector<std::string> region_table_cells(const MomentAreaRegion& region, int index);
// STEP 5A (when EI is known and there are regions).
Blocks moment_area_step5a(const MomentAreaWork& work);
// STEP 6 heading onward (the writer reserves 215 px first).
Blocks moment_area_step6(const MomentAreaWork& work);
// The third sketch (620 × 280), the same teaching picture for every member.
void draw_tangent_sketch(draw::CanvasOps& canvas);
// STEP 7 and STEP 8.
Blocks moment_area_closing(const MomentAreaWork& work);

}  // namespace post::legacy
