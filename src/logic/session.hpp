// The stores' share of a project file: written by serialize_session,
// restored by load_session.
//
//   core::Value block = logic::serialize_session();
//   // {"loads": [...], "member_material": {"12": 3}, "member_section": {...},
//   //  "materials": [...], "sections": [...]}
//   core::Value skipped = logic::load_session(block);   // {"loads": 0, "sections": 0}
//
// A session comes from project and autosave files, so load_session trusts
// nothing: a load or section record that cannot become a typed record (a
// required field missing, a value of the wrong kind, an id outside
// 1…2^53) is skipped and counted; a malformed assignment map or a top-level
// value of the wrong kind fails the restore with core::TypeError or
// core::ValueError (what was restored until then stays, as the caller
// re-applies its own snapshot).  Keys no field has are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "logic/records.hpp"
#include "materials.hpp"

namespace logic {

// Largest id a restored record or assignment may carry (exact in a double).
inline constexpr std::int64_t MAX_RESTORED_ID = std::int64_t{1} << 53;

// Largest joint, member or load id the structural model carries (its
// records hold `int` ids).  The project reader refuses larger ones, so a
// project that opens can always be analysed.
inline constexpr std::int64_t MAX_MODEL_ID = std::numeric_limits<int>::max();

// The real-valued fields of Load by name, in record order.  The restore
// reads each from an integer, a real or a decimal text (core::num::
// parse_real, so "1e999" reads as infinity).
inline constexpr std::array<std::pair<std::string_view, std::optional<double> Load::*>, 12> LOAD_REAL_FIELDS = {{
    {"x", &Load::x},
    {"start", &Load::start},
    {"end", &Load::end},
    {"P_kN", &Load::P_kN},
    {"M_kNm", &Load::M_kNm},
    {"w_kNpm", &Load::w_kNpm},
    {"w1_kNpm", &Load::w1_kNpm},
    {"w2_kNpm", &Load::w2_kNpm},
    {"wmax_kNpm", &Load::wmax_kNpm},
    {"angle_deg", &Load::angle_deg},
    {"angle_local_deg", &Load::angle_local_deg},
    {"angle_global_deg", &Load::angle_global_deg},
}};

core::Value serialize_session();

// What serialize_session writes, as plain copies of the records: taken on
// the thread that owns the stores (a few copies per record), written on any
// other (serialize_session(copy) reads nothing else).
struct SessionCopy {
    std::vector<Load> loads;
    core::OrderedMap<std::int64_t, std::int64_t> member_material, member_section;
    std::vector<materials::Material> materials;
    std::vector<Section> sections;
};
SessionCopy copy_session();
core::Value serialize_session(const SessionCopy& copy);
core::Value load_session(const core::Value& data);

// Stored form of a record: every field in order, an absent value as null.
core::Value load_to_record(const Load& load);
core::Value section_to_record(const Section& section);

// A Load from a stored record; throws core::KeyError when id, type or scope
// is missing, core::TypeError / core::ValueError for a value of the wrong
// kind or an id outside 1…2^53.
LoadPtr load_from_record(const core::Value& d);
// The same for a section (required: id, name, type, params, A_mm2, Ixx_mm4).
SectionPtr section_from_record(const core::Value& d);

// A "loads" element of a session exactly as load_session restores it: the
// fields of a one-entry {"__load__": fields} wrapper or the element itself,
// through load_from_record.  Null when the restore skips (and counts) the
// element.  The project reader checks what this gives, so that a file
// whose loads the session would take with numbers it cannot save is
// refused on opening.
LoadPtr restore_load(const core::Value& element);

// The first field of LOAD_REAL_FIELDS that holds NaN or an infinity.
std::optional<std::string_view> non_finite_field(const Load& load);

// The entries of `d` whose key is a field of the record type ("Load",
// "Section"), in the order of `d`.
core::Value known_fields(std::string_view record_type, const core::Value& d);

}  // namespace logic
