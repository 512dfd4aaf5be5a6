// What a member split made by the node command hands on to the two pieces
// from the property and load stores: the section and material assignments
// go to both pieces; each load placed wholly on one piece moves to it, its
// position measured on that piece; a uniform or trapezoidal load across the
// cut becomes one placement per piece, the intensity at the cut
// interpolated.  A triangular or parabolic load across the cut stays on the
// retired member and is reported by id for re-applying.  The record keeps
// what is needed to put everything back.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "draw/store.hpp"
#include "logic/records.hpp"

namespace draw {

class SplitMend {
public:
    // Hands on the stores' entries of every cut member of `split`.
    static SplitMend apply(const SplitResult& split, double wx, double wy);
    // Puts the assignments and loads back as they were before apply().
    void undo() const;
    // Ids of the loads across a cut that could not be split.
    const std::vector<std::int64_t>& unsplit_loads() const { return unsplit_; }

private:
    // The cut members' own assignments and the pieces' ids: undo puts back
    // only these entries (and the maps' key order), so assignments made
    // since on other members stay.
    struct Assignment {
        std::int64_t member = 0;
        std::optional<std::int64_t> material, section;
    };
    std::vector<Assignment> assignments_;
    std::vector<std::int64_t> pieces_;
    std::vector<std::int64_t> material_order_, section_order_;
    std::vector<std::pair<logic::LoadPtr, logic::Load>> changed_;  // object, former value
    std::vector<std::int64_t> created_;
    std::vector<std::pair<logic::LoadPtr, logic::Load>> definitions_;
    std::vector<std::int64_t> unsplit_;
};

}  // namespace draw
