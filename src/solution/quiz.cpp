#include "solution/quiz.hpp"

#include <cstddef>
#include <utility>

#include "core/numtext.hpp"

namespace solution::quiz {
namespace {

constexpr std::string_view kDash = "\u2014";  // —

// Length in bytes of the white-space character that starts `s`, or 0.
// Covers what a Unicode-aware trim removes: ASCII white space and the
// separators U+001C…U+001F, U+0085, U+00A0, U+1680, U+2000…U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
std::size_t space_at_front(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return 1;
    if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() < 3) return 0;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {
        return 3;  // U+2000…U+200A, U+2028, U+2029, U+202F
    }
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length in bytes of the white-space character that ends `s`, or 0.
std::size_t space_at_back(std::string_view s) {
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        const std::string_view tail = s.substr(s.size() - len);
        if (space_at_front(tail) == len) return len;
    }
    return 0;
}

std::string_view trim(std::string_view s) {
    while (std::size_t n = space_at_front(s)) s.remove_prefix(n);
    while (std::size_t n = space_at_back(s)) s.remove_suffix(n);
    return s;
}

}  // namespace

bool _has_work(const schema::Step& step, std::string_view mode) {
    if (!step.visible_in(mode)) return false;
    const bool compact = mode == "compact";
    for (const schema::Equation& eq : step.equations) {
        if (!compact || eq.role == "governing" || eq.role == "result") return true;
    }
    if (step.answer && !step.answer->empty()) return true;
    if (schema::table_has_entries(step.table)) return true;
    if (step.figure) return true;
    return !step.checks.empty();
}

void number_headings(std::vector<schema::Section>& sections) {
    std::int64_t number = 0;
    for (schema::Section& section : sections) {
        ++number;
        const std::size_t dash = section.heading.find(kDash);
        if (dash == std::string::npos) continue;
        const std::string_view rest =
            trim(std::string_view(section.heading).substr(dash + kDash.size()));
        section.heading = "STEP " + core::num::integer(number) + " " + std::string(kDash) + " " +
                          std::string(rest);
    }
}

schema::SolutionDocument quiz_document(const schema::SolutionDocument& doc) {
    schema::SolutionDocument copy = doc;  // value types: a deep copy
    copy.style = "quiz";

    std::vector<schema::Section> kept_sections;
    for (schema::Section& section : copy.sections) {
        std::vector<schema::Step> kept;
        for (schema::Step& step : section.steps) {
            if (!_has_work(step, copy.mode)) continue;
            step.explanation.clear();
            step.note.reset();
            kept.push_back(std::move(step));
        }
        if (kept.empty()) continue;
        section.steps = std::move(kept);
        kept_sections.push_back(std::move(section));
    }
    number_headings(kept_sections);
    copy.sections = std::move(kept_sections);
    return copy;
}

}  // namespace solution::quiz
