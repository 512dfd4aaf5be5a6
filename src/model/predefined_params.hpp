// Checks of the dimensions typed for a predefined beam, truss, frame or
// cable.  Each check turns the typed texts into numbers or refuses them with
// one core::ValueError whose message is the whole text shown to the student;
// the first failing check wins and nothing is kept between calls.
//
//     double span = model::predefined::_number(" 12,5 ", "Span", {.above = 0.0});   // 12.5
//     auto truss = model::predefined::parse_truss({{"panels", "6"}, {"span", "12"}, {"height", "3"}});
//
// The comma is always read as the decimal point ("1,000" is 1.0).  Pure: no
// UI code; the frame field table comes from the interface declarations and
// the cable's sag for a given length from the cable analysis.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.hpp"
#include "model/quantity_bounds.hpp"

namespace model::predefined {

// The two ways of giving a cable's shape (the cable form's `mode` entry).
inline constexpr std::string_view SAG = "Sag below the chord";
inline constexpr std::string_view LENGTH = "Total cable length";

// Label of the cable form's load entry: "parabolic" or "catenary"; any other
// kind gets the parabolic label.
std::string_view cable_load_label(std::string_view kind);

// The typed texts of a form: field key -> entry text.
using Raw = core::OrderedMap<std::string, std::string>;

// Bounds of `_number`, each absent by default: `above` exclusive, `low` and
// `high` inclusive.  `quantity` adds the range any structure can have for
// that kind of quantity (model/quantity_bounds.hpp); a length bounded below
// by 0 is a size, 0 or at least 1 mm.
struct NumberOptions {
    bool integer = false;
    std::optional<double> low = std::nullopt;
    std::optional<double> high = std::nullopt;
    std::optional<double> above = std::nullopt;
    std::optional<bounds::Quantity> quantity = std::nullopt;
};

// One typed number: trimmed, every ',' read as '.', then sign, digits with an
// optional fraction, exponent, single '_' between digits; non-finite values
// refused.  Messages (label first): ": enter a number.", ": enter a whole
// number.", ": must be greater than B.", ": must be at least B.", ": must be
// B or less." (B in %g), then the quantity's range (": must be 10000 m or
// less.").  A whole number comes back as an exact double; "-0" as 0.
double _number(std::string_view text, std::string_view label, const NumberOptions& options = {});

// One dimension field of a frame kind.
struct FrameField {
    std::string key;
    std::string label;
    std::string default_text;
    bool operator==(const FrameField&) const = default;
};

// Frame key -> its fields, in the order gable, multi-bay, 2-storey,
// multi-storey, braced, portal (filled once from the declarations).
const core::OrderedMap<std::string, std::vector<FrameField>>& FRAME_FIELDS();

// The fields of the first frame key found inside lower-case `kind`; the
// portal's when none is.
const std::vector<FrameField>& frame_fields(std::string_view kind);

struct BeamParams {
    double span = 4.0;
    double over = 1.0;
    std::optional<double> a = std::nullopt;  // support angle at end A, degrees
    std::optional<double> b = std::nullopt;  // at end B
    bool use_def = true;
};

struct TrussParams {
    int panels = 6;
    double span = 12.0;
    double height = 3.0;
};

// Frame dimensions by field key in field order; `bays` and `storeys` hold
// whole numbers.
using FrameParams = core::OrderedMap<std::string, double>;

struct CableParams {
    double span = 20.0;
    double rise = 0.0;  // right elevation minus left
    int points = 11;
    double w = 2.0;
    double sag = 2.0;
    double sag_x = 10.0;
};

// The sag below the chord at mid-span that gives a cable (kind, span, rise)
// the total length; refuses a length not longer than the chord with a
// core::ValueError.  The cable analysis provides it.
using SagForLength = std::function<double(std::string_view kind, double span, double rise, double length)>;

// A missing key that the function reads is a core::KeyError (the caller's
// fault), never a message for the student.
BeamParams parse_beam(const Raw& raw, bool use_default);
TrussParams parse_truss(const Raw& raw);
// The most bays, and the most storeys, a frame form takes.
inline constexpr double FRAME_GRID_LIMIT = 30.0;
FrameParams parse_frame(std::string_view kind, const Raw& raw);
// `kind` ("parabolic"/"catenary") is only handed to `sag_for_length`.
CableParams parse_cable(std::string_view kind, const Raw& raw, const SagForLength& sag_for_length);

}  // namespace model::predefined
