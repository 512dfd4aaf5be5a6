// Editing and removing loads: member target lists of a library definition,
// removing one placement (with undo), deleting a definition with its
// placements, the Edit Load dialog of a definition and the editor of one
// placement.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "draw/store.hpp"
#include "logic/records.hpp"

namespace app {

class QuorvaneApp;

// Exactly one of the two is set.
struct MemberTargets {
    std::optional<std::vector<std::int64_t>> ids;
    std::optional<std::string> message;
};
// " m3 ;M1,, m3 " → [3, 1]; an empty text → []; a piece may also be a
// member's letter name in `names` (" ab, M1" → [the id of AB, 1]); any
// other piece refuses the whole text.
MemberTargets parse_member_targets(std::string_view text, const draw::Names& names = {});

struct ValidatedMembers {
    std::optional<std::map<std::int64_t, draw::MemberRow>> rows;  // every member of the drawing
    std::optional<std::string> message;
};
// Refusals name the members by `names`.
ValidatedMembers validate_member_targets(const draw::DrawingStore& dg, const std::vector<std::int64_t>& ids,
                                         const draw::Names& names = {});
// Places `definition` on exactly the members `ids`, listed in that order:
// a member that already carries it keeps that placement (position, span,
// angle), a placement on any other target goes, and each new member gets a
// fresh copy in its defined direction (its id in `added`).  The validation
// message (nothing changed) or none.
std::optional<std::string> replace_service_load_member_targets(const draw::DrawingStore& dg,
                                                               const logic::LoadPtr& definition,
                                                               const std::vector<std::int64_t>& ids,
                                                               std::vector<std::int64_t>* added = nullptr);

// The two ends of a member as the distributed-load forms name them, never
// "M1"/"M2" (which read as member ids): "Start joint (first end)" and "End
// joint (second end)"; with members given, their joints' letters as well,
// "Start joint (A of AB, C of CD)" (three members at most, then "…").  The
// start joint is the member's first end, where its positions count from.
struct MemberEnds {
    std::string start, end;
};
MemberEnds member_end_names(const draw::DrawingStore& dg, const draw::Names& names,
                            const std::vector<std::int64_t>& member_ids = {});
// The intensity rows of a trapezoid.
inline constexpr std::string_view W1_AT_START = "w\u2081 at the start joint";
inline constexpr std::string_view W2_AT_END = "w\u2082 at the end joint";

// The typed magnitudes of a load kind past what any structure carries
// (logic::load_magnitude_refusal), named by their rows ("Magnitude",
// "Peak intensity", W1_AT_START; the second, W2_AT_END, only read for a
// trapezoid): the message and whether it is about the second entry.
struct MagnitudeRefusal {
    std::string message;
    bool second = false;
};
std::optional<MagnitudeRefusal> magnitudes_refusal(std::string_view kind, double first, double second);

// Removes one placement after asking (when `confirm`); one undo entry puts
// it back, refused ("Undo failed") when that definition sits on that
// target again.  False when nothing changed.
bool delete_placed_load(QuorvaneApp& app, std::int64_t load_id, bool confirm = true);
// The load library's "Delete load": the selected definition and its
// placements, after a question; no undo.
void delete_selected_load_definition(QuorvaneApp& app);

// The id of a target text "<prefix><ASCII digits>" (blanks around, any
// case), value ≥ 1; none otherwise.
std::optional<std::int64_t> parse_target(std::string_view text, char prefix);
// The editor of one placement: target, magnitude, position or span,
// rotation or turning sense; one undo entry.
void edit_placed_load(QuorvaneApp& app, std::int64_t load_id);

// The library's Edit command: a generated-combination row goes to the
// combination editor (until it exists, its out-of-range warning), any other
// to the Edit Load dialog of the selected definition.
void edit_selected_load_entry(QuorvaneApp& app, std::optional<std::int64_t> combination_index = std::nullopt);
void edit_selected_load_definition(QuorvaneApp& app);

}  // namespace app
