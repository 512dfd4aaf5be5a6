#include "ui_tk/standalone_equations.hpp"

#include "core/errors.hpp"
#include "mathtex/typeset.hpp"
#include "ui_tk/paged_layout.hpp"

#include <array>
#include <mutex>
#include <regex>
#include <utility>

namespace ui_tk {

namespace {

constexpr std::string_view REQUIRED = "An equation is required.";
constexpr std::string_view NO_TEXT = "Mathematical expression";

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> FALLBACK_TABLE{{
    {"\\sum", "\u03A3"},
    {"\\quad", "    "},
    {"\\,", " "},
    {"\\;", " "},
    {"\\cdot", "\u00B7"},
    {"\\leq", "\u2264"},
    {"\\geq", "\u2265"},
    {"\\rightarrow", "\u2192"},
    {"\\left", ""},
    {"\\right", ""},
    {"\\mathrm", ""},
    {"\\text", ""},
    {"\\times", "\u00D7"},
    {"\\pm", "\u00B1"},
    {"\\Delta", "\u0394"},
}};

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    return std::string(text.substr(a, b - a));
}

}  // namespace

std::string render_latex_math_png(std::string_view tex) {
    const std::string source = trim(tex);
    if (source.empty()) throw core::ValueError(std::string(REQUIRED));
    const std::string src = replace_all(source, "\\\\", "\\");
    std::lock_guard lock(paged_layout::RENDER_LOCK);
    mathtex::Options options;
    options.font_set = mathtex::FontSet::Serif;
    options.size_pt = 12.0;
    options.dpi = 110.0;
    options.color = platform::gfx::Color::from_hex("#0f172a");
    mathtex::Outcome outcome = mathtex::typeset(src, options);
    if (!outcome.ok()) throw core::ValueError("cannot typeset the equation: " + outcome.error);
    return outcome.result->image.png_bytes();
}

std::string equation_fallback_text(std::string_view tex) {
    std::string text = replace_all(trim(tex), "\\\\", "\\");
    for (const auto& [from, to] : FALLBACK_TABLE) text = replace_all(std::move(text), from, to);
    static const std::regex fraction(R"(\\frac\{([^{}]+)\}\{([^{}]+)\})");
    static const std::regex root(R"(\\sqrt\{([^{}]+)\})");
    static const std::regex paren_subscript(R"(_\(([^)]+)\))");
    text = std::regex_replace(text, fraction, "($1)/($2)");
    text = std::regex_replace(text, root, "\u221A($1)");
    for (std::string_view mark : {"{", "}", "\\"}) text = replace_all(std::move(text), mark, "");
    text = std::regex_replace(text, paren_subscript, "\u208D$1\u208E");
    if (text.empty()) return std::string(NO_TEXT);
    return text;
}

}  // namespace ui_tk
