// The analysis report: shared routines, the diagram figure, the Word report
// and the PDF report.
#include "results/analysis_report.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"
#include "platform/os/os.hpp"
#include "results/docx_writer.hpp"
#include "results/pdf_flow.hpp"
#include "results/raster_sketch.hpp"
#include "utils/preferences.hpp"

namespace results::analysis_report {

using core::Value;
namespace pr = core::plain_record;

namespace detail {
Preferences& preferences() {
    static Preferences p;
    return p;
}
}  // namespace detail

namespace {

const std::string DASH = "\u2014";

// A record under `name`: none when missing, null or empty.
Value record_or_empty(const Value& record, const std::string& name) {
    const Value* f = pr::field(record, name);
    if (!f || !core::truthy(*f)) return Value(Value::Map{});
    if (!f->is_map()) throw core::TypeError(name + " is not a record");
    return *f;
}

// The list under `name`: none when missing; anything present must be a list.
const Value::List& list_under(const Value& record, const std::string& name) {
    static const Value::List none;
    const Value* f = pr::field(record, name);
    if (!f) return none;
    return f->as_list();
}

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

// The text of `name`, or `fallback` when the record has no such field.
std::string text_field(const Value& record, const std::string& name, const std::string& fallback) {
    const Value* f = pr::field(record, name);
    return f ? text_of(*f) : fallback;
}

std::string method_line(const Value& result) {
    Value method("Direct Equilibrium");
    if (const Value* s = pr::field(result, "selected_method")) method = *s;
    else if (const Value* a = pr::field(result, "analysis_method")) method = *a;
    std::string text = text_of(method);
    std::replace(text.begin(), text.end(), '_', ' ');
    return "Method: " + core::text::title_case(text);
}

}  // namespace

std::string number_text(const Value& value, int digits) {
    if (value.is_null()) return DASH;
    double d = 0;
    if (value.is_bool()) d = value.as_bool() ? 1.0 : 0.0;
    else if (value.is_number()) d = value.as_number();
    else if (value.is_text()) {
        const auto parsed = core::num::parse_real(value.as_text());
        if (!parsed) throw core::ValueError("could not convert string to float: " + core::repr_text(value.as_text()));
        d = *parsed;
    } else {
        throw core::TypeError(std::string("float() argument must be a string or a number, not '") + value.type_name() +
                              "'");
    }
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == 0.0 && std::signbit(d)) return "-0";
    return core::num::general(d, digits);
}

std::pair<double, double> paper_inches() {
    try {
        if (detail::preferences().paper) return detail::preferences().paper();
        return utils::preferences::paper_inches();
    } catch (...) {
        return {8.27, 11.69};
    }
}

std::string footer_line() {
    std::vector<std::string> parts;
    try {
        std::vector<std::string> answer;
        if (detail::preferences().footer) {
            answer = detail::preferences().footer();
        } else {
            const auto f = utils::preferences::footer_parts("", false);
            answer = {f.left, f.center, f.page_numbers ? "1" : ""};
        }
        if (answer.size() == 3) {
            if (!answer[0].empty()) parts.push_back(answer[0]);
            if (!answer[1].empty()) parts.push_back(answer[1]);
        }
    } catch (...) {
        parts.clear();
    }
    parts.emplace_back(GENERATED_BY);
    std::string line;
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? "   |   " : "") + parts[i];
    return line;
}

std::vector<std::vector<std::string>> table_rows(const Value& result) {
    std::vector<std::vector<std::string>> rows{
        {"Location x (m)", "Shear (kN)", "Moment (kN\u00B7m)", "Deflection (m)"}};
    const Value diagrams = record_or_empty(result, "beam_diagrams");
    for (const Value& station : list_under(diagrams, "table")) {
        if (!station.is_map()) throw core::TypeError("a station of the table is not a record");
        std::vector<std::string> row;
        for (const char* key : {"x_m", "shear_kN", "moment_kNm", "deflection_m"})
            row.push_back(number_text(pr::value(station, key)));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string diagram_image(const Value& diagrams) {
    if (!diagrams.is_map()) throw core::TypeError("the diagrams are not a record");
    constexpr int width = 1100, row_height = 190, margin = 60;
    raster::Sketch s(width, 3 * row_height, "#ffffff");
    const Value* xs_value = pr::field(diagrams, "x_m");
    const Value::List xs = xs_value && !xs_value->is_null() ? xs_value->as_list() : Value::List{};
    struct Entry {
        const char* label;
        const char* key;
        const char* colour;
    };
    const Entry entries[] = {{"Shear V (kN)", "shear_kN", "#2563eb"},
                             {"Moment M (kN\u00B7m)", "moment_kNm", "#dc2626"},
                             {"Deflection v (m)", "deflection_m", "#059669"}};
    for (int i = 0; i < 3; ++i) {
        const Entry& e = entries[i];
        const double top = i * row_height;
        const double baseline = i * row_height + row_height / 2;
        s.text(12, top + 10, e.label, "#111827");
        s.line({{margin, baseline}, {width - margin, baseline}}, "#94a3b8", 1);
        const Value* series_value = pr::field(diagrams, e.key);
        if (xs.empty() || !series_value || !core::truthy(*series_value)) {
            s.text(margin, top + 42, "Not available for this model", "#64748b");
            continue;
        }
        const Value::List& series = series_value->as_list();
        double maximum = 1e-12;
        const Value* largest = &series.front();
        double largest_abs = -1;
        for (const Value& v : series) {
            const double a = std::abs(pr::to_real(v));
            maximum = std::max(maximum, a);
            if (a > largest_abs) {
                largest_abs = a;
                largest = &v;
            }
        }
        const double x0 = pr::to_real(xs.front());
        const double denominator = std::max(1e-12, pr::to_real(xs.back()) - x0);
        std::vector<raster::Point> points;
        for (std::size_t k = 0; k < std::min(xs.size(), series.size()); ++k) {
            const double px = margin + (width - 2 * margin) * (pr::to_real(xs[k]) - x0) / denominator;
            const double py = baseline - ((row_height * 0.36) * pr::to_real(series[k])) / maximum;
            points.emplace_back(px, py);
        }
        if (points.size() > 1) s.line(points, e.colour, 3);
        s.text(width - 210, top + 10, "max |.| = " + number_text(*largest), e.colour);
    }
    return s.png();
}

// --- Word report -------------------------------------------------------------

std::string docx_bytes(const Value& result) {
    if (!result.is_map()) throw core::TypeError("the analysis result is not a record");
    docx::Document d;
    d.title = TITLE;
    d.author = "Quorvane";
    const auto [w_in, h_in] = paper_inches();
    d.section().page_w = docx::twips(w_in);
    d.section().page_h = docx::twips(h_in);
    docx::Paragraph& foot = d.footer().front();
    foot.props.jc = "center";
    foot.add_run(footer_line()).props.half_points = 16;

    const auto styled = [&](const std::string& style, const std::string& text) {
        docx::Paragraph& p = d.add_paragraph(text);
        p.props.style = style;
        return &p;
    };
    styled("Title", TITLE);
    d.add_paragraph(text_field(result, "message", "Analysis result"));
    styled("Heading1", "Method and verification");
    d.add_paragraph(method_line(result));
    const Value checks = record_or_empty(result, "checks");
    for (const auto& [name, value] : checks.as_map()) d.add_paragraph(name + ": " + number_text(value));
    const Value diagrams = record_or_empty(result, "beam_diagrams");
    const Value verification = record_or_empty(diagrams, "verification");
    for (const auto& [name, value] : verification.as_map()) d.add_paragraph(name + ": " + number_text(value));

    styled("Heading1", "Step-by-step solution");
    for (const Value& step : list_under(result, "steps")) {
        if (!step.is_map()) throw core::TypeError("a step is not a record");
        styled("Heading2", text_field(step, "title", "Calculation"));
        docx::Paragraph& eq = d.add_paragraph();
        docx::Run& run = eq.add_run(text_field(step, "latex", ""));
        run.props.bold = true;
        run.props.font = "Cambria Math";
        d.add_paragraph(text_field(step, "text", ""));
    }

    styled("Heading1", "Support reactions");
    std::vector<std::vector<std::string>> reactions{{"Node", "Component", "Value"}};
    for (const Value& r : list_under(result, "reactions")) {
        if (!r.is_map()) throw core::TypeError("a reaction is not a record");
        std::string component;
        if (const Value* c = pr::field(r, "component")) component = text_of(*c);
        else if (const Value* t = pr::field(r, "type")) component = text_of(*t);
        Value value;
        if (const Value* v = pr::field(r, "value")) value = *v;
        else if (const Value* v2 = pr::field(r, "vertical_kN")) value = *v2;
        reactions.push_back({text_field(r, "node", ""), component, number_text(value)});
    }
    const int text_width = d.section().page_w - d.section().margin_left - d.section().margin_right;
    const auto table = [&](const std::vector<std::vector<std::string>>& rows, int columns, bool bold_header) {
        docx::Table& t = d.add_table(0, columns, text_width);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            docx::Row& row = t.add_row();
            for (int c = 0; c < columns; ++c) {
                const std::string& text = c < static_cast<int>(rows[r].size()) ? rows[r][static_cast<std::size_t>(c)] : "";
                docx::Paragraph& p = row.cells[static_cast<std::size_t>(c)].set_text(text);
                if (r == 0 && bold_header)
                    for (docx::Run& run : p.runs) run.props.bold = true;
            }
        }
    };
    table(reactions, 3, false);

    if (!diagrams.as_map().empty()) {
        styled("Heading1", "Shear, moment, and deflection");
        table(table_rows(result), 4, true);
        docx::Paragraph& p = d.add_paragraph();
        d.add_picture(p.add_run(), diagram_image(diagrams), 6.5);
    }
    d.heading_styles = true;
    return d.bytes();
}

// --- PDF report ----------------------------------------------------------------

std::string pdf_bytes(const Value& result) {
    if (!result.is_map()) throw core::TypeError("the analysis result is not a record");
    std::vector<pdf::Flowable> flow;
    flow.emplace_back(pdf::Paragraph{TITLE, pdf::title_style()});
    flow.emplace_back(pdf::Paragraph{text_field(result, "message", "Analysis result"), pdf::body_style()});
    flow.emplace_back(pdf::Spacer{1, 8});
    flow.emplace_back(pdf::Paragraph{"Step-by-step solution", pdf::heading2_style()});
    for (const Value& step : list_under(result, "steps")) {
        if (!step.is_map()) throw core::TypeError("a step is not a record");
        flow.emplace_back(pdf::Paragraph{text_field(step, "title", "Calculation"), pdf::heading3_style()});
        std::string latex = text_field(step, "latex", "");
        std::replace(latex.begin(), latex.end(), '\\', ' ');
        flow.emplace_back(pdf::Paragraph{latex, pdf::code_style()});
        flow.emplace_back(pdf::Paragraph{text_field(step, "text", ""), pdf::body_style()});
    }
    const Value diagrams = record_or_empty(result, "beam_diagrams");
    if (!diagrams.as_map().empty()) {
        flow.emplace_back(pdf::Spacer{1, 8});
        flow.emplace_back(pdf::Paragraph{"Shear, moment, and deflection", pdf::heading2_style()});
        pdf::Table t;
        t.rows = table_rows(result);
        flow.emplace_back(std::move(t));
        flow.emplace_back(pdf::Spacer{1, 10});
        flow.emplace_back(pdf::Image{diagram_image(diagrams), 6.8 * 72, 3.5 * 72});
    }
    const auto [w_in, h_in] = paper_inches();
    pdf::Document doc;
    doc.page_w = w_in * 72;
    doc.page_h = h_in * 72;
    doc.title = TITLE;
    doc.on_page = [](cairo_t* cr, int, double w, double h) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        pdf::draw_centred(cr, footer_line(), "Helvetica", 8, w / 2, h - 20);
    };
    return pdf::render(doc, flow);
}

void export_docx(const Value& result, const std::filesystem::path& destination) {
    platform::os::write_file_atomic(destination, docx_bytes(result));
}

void export_pdf(const Value& result, const std::filesystem::path& destination) {
    platform::os::write_file_atomic(destination, pdf_bytes(result));
}

void export_report(const Value& result, const std::filesystem::path& destination) {
    const std::string name = destination.filename().string();
    const auto dot = name.rfind('.');
    std::string suffix;
    if (dot != std::string::npos && dot != 0 && dot + 1 != name.size()) suffix = name.substr(dot);
    suffix = core::text::lower(suffix);
    if (suffix == ".docx") export_docx(result, destination);
    else if (suffix == ".pdf") export_pdf(result, destination);
    else throw core::ValueError("Choose a .docx or .pdf destination.");
}

}  // namespace results::analysis_report
