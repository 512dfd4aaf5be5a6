// The worked-solution document: a presentation-independent tree of
// sections, steps, equations and figures.
//
// It holds no page layout, images or fonts: what a student reads is decided
// here, how it looks is decided by its readers (paged layout, viewer,
// exporters, practice questions).  Equations, answers, checks and final
// answers are texts in the TeX-style inline math markup of the equation
// typesetter.
//
// Every record is a plain value type: copying a document copies the whole
// tree, and a change to a copy never shows in its source.  Figure scenes
// (FigureScene) hold their top-level entries as immutable shared values, so
// the figures of one document share one copy of the structure they draw
// and copying a document copies no scene data; writing to a copy's scene
// entry copies that entry first.  A finished document is shared read-only
// as a DocumentPtr and may then be read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"

namespace solution::schema {

// ---------------------------------------------------------------------------
// Audience modes

// The four audience modes, in order.
inline constexpr std::array<std::string_view, 4> MODE_NAMES = {"compact", "student", "developer",
                                                               "instructor"};

// A set of audience-mode names.
class ModeSet {
public:
    constexpr ModeSet() = default;  // the empty set
    // The named modes; a name that is not an audience mode throws
    // core::ValueError.
    ModeSet(std::initializer_list<std::string_view> names);

    // True when `mode` names a mode of this set (false for any other text).
    constexpr bool contains(std::string_view mode) const noexcept {
        const int bit = bit_of(mode);
        return bit >= 0 && (bits_ & (1u << bit)) != 0;
    }
    bool empty() const noexcept { return bits_ == 0; }
    // The member names in the order of MODE_NAMES.
    std::vector<std::string> names() const;

    static constexpr ModeSet from_bits(std::uint8_t bits) noexcept {
        ModeSet s;
        s.bits_ = static_cast<std::uint8_t>(bits & 0x0Fu);
        return s;
    }
    constexpr std::uint8_t bits() const noexcept { return bits_; }

    constexpr bool operator==(const ModeSet&) const = default;

private:
    static constexpr int bit_of(std::string_view mode) noexcept {
        for (std::size_t k = 0; k < MODE_NAMES.size(); ++k) {
            if (MODE_NAMES[k] == mode) return static_cast<int>(k);
        }
        return -1;
    }

    std::uint8_t bits_ = 0;
};

// Shown in every mode (the default of Step::modes).
inline constexpr ModeSet ALL_MODES = ModeSet::from_bits(0b1111);
// Every mode but "compact".
inline constexpr ModeSet DETAIL_MODES = ModeSet::from_bits(0b1110);
// "developer" and "instructor" only.
inline constexpr ModeSet INSTRUCTOR_MODES = ModeSet::from_bits(0b1100);

// ---------------------------------------------------------------------------
// Records

// One typeset line of a step.
struct Equation {
    std::string latex;
    // Running equation number, drawn in parentheses at the right.
    std::optional<int> number{};
    // "governing" (the condition as first written), "substituted",
    // "simplified" or "result".  Only "governing" and "result" lines show in
    // the compact mode.
    std::string role = "governing";
    // Keys of figure-scene elements drawn emphasised while the pointer rests
    // on this line.
    std::vector<std::string> highlights{};

    bool operator==(const Equation&) const = default;
};

// The scene record of one figure: a map of top-level entries (keys in
// solution/scene_keys.hpp), each an immutable value that other figures and
// copies may share.
//
//   FigureScene s = structure_record;            // owned entries
//   s.share(scene_keys::NODES, nodes);           // a shared entry
//   s.get(scene_keys::NODES).as_list();          // read in place, no copy
//   s[scene_keys::HIGHLIGHTS].push_back("AB");   // copies that entry first
//   core::Value whole = s.value();               // the whole record
//
// Reading (find, get, keys, value) never changes anything and may run on
// any thread; writing (operator[], set, share) is for the owner of a scene
// not yet shared with other threads.  Two scenes are equal when they hold
// the same keys with equal values, in any order (as maps of core::Value).
class FigureScene {
public:
    using Entry = std::shared_ptr<const core::Value>;

    FigureScene() = default;  // the empty map
    // The entries of `record`, owned by this scene.  A null record is the
    // empty map; any other value that is not a map is a core::TypeError.
    FigureScene(core::Value record);
    FigureScene(core::Value::Map record);

    // Sets `key` (appended when new, else in its place) to a value shared as
    // it is; a null pointer is a core::ValueError.
    void share(const std::string& key, Entry value);
    // Sets `key` (appended when new, else in its place) to an owned value.
    void set(const std::string& key, core::Value value);

    bool contains(const std::string& key) const { return entries_.contains(key); }
    std::size_t size() const { return entries_.size(); }
    // Room for `n` entries in all (what is added later needs no more).
    void reserve(std::size_t n) { entries_.reserve(n); }
    // The entry of `key`, or nullptr when absent.
    const core::Value* find(const std::string& key) const;
    // The entry of `key`; core::KeyError when absent.
    const core::Value& get(const std::string& key) const;
    // The shared value behind `key` (null when absent): figures whose
    // entries come from one structure record hold the same pointer.
    Entry entry(const std::string& key) const;
    // The keys in their order.
    std::vector<std::string> keys() const;
    // The whole record as one value (a copy of every entry, in order).
    core::Value value() const;

    // The entry of `key` for writing, inserted as null at the end when
    // absent; an entry this scene shares with another is copied first.
    core::Value& operator[](const std::string& key);

    friend bool operator==(const FigureScene& a, const FigureScene& b);

private:
    struct Slot {
        Entry value;
        bool own = false;  // made by this scene (shared only with its copies)
    };
    core::OrderedMap<std::string, Slot> entries_{};
};

// One figure of a step or of the problem statement.
struct Figure {
    // What the figure shows: "structure", "fbd", "moment_arms", ...
    std::string kind;
    // The figure scene data the renderer draws.
    FigureScene scene;
    std::string caption;
    // Keys of scene elements always drawn emphasised.
    std::vector<std::string> highlights{};

    bool operator==(const Figure&) const = default;
};

// One verification line: the statement in math markup and whether it holds.
struct Check {
    std::string statement{};
    bool ok = false;

    bool operator==(const Check&) const = default;
};

// One step of a section.  A default step is empty and visible in every mode.
struct Step {
    std::string title{};
    std::string explanation{};
    std::vector<Equation> equations{};
    std::optional<Figure> figure{};
    // The answer line in math markup (drawn boxed).
    std::optional<std::string> answer{};
    std::optional<std::string> note{};
    // A small table: a map with "caption" (text), "columns" (list of
    // headings), "rows" (list of rows, each a list of cells) and optionally
    // "width_frac" (real).
    std::optional<core::Value> table{};
    std::vector<Check> checks{};
    ModeSet modes = ALL_MODES;

    bool visible_in(std::string_view mode) const noexcept { return modes.contains(mode); }

    bool operator==(const Step&) const = default;
};

// A section of the worked-solution document (not a cross-section).
struct Section {
    // Short machine name for lookup: "classification", "reactions", ...
    std::string key;
    // Numbered sections read "STEP " + number + " — " + title (U+2014).
    std::string heading;
    std::vector<Step> steps{};

    bool operator==(const Section&) const = default;
};

// The problem statement.
struct Problem {
    std::vector<std::string> given{};     // one text per given item
    std::vector<std::string> required{};  // one text per required result
    std::optional<Figure> figure{};       // the loaded structure

    bool operator==(const Problem&) const = default;
};

// Cover-page data; an absent entry is not shown.
struct Cover {
    std::optional<std::string> method{};     // title of the method used
    std::optional<std::string> structure{};  // the structure's configuration
    std::optional<std::string> name{};

    bool operator==(const Cover&) const = default;
};

// Gate name -> satisfied, in evaluation order.
using CompletenessMap = core::OrderedMap<std::string, bool>;

// The whole worked solution.
struct SolutionDocument {
    std::string title;
    // "beam", "frame", "truss", ... or "cable".
    std::string structure_type;
    Problem problem{};
    std::vector<Section> sections{};
    // FINAL ANSWERS, one line of math markup each.
    std::vector<std::string> final_answers{};
    // Numbered final tables: maps with "title" plus the keys of a step table.
    std::vector<core::Value> final_tables{};
    Cover cover{};
    CompletenessMap completeness{};
    // The audience mode the document was built for (one of MODE_NAMES).
    std::string mode = "student";
    // "detailed", or "quiz" for the quiz form.
    std::string style = "detailed";

    // The first section whose key equals `key`, or nullptr.
    const Section* section(std::string_view key) const noexcept;
    Section* section(std::string_view key) noexcept;

    // Every text a student can see in the document's own mode, in reading
    // order: title, given, required, each section's heading and its visible
    // steps (title, explanation, equation lines, non-empty answer and note,
    // figure caption, table caption/columns/cells, check statements), final
    // answers, final tables (title, caption, columns, cells).
    std::vector<std::string> iter_text() const;

    bool operator==(const SolutionDocument&) const = default;
};

using DocumentPtr = std::shared_ptr<const SolutionDocument>;

// `doc` shared read-only.  Its last holder frees the figure scenes and
// tables on several threads, as a large document is freed far slower
// than it is read.
DocumentPtr share(SolutionDocument doc);

// True when `table` is present and is a map with at least one entry.
bool table_has_entries(const std::optional<core::Value>& table);

// A list of the items given, each moved in: a braced list would copy them
// (its elements are const), and a step or a section is a large copy.
//   Section{"tc", heading, moved_list(std::move(summary))}
template <typename T, typename... More>
std::vector<T> moved_list(T&& first, More&&... more) {
    static_assert(!std::is_reference_v<T>, "moved_list takes its items by move");
    std::vector<T> out;
    out.reserve(1 + sizeof...(More));
    out.push_back(std::move(first));
    (out.push_back(std::move(more)), ...);
    return out;
}

}  // namespace solution::schema
