// The deflection methods the method dialog offers a structure for a primary
// method, read from its classification: none first, then each selectable
// deflection offer; "from_displacement_method" with a displacement method only.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/method_catalog.hpp"
#include "engine/types.hpp"

namespace bench_support {

inline std::vector<std::optional<std::string>> offered_deflections(const engine::types::Classification& cls,
                                                                   std::string_view primary) {
    namespace mc = engine::method_catalog;
    const bool displacement =
        std::find(mc::DISPLACEMENT_METHODS.begin(), mc::DISPLACEMENT_METHODS.end(), primary) !=
        mc::DISPLACEMENT_METHODS.end();
    std::vector<std::optional<std::string>> out{std::nullopt};
    for (const auto& o : cls.options("deflection")) {
        if (o.code() == "from_displacement_method" && !displacement) continue;
        if (o.selectable()) out.emplace_back(o.code());
    }
    return out;
}

}  // namespace bench_support
