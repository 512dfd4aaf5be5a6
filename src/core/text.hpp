// Locale-free text helpers, and texts made fit for the files they are
// written to.
//
// Every text a user typed (a project title, a section's or a material's
// name, a footer) passes one of the `*_text` functions on its way into a
// file, at the point where the writer puts it there:
//
//     worksheet_write_string(ws, 0, 0, core::text::ooxml_text(title).c_str(), f);
//     cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE,
//                                    core::text::interchange_text(title).c_str());
//
// Each answers valid UTF-8: a byte that does not begin or continue a valid
// sequence (overlong forms and surrogates included) becomes U+FFFD, one
// per byte.  An ordinary text, valid and without the characters a rule
// removes or escapes, comes back byte for byte.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace core::text {

// ASCII letters to lower case; other bytes (UTF-8 included) unchanged,
// whatever the locale.
inline std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

// ASCII letters to upper case; other bytes unchanged, whatever the locale.
inline std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return out;
}

// "truss_frame" → "Truss_Frame": the first letter of every run of ASCII
// letters upper case, the rest of the run lower case; other bytes unchanged.
inline std::string title_case(std::string_view text) {
    std::string out(text);
    bool in_word = false;
    for (char& c : out) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) {
            const bool is_upper = c <= 'Z';
            if (in_word && is_upper) c = static_cast<char>(c + ('a' - 'A'));
            if (!in_word && !is_upper) c = static_cast<char>(c - ('a' - 'A'));
        }
        in_word = letter;
    }
    return out;
}

// The parts one after another, in one text made to its full length at once
// (a chain of + grows its text step by step):
//     concat({"Joint ", letter, " has ", count})
inline std::string concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view part : parts) out.append(part);
    return out;
}

// The items one after another with `separator` between each two:
//     join({"AB", "BC"}, ", ") == "AB, BC"
inline std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::size_t size = items.empty() ? 0 : separator.size() * (items.size() - 1);
    for (const std::string& item : items) size += item.size();
    std::string out;
    out.reserve(size);
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) out += separator;
        out += items[k];
    }
    return out;
}

// `text` with every invalid UTF-8 byte replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// Character data of XML 1.0: valid_utf8, without the characters XML 1.0
// forbids (C0 controls other than tab, line feed and carriage return;
// U+FFFE and U+FFFF).
std::string xml_text(std::string_view text);

// A SpreadsheetML string (cell text, header, footer): xml_text, then a
// literal "_xHHHH_" (four hexadecimal digits of either case) written as
// "_x005F_xHHHH_" so a reader does not decode it, and a carriage return as
// "_x000D_" (a bare one would reach a reader as a line feed); "_xHHHH"
// before a carriage return counts as "_xHHHH_", since the escape that
// follows begins with "_".
std::string ooxml_text(std::string_view text);

// Text for interchange, as PDF document information and DXF take it:
// xml_text without the noncharacters (U+FDD0 to U+FDEF and the last two
// code points of every plane).
std::string interchange_text(std::string_view text);

}  // namespace core::text
