#include "solution/deflection_sections.hpp"

#include "solution/builder.hpp"

namespace solution::deflection_sections {

// The deflection sections are not available yet.
std::vector<schema::Section> sections(builder::Ctx& /*ctx*/, int /*start*/) { return {}; }

}  // namespace solution::deflection_sections
