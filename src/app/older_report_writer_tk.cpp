#include "app/older_report_writer_tk.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/app.hpp"
#include "app/older_methods.hpp"
#include "app/older_run_tk.hpp"
#include "app/section_dialog_tk.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "draw/canvas_tk.hpp"
#include "draw/store.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "platform/gfx/gfx.hpp"
#include "platform/tk/fonts.hpp"
#include "post/scene_renderer.hpp"
#include "ui_tk/standalone_equations.hpp"

namespace app {

namespace tk = platform::tk;
namespace pr = core::plain_record;
namespace legacy = post::legacy;
using core::Value;
using tk::Obj;
using tk::Widget;

namespace {


Obj tnr(int size, std::string_view style = {}) { return tk::font_spec("Times New Roman", size, style); }

}  // namespace

LegacyReportWriter::LegacyReportWriter(ui_tk::paged::PagedSolutionDocument& text_, std::vector<tk::Photo>& images,
                                       const Value& result_, QuorvaneApp& app_)
    : text(text_), formula_images(images), result(result_), app(app_) {}

// --- text blocks ------------------------------------------------------------

const tk::Photo& LegacyReportWriter::formula_photo(const std::string& tex) {
    const std::string png = typeset ? typeset(tex) : ui_tk::render_latex_math_png(tex);
    const platform::gfx::Image image = platform::gfx::Image::from_png_bytes(png);
    formula_images.push_back(tk().photo());
    tk::Photo& photo = formula_images.back();
    photo.put_argb32_premultiplied(image.data(), image.width(), image.height(), image.stride());
    return photo;
}

void LegacyReportWriter::equation(const std::string& tex) {
    try {
        const tk::Photo& photo = formula_photo(tex);
        text.ensure_space(std::max(24, photo.height() + 8));
        const Widget label = tk().unique_child(text.content_parent(), "eq");
        tk().call({"label", label, "-image", Obj(photo), "-bg", "#ffffff", "-anchor", "w"});
        text.window_create("end", label, 4);
    } catch (const std::exception&) {
        text.insert("end", ui_tk::equation_fallback_text(tex) + "\n", "formula");
    }
}

void LegacyReportWriter::paragraph(const std::string& value) { text.insert("end", value + "\n\n", "body"); }

void LegacyReportWriter::answer(const std::string& tex) {
    std::optional<Widget> placed;
    try {
        const tk::Photo& photo = formula_photo(tex);
        text.ensure_space(std::max(42, photo.height() + 26));
        const Widget box = tk().unique_child(text.content_parent(), "answer");
        tk().call({"frame", box, "-bg", "#ecfdf5", "-highlightbackground", "#86efac", "-highlightthickness", 1});
        const Widget badge = box.child("badge");
        tk().call({"label", badge, "-text", "FINAL", "-bg", "#15803d", "-fg", "#ffffff", "-font", tnr(9, "bold"), "-padx", 6,
                   "-pady", 2});
        tk().call({"pack", badge, "-side", "left", "-padx", Obj::list({8, 10}), "-pady", 8});
        const Widget image = box.child("image");
        tk().call({"label", image, "-image", Obj(photo), "-bg", "#ecfdf5", "-padx", 8, "-pady", 8});
        tk().call({"pack", image, "-side", "left"});
        placed = box;
    } catch (const std::exception&) {
        text.ensure_space(52);
        const Widget box = tk().unique_child(text.content_parent(), "answer");
        tk().call({"frame", box, "-bg", "#ecfdf5", "-highlightbackground", "#86efac", "-highlightthickness", 1});
        const Widget label = box.child("text");
        tk().call({"label", label, "-text", ui_tk::equation_fallback_text(tex), "-bg", "#ecfdf5", "-fg", "#166534", "-font",
                   tnr(10, "bold"), "-padx", 12, "-pady", 8});
        tk().call({"pack", label, "-anchor", "w"});
        placed = box;
    }
    text.window_create("end", *placed, 6);
}

// --- figures ------------------------------------------------------------------

Widget LegacyReportWriter::new_canvas(int width, int height, const char* bg) {
    const Widget canvas = tk().unique_child(text.content_parent(), "figure");
    tk().call({"canvas", canvas, "-width", width, "-height", height, "-bg", bg, "-highlightbackground", "#cbd5e1",
               "-highlightthickness", 1});
    return canvas;
}

void LegacyReportWriter::calculation_table(const std::string& title, const std::vector<std::string>& headers,
                                           const std::vector<std::vector<std::string>>& rows, const std::vector<int>& widths) {
    text.ensure_space(legacy::table_space_estimate(rows.size()));
    const std::vector<int> w = widths.empty() ? legacy::default_table_widths(headers) : widths;
    const Widget table = tk().unique_child(text.content_parent(), "table");
    tk().call({"frame", table, "-bg", "#ffffff", "-width", 620, "-highlightbackground", "#94a3b8", "-highlightthickness", 1});
    const Widget caption = table.child("title");
    tk().call({"label", caption, "-text", title, "-bg", "#eef2ff", "-fg", "#1e3a5f", "-font", tnr(11, "bold"), "-anchor", "w",
               "-padx", 9, "-pady", 5});
    tk().call({"grid", caption, "-row", 0, "-column", 0, "-columnspan", static_cast<int>(headers.size()), "-sticky", "ew"});
    const std::size_t columns = std::min(headers.size(), w.size());
    for (std::size_t c = 0; c < columns; ++c) {
        const Widget cell = table.child("h" + std::to_string(c));
        tk().call({"label", cell, "-text", headers[c], "-bg", "#1e3a5f", "-fg", "#ffffff", "-font", tnr(9, "bold"), "-justify",
                   "center", "-wraplength", legacy::table_wraplength(w[c]), "-width", w[c], "-padx", 3, "-pady", 4});
        tk().call({"grid", cell, "-row", 1, "-column", static_cast<int>(c), "-sticky", "nsew", "-padx", 1, "-pady", 1});
        tk().call({"grid", "columnconfigure", table, static_cast<int>(c), "-weight", 1});
    }
    int row_index = 2;
    for (const auto& row : rows) {
        const std::string bg = legacy::table_row_background(row_index);
        const std::size_t n = std::min(row.size(), w.size());
        for (std::size_t c = 0; c < n; ++c) {
            const Widget cell = table.child("r" + std::to_string(row_index) + "c" + std::to_string(c));
            tk().call({"label", cell, "-text", row[c], "-bg", bg, "-fg", "#0f172a", "-font", tnr(9), "-justify", "center",
                       "-anchor", "center", "-wraplength", legacy::table_wraplength(w[c]), "-width", w[c], "-padx", 3, "-pady",
                       4});
            tk().call({"grid", cell, "-row", row_index, "-column", static_cast<int>(c), "-sticky", "nsew", "-padx", 1, "-pady",
                       1});
        }
        ++row_index;
    }
    text.window_create("end", table, 7);
}

void LegacyReportWriter::matrix_block(const std::string& title, const Value& rows, const std::string& unit,
                                      const std::vector<std::string>& dof_order) {
    const int content_width = text.content_width();
    const auto layout = legacy::matrix_layout(rows, content_width, !dof_order.empty());
    text.ensure_space(layout.space_estimate);
    const Widget figure = tk().unique_child(text.content_parent(), "matrix");
    tk().call({"frame", figure, "-bg", "#ffffff", "-width", layout.matrix_width, "-highlightbackground", "#cbd5e1",
               "-highlightthickness", 1});
    const Widget caption = figure.child("title");
    tk().call({"label", caption, "-text", unit.empty() ? title : title + " (" + unit + ")", "-bg", "#ffffff", "-fg", "#1e3a5f",
               "-font", tnr(13, "bold"), "-justify", "center", "-wraplength", layout.matrix_width - 26});
    tk().call({"pack", caption, "-fill", "x", "-padx", 12, "-pady", Obj::list({10, 3})});
    if (!dof_order.empty()) {
        std::string joined;
        for (const auto& d : dof_order) joined += (joined.empty() ? "" : ", ") + d;
        const Widget dof = figure.child("dof");
        tk().call({"label", dof, "-text", "DOF order: " + joined, "-bg", "#ffffff", "-fg", "#475569", "-font", tnr(9),
                   "-justify", "center", "-wraplength", layout.matrix_width - 36});
        tk().call({"pack", dof, "-fill", "x", "-padx", 18, "-pady", Obj::list({0, 5})});
    }
    const Widget canvas = figure.child("entries");
    tk().call({"canvas", canvas, "-width", layout.canvas_width, "-height", layout.matrix_height, "-bg", "#ffffff",
               "-highlightthickness", 0, "-borderwidth", 0});
    tk().call({"pack", canvas, "-padx", 8, "-pady", Obj::list({0, 10})});
    draw::TkCanvas ops(tk(), canvas);
    legacy::draw_matrix(ops, layout);
    text.window_create("end", figure, 8);
    text.insert("end", "\n");
}

void LegacyReportWriter::insert_classification() {
    emit(legacy::classification_blocks(app.analysis.last_model_check.value_or(Value())));
}

std::vector<legacy::ResponseRow> LegacyReportWriter::response_table_rows(const std::string& member, const Value& xs,
                                                                         const Value& values, const std::string& unit) const {
    return legacy::response_table_rows(member, xs, values, unit);
}

void LegacyReportWriter::response_results_table(const std::string& title, const std::string& quantity,
                                                const std::string& unit, const std::vector<legacy::ResponseRow>& rows) {
    const auto groups = legacy::response_groups(rows);  // refuses short rows before anything is made
    text.ensure_space(legacy::response_table_space(rows.size()));
    const Widget table = tk().unique_child(text.content_parent(), "results");
    tk().call({"frame", table, "-bg", "#ffffff", "-width", 620, "-highlightbackground", "#64748b", "-highlightthickness", 1});
    const Widget caption = table.child("title");
    tk().call({"label", caption, "-text", title, "-bg", "#eef2ff", "-fg", "#1e3a5f", "-font", tnr(11, "bold"), "-anchor", "w",
               "-padx", 9, "-pady", 5});
    tk().call({"grid", caption, "-row", 0, "-column", 0, "-columnspan", 4, "-sticky", "ew"});
    const std::vector<std::pair<std::string, std::pair<int, int>>> headers{
        {"Member", {0, 1}}, {"Location (m)", {1, 2}}, {legacy::response_result_header(quantity, unit), {3, 1}}};
    int k = 0;
    for (const auto& [label, place] : headers) {
        const Widget cell = table.child("h" + std::to_string(k++));
        tk().call({"label", cell, "-text", label, "-bg", "#18794e", "-fg", "#ffffff", "-font", tnr(9, "bold"), "-justify",
                   "center", "-padx", 4, "-pady", 5, "-highlightbackground", "#0f5132", "-highlightthickness", 1});
        tk().call({"grid", cell, "-row", 1, "-column", place.first, "-columnspan", place.second, "-sticky", "nsew"});
    }
    static constexpr int widths[] = {12, 21, 12, 19};
    static constexpr int weights[] = {1, 2, 1, 2};
    for (int c = 0; c < 4; ++c) tk().call({"grid", "columnconfigure", table, c, "-weight", weights[c]});
    for (const auto& group : groups) {
        for (std::size_t r = group.first; r < group.first + group.span; ++r) {
            const int grid_row = static_cast<int>(r) + 2;
            for (int c = (r == group.first ? 0 : 1); c < 4; ++c) {
                const Widget cell = table.child("r" + std::to_string(r) + "c" + std::to_string(c));
                tk().call({"label", cell, "-text", rows[r][static_cast<std::size_t>(c)], "-bg", group.background, "-fg",
                           "#0f172a", "-font", tnr(9), "-justify", "center", "-padx", 4, "-pady", 4, "-width", widths[c],
                           "-highlightbackground", "#94a3b8", "-highlightthickness", 1});
                tk().call({"grid", cell, "-row", grid_row, "-column", c, "-rowspan",
                           c == 0 ? static_cast<int>(group.span) : 1, "-sticky", "nsew"});
            }
        }
    }
    text.window_create("end", table, 7);
}

void LegacyReportWriter::response_evaluations(const std::string& symbol, const Value& xs, const Value& values,
                                              const std::string& unit) {
    for (const auto& line : legacy::response_evaluations(symbol, xs, values, unit)) equation(line);
}

bool LegacyReportWriter::has_scene() const {
    const Value* scene = pr::field(result, "scene_model");
    return scene != nullptr && pr::to_bool(*scene);
}

namespace {

// A structure scene is laid out for a canvas at least this high, so its
// dimension lines can reach below a shorter figure.
constexpr int kSceneHeight = 300;

// Grows a figure whose drawing reaches below its bottom edge, so nothing
// of the scene is cut off.
void grow_to_drawing(platform::tk::Interp& t, const Widget& canvas, draw::CanvasOps& ops, int height) {
    const auto box = ops.bbox("all");
    if (!box) return;
    const int bottom = static_cast<int>(std::ceil((*box)[3])) + 6;
    if (bottom > height) t.call({canvas, "configure", "-height", std::min(bottom, kSceneHeight + 6)});
}

}  // namespace

void LegacyReportWriter::structural_diagram() {
    if (!has_scene()) return;
    text.ensure_space(270);
    const Widget canvas = new_canvas(620, 250, "#f8fafc");
    draw::TkCanvas ops(tk(), canvas);
    post::scene::render_structure_scene(ops, result.get("scene_model"), &result, "Original structural model", false);
    grow_to_drawing(tk(), canvas, ops, 250);
    text.window_create("end", canvas, 8);
    text.insert("end", "\n");
}

void LegacyReportWriter::free_body_diagram(const Value& solution) {
    text.ensure_space(has_scene() ? kSceneHeight + 26 : 240);
    const Widget canvas = new_canvas(620, 220, "#f8fafc");
    draw::TkCanvas ops(tk(), canvas);
    if (has_scene()) {
        post::scene::render_structure_scene(ops, result.get("scene_model"), &result, "Overall free-body diagram", true);
        grow_to_drawing(tk(), canvas, ops, 220);
        text.window_create("end", canvas, 10);
    } else {
        legacy::draw_narrative_free_body(ops, solution);
        text.window_create("end", canvas, 6);
    }
    text.insert("end", "\n");
}

// --- reactions ------------------------------------------------------------------

std::string LegacyReportWriter::reaction_symbol(const Value& item) const { return legacy::reaction_symbol(item, node_labels); }

std::string LegacyReportWriter::friendly_equation(const std::string& tex, bool substitute) const {
    return legacy::friendly_equation(tex, calculation_reactions, node_labels, substitute);
}

void LegacyReportWriter::insert_classical_reaction_algebra() {
    emit(legacy::classical_reaction_algebra(selected, scene_model, node_labels, calculation_reactions));
}

// --- properties and methods -----------------------------------------------------

void LegacyReportWriter::insert_material_section_properties() {
    Value assignments;
    if (const Value* snapshot = pr::field(result, "member_property_assignments"); snapshot && pr::to_bool(*snapshot)) {
        assignments = *snapshot;
    } else {
        Value::Map live;
        for (const auto& [id, props] : logic::member_property_assignments()) {
            Value material, section;
            if (props.material) {
                material = Value::Map{{"id", props.material->id}, {"name", props.material->name}, {"E_MPa", props.material->E_MPa}};
            }
            if (props.section) section = logic::section_to_record(*props.section);
            live.insert_or_assign(pr::id_key(id), Value::List{material, section});
        }
        assignments = std::move(live);
    }
    std::vector<std::int64_t> ids;
    if (app.dg) {
        for (const auto& row : app.dg->members) ids.push_back(row.id);
    }
    if (ids.empty() && has_scene()) {
        const Value* members = pr::field(result.get("scene_model"), "members");
        if (members && members->is_list()) {
            for (const Value& m : members->as_list()) ids.push_back(pr::to_int(m.at(0)));
        }
    }
    const auto groups = legacy::property_groups(assignments, ids);
    text.insert("end", "\nMATERIAL AND SECTION PROPERTIES\n", "heading");
    if (groups.empty()) {
        paragraph("No complete material-and-section assignment was found in the analysis snapshot. Re-run the analysis after "
                  "assigning the section to the member.");
        return;
    }
    for (const auto& group : groups) {
        text.ensure_space(285);
        for (std::size_t i = 0; i < group.lines.size(); ++i) text.insert("end", group.lines[i], i == 0 ? "subheading" : "body");
        try {
            const Widget canvas = tk().unique_child(text.content_parent(), "section");
            tk().call({"canvas", canvas, "-width", 620, "-height", 145, "-bg", "#ffffff", "-highlightbackground", "#cbd5e1",
                       "-highlightthickness", 1});
            const auto section = logic::section_from_record(group.section);
            if (!section) throw core::ValueError("no section");
            draw_section_preview(tk(), canvas, *section, true);
            text.window_create("end", canvas, {5, 10});
        } catch (const core::TypeError&) {
            paragraph("Section sketch is unavailable for this saved section; the listed section properties remain valid.");
        } catch (const core::ValueError&) {
            paragraph("Section sketch is unavailable for this saved section; the listed section properties remain valid.");
        } catch (const core::KeyError&) {
            paragraph("Section sketch is unavailable for this saved section; the listed section properties remain valid.");
        } catch (const tk::TclError&) {
            paragraph("Section sketch is unavailable for this saved section; the listed section properties remain valid.");
        }
        text.insert("end", "\n");
    }
}

void LegacyReportWriter::insert_reasoning_to_computation_map() { emit(legacy::reasoning_map_blocks(result)); }

std::array<std::string, 3> LegacyReportWriter::method_summary() const { return legacy::method_summary(result); }

void LegacyReportWriter::insert_selected_deflection_method() {
    text.insert("end", "Method in Computing the Deflection: " + older::selected_deflection_method_title(result) + "\n",
                "subheading");
    post::scene::MemberLabels names;
    try {
        names = post::scene::member_labels(scene_model, &node_labels);
    } catch (const std::exception&) {
        names.clear();
    }
    for (const auto& line : older::deflection_property_lines(result, names)) text.insert("end", line + "\n", "body");
}

void LegacyReportWriter::insert_method_deflection_work(const Value& deflection, const std::string& method_name) {
    emit(legacy::method_deflection_work(deflection, method_name));
}

void LegacyReportWriter::insert_moment_distribution_work(const Value& work) { emit(legacy::moment_distribution_work(work)); }

// --- member plots -------------------------------------------------------------------

std::shared_ptr<tk::Photo> antialiased_curve_photo(tk::Interp& interp, const std::vector<double>& points,
                                                   const std::string& shade, const std::string& colour, int fill_alpha,
                                                   int image_left, int image_top, int image_width, int image_height,
                                                   double base) {
    constexpr int scale = 4;
    if (!std::isfinite(base)) throw core::ValueError("The curve layer needs a finite box.");
    if (image_width < 1 || image_height < 1 || points.size() < 4) {
        throw core::ValueError("The curve layer needs at least one pixel.");
    }
    platform::gfx::Image layer(image_width * scale, image_height * scale);
    std::vector<platform::gfx::Point> local;
    for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
        local.push_back({static_cast<double>(static_cast<int>((points[k] - image_left) * scale)),
                         static_cast<double>(static_cast<int>((points[k + 1] - image_top) * scale))});
    }
    const double base_local = static_cast<int>((base - image_top) * scale);
    {
        platform::gfx::Painter painter(layer);
        painter.clear();
        std::vector<platform::gfx::Point> polygon{{0.0, base_local}};
        polygon.insert(polygon.end(), local.begin(), local.end());
        polygon.push_back({static_cast<double>(image_width * scale), base_local});
        platform::gfx::Color fill = platform::gfx::Color::from_hex(shade);
        fill.a = fill_alpha / 255.0;
        painter.set_color(fill);
        painter.fill_polygon(polygon);
        // The curve's pixels replace the shading beneath them.
        cairo_set_operator(painter.context(), CAIRO_OPERATOR_SOURCE);
        painter.set_color(platform::gfx::Color::from_hex(colour));
        painter.set_line_width(scale * 3.0);
        painter.set_line_join(platform::gfx::LineJoin::Round);
        painter.polyline(local);
    }
    const platform::gfx::Image reduced = platform::gfx::resize_lanczos3(layer, image_width, image_height);
    auto photo = std::make_shared<tk::Photo>(interp.photo());
    photo->put_argb32_premultiplied(reduced.data(), reduced.width(), reduced.height(), reduced.stride());
    return photo;
}

void draw_antialiased_curve(tk::Interp& interp, const Widget& canvas, const std::vector<double>& points,
                            const std::string& shade, const std::string& colour, int fill_alpha, double left, double top,
                            double right, double base) {
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(base)) {
        throw core::ValueError("The curve layer needs a finite box.");
    }
    const int image_left = static_cast<int>(left), image_top = static_cast<int>(top + 20);
    const int image_width = std::max(2, static_cast<int>(right - left + 2)), image_height = 94;
    auto photo = antialiased_curve_photo(interp, points, shade, colour, fill_alpha, image_left, image_top, image_width,
                                         image_height, base);
    interp.keep_while_exists(canvas, photo);  // freed with the canvas
    draw::TkCanvas ops(interp, canvas);
    draw::ItemOptions item;
    item.image = photo->name();
    item.anchor = "nw";
    ops.create(draw::ItemKind::Image, {static_cast<double>(image_left), static_cast<double>(image_top)}, item);
}

void LegacyReportWriter::insert_member_diagram_plots(const Value::List& records, const std::vector<std::string>& responses) {
    for (const Value& record : records) {
        const auto plan = legacy::member_plot_plan(record, responses);
        if (!plan) continue;
        text.ensure_space(plan->height + 18);
        const Widget canvas = new_canvas(620, plan->height, "#ffffff");
        draw::TkCanvas ops(tk(), canvas);
        legacy::CurveRaster raster;
        if (antialiased_curves) {
            raster = [this, canvas](const std::vector<double>& points, const std::string& shade, const std::string& colour,
                                    double left, double top, double right, double base) {
                draw_antialiased_curve(tk(), canvas, points, shade, colour, 210, left, top, right, base);
                return true;
            };
        }
        legacy::draw_member_plot(ops, record, *plan, scene_model, raster);
        text.window_create("end", canvas, 8);
        text.insert("end", "\n");
    }
}

// --- moment-area work ---------------------------------------------------------------

void LegacyReportWriter::insert_moment_area_student_work(const Value& solution, const Value& record, const Value& /*diagrams*/) {
    double rigidity = 0.0;
    try {
        const Value* id = pr::field(record, "member_id");
        if (id != nullptr && !id->is_null()) rigidity = older::beam_ei_kNm2(pr::to_int(*id)).value_or(0.0);
    } catch (const std::exception&) {
        rigidity = 0.0;
    }
    const auto work = legacy::moment_area_work(record, rigidity);
    if (!work) {
        paragraph(legacy::MOMENT_AREA_INCOMPLETE);
        return;
    }
    text.start_matrix_page(legacy::stiffness_matrix_columns(result));
    emit(legacy::moment_area_opening(*work));
    // Without a scene model and without a narrative record there is no
    // beam to draw.
    if (has_scene() || pr::to_bool(solution)) free_body_diagram(solution);
    emit(legacy::moment_area_step3());
    Value plot = record;
    if (plot.is_map()) plot["label"] = pr::value(record, "name", Value());
    insert_member_diagram_plots({plot}, {"moment"});
    text.start_page();
    emit(legacy::moment_area_step4());

    text.ensure_space(235);
    Widget canvas = new_canvas(620, 210, "#ffffff");
    {
        draw::TkCanvas ops(tk(), canvas);
        legacy::draw_mei_sketch(ops, *work);
    }
    text.window_create("end", canvas, 8);
    text.insert("end", "\n");
    emit(legacy::moment_area_step5());

    const int height = legacy::centroid_sketch_height(*work);
    text.ensure_space(height + 18);
    canvas = new_canvas(620, height, "#ffffff");
    {
        draw::TkCanvas ops(tk(), canvas);
        legacy::draw_centroid_sketch(ops, *work);
    }
    text.window_create("end", canvas, 8);
    text.insert("end", "\n");
    emit(legacy::moment_area_step5a(*work));
    text.ensure_space(215);
    emit(legacy::moment_area_step6(*work));

    text.ensure_space(300);
    canvas = new_canvas(620, 280, "#ffffff");
    {
        draw::TkCanvas ops(tk(), canvas);
        legacy::draw_tangent_sketch(ops);
    }
    text.window_create("end", canvas, 8);
    text.insert("end", "\n");
    emit(legacy::moment_area_closing(*work));
}

// --- blocks ---------------------------------------------------------------------------

void LegacyReportWriter::emit(const legacy::Blocks& blocks) {
    using K = legacy::Block::Kind;
    for (const auto& b : blocks) {
        switch (b.kind) {
            case K::Heading: text.insert("end", b.text, "heading"); break;
            case K::Subheading: text.insert("end", b.text, "subheading"); break;
            case K::Body: text.insert("end", b.text, "body"); break;
            case K::Paragraph: paragraph(b.text); break;
            case K::Equation: equation(b.text); break;
            case K::Answer: answer(b.text); break;
            case K::Table: calculation_table(b.table.title, b.table.headers, b.table.rows, b.table.widths); break;
            case K::StartPage: text.start_page(); break;
            case K::SelectedDeflectionMethod: insert_selected_deflection_method(); break;
        }
    }
}

}  // namespace app
