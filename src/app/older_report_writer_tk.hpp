// The writer of the older "Detailed Solution" report: one object holding
// the window's shared state (the paged document, the list of equation
// images, the older result, the main window, and the values the window sets
// later) whose member functions are the report's blocks.  Each block takes
// its lines, rows and drawings from post::legacy (Tk-free) and only places
// them: text through `insert`, figures as widgets through `ensure_space`,
// `content_parent` and `window_create`.
//
//     std::vector<platform::tk::Photo> images;   // lives as long as the window
//     app::LegacyReportWriter w(doc, images, *app.analysis.older_result, app);
//     w.selected = "Classical Equilibrium";
//     w.scene_model = result.get_or("scene_model", Value::Map{});
//     w.node_labels = post::scene::point_labels(w.scene_model);
//     w.insert_classical_reaction_algebra();
//
// Equations are typeset by ui_tk::render_latex_math_png into Tk photos kept
// in `formula_images` (never removed, never looked up again); any failure of
// that path writes the plain-text form instead.  Photos made for canvases
// are freed with the window's image list as well.  UI thread only; blocks
// catch only the errors their fallbacks name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "platform/tk/bridge.hpp"
#include "post/legacy_member_plot.hpp"
#include "post/legacy_moment_area.hpp"
#include "post/legacy_report.hpp"
#include "ui_tk/paged_document_tk.hpp"

namespace app {

class QuorvaneApp;

// The shading and curve of one diagram panel drawn at four times the size,
// reduced with the Lanczos filter and shown as a photo image with its
// top-left corner at (int(left), int(top + 20)), 94 px high: the shading
// (alpha `fill_alpha`) from the zero line `base` to the curve, the curve 3 px
// wide with round joins over it.  The photo lives as long as the canvas.
// Throws core::ValueError for a layer smaller than 1 px, and any error of
// the raster or Tk steps; nothing is on the canvas unless it returns.
// The same layer for an image box of its own (top-left corner and size in
// px), returned unplaced; throws core::ValueError for a box under 1 px.
std::shared_ptr<platform::tk::Photo> antialiased_curve_photo(platform::tk::Interp& tk, const std::vector<double>& points,
                                                             const std::string& shade, const std::string& colour,
                                                             int fill_alpha, int image_left, int image_top,
                                                             int image_width, int image_height, double base);
void draw_antialiased_curve(platform::tk::Interp& tk, const platform::tk::Widget& canvas,
                            const std::vector<double>& points, const std::string& shade, const std::string& colour,
                            int fill_alpha, double left, double top, double right, double base);

class LegacyReportWriter {
public:
    LegacyReportWriter(ui_tk::paged::PagedSolutionDocument& text, std::vector<platform::tk::Photo>& formula_images,
                       const core::Value& result, QuorvaneApp& app);

    // Set by the window once it knows them.
    std::string selected;
    core::Value scene_model = core::Value::Map{};
    post::legacy::NodeLabels node_labels;
    std::map<std::int64_t, std::string> member_names;
    core::Value::List calculation_reactions;

    // The typesetter (PNG bytes of a formula); tests put a failing one here.
    std::function<std::string(std::string_view)> typeset;
    // Whether diagram curves are drawn anti-aliased through a raster image
    // (else, and whenever that fails, as canvas items).
    bool antialiased_curves = true;

    // -- Text blocks
    void equation(const std::string& tex);
    void paragraph(const std::string& value);
    void answer(const std::string& tex);
    // -- Figures
    void calculation_table(const std::string& title, const std::vector<std::string>& headers,
                           const std::vector<std::vector<std::string>>& rows, const std::vector<int>& widths = {});
    void matrix_block(const std::string& title, const core::Value& rows, const std::string& unit = "",
                      const std::vector<std::string>& dof_order = {});
    void insert_classification();
    std::vector<post::legacy::ResponseRow> response_table_rows(const std::string& member, const core::Value& xs,
                                                               const core::Value& values, const std::string& unit) const;
    void response_results_table(const std::string& title, const std::string& quantity, const std::string& unit,
                                const std::vector<post::legacy::ResponseRow>& rows);
    void response_evaluations(const std::string& symbol, const core::Value& xs, const core::Value& values,
                              const std::string& unit);
    void structural_diagram();
    void free_body_diagram(const core::Value& solution);
    // -- Reactions
    std::string reaction_symbol(const core::Value& item) const;
    std::string friendly_equation(const std::string& tex, bool substitute = false) const;
    void insert_classical_reaction_algebra();
    // -- Properties and methods
    void insert_material_section_properties();
    void insert_reasoning_to_computation_map();
    std::array<std::string, 3> method_summary() const;
    void insert_selected_deflection_method();
    void insert_method_deflection_work(const core::Value& deflection, const std::string& method_name);
    void insert_moment_distribution_work(const core::Value& work);
    // -- Member diagram plots (one canvas per record that has something to
    // show; `responses` empty: all four diagrams)
    void insert_member_diagram_plots(const core::Value::List& records, const std::vector<std::string>& responses = {});
    // -- Moment-area work of one member record
    void insert_moment_area_student_work(const core::Value& solution, const core::Value& record,
                                         const core::Value& diagrams = core::Value::Map{});

    // Carries out a list of blocks in order.
    void emit(const post::legacy::Blocks& blocks);

    ui_tk::paged::PagedSolutionDocument& text;
    std::vector<platform::tk::Photo>& formula_images;
    const core::Value& result;
    QuorvaneApp& app;

private:
    platform::tk::Interp& tk() const { return text.interp(); }
    // A photo of `tex`, kept in formula_images; throws on any failure.
    const platform::tk::Photo& formula_photo(const std::string& tex);
    platform::tk::Widget new_canvas(int width, int height, const char* bg);
    bool has_scene() const;
};

}  // namespace app
