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

#include <cstdint>
#include <string_view>

#include "core/value.hpp"
#include "logic/records.hpp"

namespace logic {

// Largest id a restored record or assignment may carry (exact in a double).
inline constexpr std::int64_t MAX_RESTORED_ID = std::int64_t{1} << 53;

core::Value serialize_session();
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

// The entries of `d` whose key is a field of the record type ("Load",
// "Section"), in the order of `d`.
core::Value known_fields(std::string_view record_type, const core::Value& d);

}  // namespace logic
