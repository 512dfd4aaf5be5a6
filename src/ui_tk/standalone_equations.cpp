#include "ui_tk/standalone_equations.hpp"

#include "core/errors.hpp"
#include "mathtex/typeset.hpp"
#include "ui_tk/paged_layout.hpp"

#include <array>
#include <mutex>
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

// One left-to-right pass replacing every `command` whose brace groups (one
// or two) each hold one or more characters and no brace, as
// "\\frac\{([^{}]+)\}\{([^{}]+)\}" would match them; `emit` writes the
// replacement from the groups.  A group's content stops at the first brace,
// so each attempt reads up to two braces ahead and the pass stays linear
// (a regular expression engine recurses per character here and overflows
// the stack on long groups).
template <class Emit>
std::string rewrite_command(const std::string& text, std::string_view command, int groups, Emit emit) {
    // The end of a brace group opening at `open`, or npos.
    const auto group_end = [&](std::size_t open) -> std::size_t {
        if (open >= text.size() || text[open] != '{') return std::string::npos;
        const std::size_t close = text.find_first_of("{}", open + 1);
        if (close == std::string::npos || text[close] != '}' || close == open + 1) return std::string::npos;
        return close;
    };
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(command, pos);
        if (hit == std::string::npos) break;
        std::array<std::string_view, 2> content{};
        std::size_t next = hit + command.size();
        bool matched = true;
        for (int g = 0; g < groups && matched; ++g) {
            const std::size_t close = group_end(next);
            matched = close != std::string::npos;
            if (matched) {
                content[g] = std::string_view(text).substr(next + 1, close - next - 1);
                next = close + 1;
            }
        }
        if (!matched) {
            out.append(text, pos, hit + 1 - pos);
            pos = hit + 1;
            continue;
        }
        out.append(text, pos, hit - pos);
        emit(out, content[0], content[1]);
        pos = next;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// Every "_(" followed by one or more characters other than ")" and then ")"
// becomes the characters between subscript parentheses, left to right.
std::string rewrite_paren_subscripts(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find("_(", pos);
        if (hit == std::string::npos) break;
        const std::size_t close = text.find(')', hit + 2);
        if (close == std::string::npos) break;  // no later "_(" can close either
        if (close == hit + 2) {
            out.append(text, pos, hit + 1 - pos);
            pos = hit + 1;
            continue;
        }
        out.append(text, pos, hit - pos);
        out.append("\u208D");
        out.append(text, hit + 2, close - hit - 2);
        out.append("\u208E");
        pos = close + 1;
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
    // A page layout may hold RENDER_LOCK for a long time: never wait for it,
    // typeset under a lock of our own instead (the typesetter needs no
    // shared state).
    static std::recursive_mutex own_lock;
    std::unique_lock shared(paged_layout::RENDER_LOCK, std::try_to_lock);
    std::unique_lock<std::recursive_mutex> own;
    if (!shared.owns_lock()) own = std::unique_lock(own_lock);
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
    text = rewrite_command(text, "\\frac", 2, [](std::string& out, std::string_view num, std::string_view den) {
        out.append("(").append(num).append(")/(").append(den).append(")");
    });
    text = rewrite_command(text, "\\sqrt", 1, [](std::string& out, std::string_view arg, std::string_view) {
        out.append("\u221A(").append(arg).append(")");
    });
    for (std::string_view mark : {"{", "}", "\\"}) text = replace_all(std::move(text), mark, "");
    text = rewrite_paren_subscripts(text);
    if (text.empty()) return std::string(NO_TEXT);
    return text;
}

}  // namespace ui_tk
