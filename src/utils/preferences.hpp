// The user preferences: their fixed schema with defaults, the read-side
// accessors the rest of the program calls, and their storage as the member
// "preferences" of the per-user settings file (roaming_dir()/settings.json).
//
// A preferences map is a core::Value map: section -> map of key -> value.
// A complete map holds exactly the sections and keys of defaults(), in that
// order, each with a value of its key's kind (bool, positive real for
// drafting/grid_spacing, text for everything else).
//
// Reading never fails: a missing, damaged or invalid value falls back to its
// default.  Saving can fail (the file-system error goes to the caller; the
// file and the values in use stay as they were).
//
// Threads: load/save/update/reset_cache run on the user-interface thread;
// get() and the accessors built on it may run on any thread.  The values in
// use are one immutable snapshot replaced in one step, so a reader sees the
// whole old or the whole new preferences, never a mix.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.hpp"

namespace utils::preferences {

// ---------------------------------------------------------------------------
// Schema

struct PaperFormat {
    std::string_view name;  // the display text, also what the file stores
    double width_in;
    double height_in;
};

// Paper formats in their display order; names hold U+2014 and U+00D7.
inline constexpr std::array<PaperFormat, 3> PAPER_FORMATS = {{
    {"Letter \u2014 8.5 \u00d7 11 in", 8.5, 11.0},
    {"A4 \u2014 210 \u00d7 297 mm", 8.2677, 11.6929},
    {"Legal \u2014 8.5 \u00d7 14 in", 8.5, 14.0},
}};
inline constexpr std::string_view DEFAULT_PAPER = PAPER_FORMATS[0].name;

inline constexpr std::string_view DEFAULT_FOOTER_LEFT = "Quorvane";
inline constexpr std::string_view QUIZ_FOOTER_LEFT = "Quorvane";
// Earlier default left footers (with an en dash); shown as the default.
inline constexpr std::array<std::string_view, 2> OLD_FOOTER_LEFTS = {
    "Quorvane \u2013 Detailed Solution", "Quorvane \u2013 Solution"};
// Most characters of a footer text.
inline constexpr std::size_t MAX_FOOTER = 90;

// Diagram quantity letter -> colour-key prefix.
struct DiagramKey {
    char letter;
    std::string_view prefix;
};
inline constexpr std::array<DiagramKey, 3> DIAGRAM_KEYS = {{{'M', "moment"}, {'V', "shear"}, {'N', "axial"}}};

// The colour pattern: "#" and exactly six hexadecimal digits.
inline constexpr std::string_view HEX_PATTERN = "^#[0-9a-fA-F]{6}$";

// The complete default preferences, sections general, export, drafting,
// canvas, diagrams in this order.
const core::Value& defaults();

// Display labels of the colour keys: section -> key -> label.
const core::Value& labels();

// ---------------------------------------------------------------------------
// Accessors (read the values in use; never change them)

// The value in use of section/key.  Loads the settings file first when
// nothing was read yet.  core::KeyError for a section or key outside the
// schema.
core::Value get(std::string_view section, std::string_view key);

// The saved paper name.
std::string paper();

// (width, height) in inches of `name` when it is non-empty, else of the
// saved paper; a name outside PAPER_FORMATS gives the default paper's size.
std::pair<double, double> paper_inches(std::optional<std::string_view> name = std::nullopt);

struct FooterParts {
    std::string left;
    std::string center;
    bool page_numbers = true;
    friend bool operator==(const FooterParts&, const FooterParts&) = default;
};

// Footer texts of paged output.  An old default left footer reads as the
// default; quiz pages with the default left footer use QUIZ_FOOTER_LEFT.
// `title` is accepted and does not change the result.
FooterParts footer_parts(std::string_view title = {}, bool quiz = false);

using Rgb = std::array<int, 3>;

// (positive, negative) colours of a diagram quantity: the first character,
// upper-cased, picks M, V or N; anything else gives the moment colours.
std::pair<Rgb, Rgb> diagram_colors(std::string_view quantity);

// The chosen export folder when it is set and exists now, else nullopt.
std::optional<std::string> export_dir();

// Options of a save-file dialog (a map of option name to value) with
// "initialdir" added from export_dir() when the caller gave none.
core::Value save_dialog_options(core::Value options);

// (r, g, b) of a colour text: trimmed, leading "#"s dropped, then three
// pairs of hexadecimal digits (anything after the sixth digit is ignored).
// core::ValueError when the pairs are not there.
Rgb hex_to_rgb(std::string_view value);

// True only for text that, trimmed, matches HEX_PATTERN.
bool valid_hex(const core::Value& value);
bool valid_hex(std::string_view value);
bool valid_hex(const char* value);

// ---------------------------------------------------------------------------
// Storage

// A complete preferences map the caller may change freely.  Reads the
// settings file when nothing was read yet or when `refresh` is true.
core::Value load(bool refresh = false);

// A complete preferences map built from any value; never fails.
core::Value normalize(const core::Value& data);

struct Problem {
    std::string section;
    std::string key;
    std::string message;
    friend bool operator==(const Problem&, const Problem&) = default;
};

// The problems of a map as an editing form collects it, in check order:
// colours, grid spacing, export folder, paper, footers.  Empty when none.
std::vector<Problem> validate(const core::Value& prefs);

// Normalises `prefs`, writes it as the member "preferences" of the settings
// file (other members keep their values and places) and returns the map
// written.  Throws std::system_error (std::filesystem::filesystem_error)
// when the folder cannot be made or the file cannot be written; the file
// and the values in use then stay as they were.
core::Value save(const core::Value& prefs);

// Saves a few values (a map key -> value) of one section and returns the
// complete map saved.  When the write fails, the failure is logged and the
// merged map (neither normalised nor saved) is returned.  core::KeyError for
// a section outside the schema.
core::Value update(std::string_view section, const core::Value& values);

// Forgets the values in use, so that the next read loads the file again.
void reset_cache();

namespace detail {

// roaming_dir()/settings.json (creates the folder).
std::filesystem::path settings_path();
// The file's top-level object, or an empty map when it is missing,
// unreadable, not UTF-8 JSON or not an object.
core::Value read_file();
// `value` when acceptable for section/key, else that key's default.
core::Value clean_value(std::string_view section, std::string_view key, const core::Value& value);
// The settings file's text for a top-level object.
std::string to_file_text(const core::Value& top);

}  // namespace detail

}  // namespace utils::preferences
