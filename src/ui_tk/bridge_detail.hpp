// Internals of the model bridge, open to tests.
#pragma once

#include <string>

#include "core/value.hpp"

namespace ui_tk::bridge::detail {

// The load-case name of the model: with the combination display on and a
// non-empty active combination, its "name" entry as text (non-text values
// in their JSON form), "Active load combination" when the entry is missing;
// otherwise "Current basic load case".  An empty name stays empty.
std::string load_case_name(bool show_combinations_only, const core::Value* active);

}  // namespace ui_tk::bridge::detail
