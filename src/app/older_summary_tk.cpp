#include "app/older_summary_tk.hpp"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/older_report_writer_tk.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"
#include "draw/canvas_tk.hpp"
#include "post/legacy_summary.hpp"
#include "platform/tk/fonts.hpp"
#include "post/scene_renderer.hpp"

namespace app {

namespace tk = platform::tk;
namespace pr = core::plain_record;
namespace legacy = post::legacy;
using core::Value;
using tk::Obj;
using tk::Widget;

namespace {

Obj font(std::string_view family, int size, std::string_view style = {}) { return tk::font_spec(family, size, style); }
Obj pad(int a, int b) { return Obj::list({a, b}); }

struct Block {
    Widget frame, left;
};

// A summary block (title, subtitle, content column) on a page of its own.
Block summary_block(tk::Interp& tk, ui_tk::paged::PagedSolutionDocument& text, const std::string& title,
                    const std::string& subtitle) {
    text.start_page();
    Block b;
    b.frame = tk.unique_child(text.content_parent(), "summary");
    tk.call({"frame", b.frame, "-background", "#f8fafc", "-highlightbackground", "#94a3b8", "-highlightthickness", 1});
    const Widget header = b.frame.child("header");
    tk.call({"frame", header, "-background", "#ffffff"});
    tk.call({"grid", header, "-row", 0, "-column", 0, "-sticky", "ew", "-padx", 8, "-pady", pad(8, 4)});
    const Widget heading = header.child("title");
    tk.call({"label", heading, "-text", title, "-background", "#ffffff", "-foreground", "#0f172a", "-font",
             font("Times New Roman", 14, "bold")});
    tk.call({"pack", heading, "-anchor", "w", "-padx", 10, "-pady", pad(7, 1)});
    const Widget sub = header.child("subtitle");
    tk.call({"label", sub, "-text", subtitle, "-background", "#ffffff", "-foreground", "#475569", "-font",
             font("Times New Roman", 10)});
    tk.call({"pack", sub, "-anchor", "w", "-padx", 10, "-pady", pad(0, 7)});
    b.left = b.frame.child("left");
    tk.call({"frame", b.left, "-background", "#f8fafc"});
    tk.call({"grid", b.left, "-row", 1, "-column", 0, "-sticky", "nsew", "-padx", 8, "-pady", pad(0, 8)});
    tk.call({"grid", "columnconfigure", b.frame, 0, "-weight", 1});
    return b;
}

void place(ui_tk::paged::PagedSolutionDocument& text, const Widget& block) {
    text.window_create("end", block, 10);
    text.insert("end", "\n");
}

Widget scene_drawing(tk::Interp& tk, const Widget& column) {
    const Widget canvas = tk.unique_child(column, "scene");
    tk.call({"canvas", canvas, "-width", 580, "-height", 260, "-background", "#ffffff", "-highlightbackground",
             "#cbd5e1", "-highlightthickness", 1});
    tk.call({"pack", canvas, "-fill", "x", "-pady", pad(0, 8)});
    return canvas;
}

void section_label(tk::Interp& tk, const Widget& column, const std::string& text) {
    const Widget label = tk.unique_child(column, "heading");
    tk.call({"ttk::label", label, "-text", text, "-background", "#f8fafc", "-font", font("Segoe UI", 10, "bold")});
    tk.call({"pack", label, "-anchor", "w"});
}

// A grid table of Tk labels: the header row in "#dbeafe", then the rows.
void grid_table(tk::Interp& tk, const Widget& column, const std::vector<std::string>& header,
                const std::vector<std::pair<std::vector<std::string>, std::string>>& rows, int padx) {
    const Widget table = tk.unique_child(column, "table");
    tk.call({"frame", table, "-background", "#f8fafc"});
    tk.call({"pack", table, "-fill", "x", "-pady", pad(2, 8)});
    for (std::size_t c = 0; c < header.size(); ++c) {
        const Widget cell = table.child("h" + std::to_string(c));
        tk.call({"label", cell, "-text", header[c], "-background", "#dbeafe", "-font", font("Segoe UI", 8, "bold"),
                 "-padx", padx, "-pady", 3});
        tk.call({"grid", cell, "-row", 0, "-column", static_cast<int>(c), "-sticky", "nsew"});
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].first.size(); ++c) {
            const Widget cell = table.child("r" + std::to_string(r) + "c" + std::to_string(c));
            tk.call({"label", cell, "-text", rows[r].first[c], "-background", rows[r].second, "-padx", padx, "-pady",
                     3});
            tk.call({"grid", cell, "-row", static_cast<int>(r + 1), "-column", static_cast<int>(c), "-sticky", "nsew"});
        }
    }
}

}  // namespace

Widget summary_response_plot(LegacyReportWriter& writer, const Widget& column, const std::string& title,
                             const std::string& field, const std::string& unit) {
    tk::Interp& tk = writer.text.interp();
    const auto records = legacy::summary_diagram_records(writer.result, writer.member_names);
    const Widget canvas = tk.unique_child(column, "plot");
    tk.call({"canvas", canvas, "-width", legacy::SUMMARY_PLOT_WIDTH, "-height", legacy::SUMMARY_PLOT_HEIGHT,
             "-background", "#ffffff", "-highlightbackground", "#cbd5e1", "-highlightthickness", 1});
    tk.call({"pack", canvas, "-fill", "x", "-pady", pad(0, 8)});
    draw::TkCanvas ops(tk, canvas);
    legacy::CurveImage raster = [&tk, &ops, canvas](const std::vector<double>& points, double left, double top,
                                                    double right, double bottom, double base, const std::string& shade,
                                                    const std::string& colour) {
        const int image_left = static_cast<int>(left), image_top = static_cast<int>(top);
        auto photo = antialiased_curve_photo(tk, points, shade, colour, 155, image_left, image_top,
                                             static_cast<int>(right - left + 2), static_cast<int>(bottom - top + 2),
                                             base);
        tk.keep_while_exists(canvas, photo);  // the canvas's curve images
        draw::ItemOptions item;
        item.image = photo->name();
        item.anchor = "nw";
        ops.create(draw::ItemKind::Image, {static_cast<double>(image_left), static_cast<double>(image_top)}, item);
    };
    legacy::draw_summary_plot(ops, records, title, field, unit, raster);
    return canvas;
}

void insert_final_results_summary(LegacyReportWriter& writer) {
    tk::Interp& tk = writer.text.interp();
    ui_tk::paged::PagedSolutionDocument& text = writer.text;
    const Value& result = writer.result;
    Value scene = pr::value(result, "scene_model");
    if (!core::truthy(scene)) scene = core::truthy(writer.scene_model) ? writer.scene_model : Value(Value::Map{});
    const Value check = writer.app.analysis.last_model_check.value_or(Value(Value::Map{}));
    const std::string kind = legacy::summary_kind(result, check);

    Block block = summary_block(tk, text, "FINAL RESULTS SUMMARY",
                                core::text::title_case(kind) +
                                    " \u2014 drawings, key response diagrams, and available design properties.");
    try {
        const Widget loading = scene_drawing(tk, block.left);
        draw::TkCanvas ops(tk, loading);
        post::scene::render_structure_scene(ops, scene, &result, "Structure and applied loading", false);
    } catch (const std::exception&) {
        const Widget label = tk.unique_child(block.left, "unavailable");
        tk.call({"ttk::label", label, "-text", "Structure and applied loading unavailable."});
        tk.call({"pack", label, "-anchor", "w"});
    }
    if (kind == "truss") {
        try {
            const Widget stress = scene_drawing(tk, block.left);
            draw::TkCanvas ops(tk, stress);
            post::scene::render_structure_scene(ops, scene, &result,
                                                "Truss axial-force / stress state \u2014 Tension or Compression", false);
        } catch (const std::exception&) {
            // The stress drawing is left out.
        }
        section_label(tk, block.left, "Truss axial force / stress summary");
        std::vector<std::pair<std::vector<std::string>, std::string>> rows;
        for (const auto& row : legacy::truss_summary_rows(result, writer.member_names)) {
            rows.push_back({{row.member, row.force, row.stress, row.state}, row.background});
        }
        grid_table(tk, block.left, {"Member", "Axial force", "Stress", "State"}, rows, 6);
    } else {
        summary_response_plot(writer, block.left, "Shear-force diagram (SFD)", "shear", "kN");
        place(text, block.frame);
        block = summary_block(tk, text, "FINAL RESULTS SUMMARY \u2014 RESPONSE DIAGRAMS",
                              "Bending moment, deflection, and response extrema.");
        summary_response_plot(writer, block.left, "Bending-moment diagram (BMD)", "moment", "kN\u00b7m");
        summary_response_plot(writer, block.left, "Deflection diagram, v(x)", "deflection", "m");
        section_label(tk, block.left, "Response summary table");
        std::vector<std::pair<std::vector<std::string>, std::string>> rows;
        for (const auto& record : legacy::summary_diagram_records(result, writer.member_names)) {
            const auto maxima = legacy::response_maxima(record);
            rows.push_back({{record.label, legacy::g4(maxima[0]), legacy::g4(maxima[1]), legacy::g4(maxima[2])},
                            "#ffffff"});
        }
        grid_table(tk, block.left, {"Member", "max |V| (kN)", "max |M| (kN\u00b7m)", "max |v| (m)"}, rows, 5);
    }

    place(text, block.frame);
    const std::vector<std::string> boxes = legacy::materials_section_boxes(result);
    if (boxes.empty()) return;
    text.start_page();
    const Widget materials = tk.unique_child(text.content_parent(), "materials");
    tk.call({"frame", materials, "-background", "#eef4fb", "-highlightbackground", "#94a3b8", "-highlightthickness",
             1});
    const Widget title = materials.child("title");
    tk.call({"label", title, "-text", "FINAL RESULTS SUMMARY \u2014 MATERIALS & SECTIONS", "-background", "#ffffff",
             "-foreground", "#0f172a", "-font", font("Times New Roman", 14, "bold"), "-padx", 10, "-pady", 8});
    tk.call({"pack", title, "-fill", "x"});
    const Widget right = materials.child("right");
    tk.call({"frame", right, "-background", "#eef4fb"});
    tk.call({"pack", right, "-fill", "both", "-expand", 1, "-padx", 10, "-pady", 8});
    const Widget heading = right.child("heading");
    tk.call({"ttk::label", heading, "-text", "MATERIALS & SECTIONS", "-background", "#eef4fb", "-font",
             font("Segoe UI", 10, "bold")});
    tk.call({"pack", heading, "-anchor", "w", "-pady", pad(2, 8)});
    for (const std::string& details : boxes) {
        const Widget box = tk.unique_child(right, "group");
        tk.call({"ttk::label", box, "-text", details, "-background", "#ffffff", "-relief", "solid", "-borderwidth", 1,
                 "-justify", "left", "-anchor", "nw", "-wraplength", 540, "-padding", 7});
        tk.call({"pack", box, "-fill", "x", "-pady", pad(0, 8)});
    }
    place(text, materials);
}

}  // namespace app
