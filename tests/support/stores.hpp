// Fixtures of the property stores.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/value.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"

namespace test_support {

// Saves steel (E = 210 GPa) and a W300x200 I-section of it (h 300, bf 200,
// tw 10, tf 15 mm) and assigns the section to `members`.
inline void steel_i_section(const std::vector<std::int64_t>& members) {
    logic::Material steel(0, "Steel S355", "Steel", 210000, 78.5);
    logic::save_material(steel);
    core::Value dims = core::Value::Map{};
    dims["h_mm"] = 300;
    dims["bf_mm"] = 200;
    dims["tw_mm"] = 10;
    dims["tf_mm"] = 15;
    auto section = std::make_shared<logic::Section>(0, "W300x200", "i-section", dims);
    section->material_id = steel.id;
    logic::save_section(section);
    logic::assign_section_to_members(section->id, members);
}

}  // namespace test_support
