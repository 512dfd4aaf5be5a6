#include "solution/verification.hpp"

#include "core/numtext.hpp"
#include "solution/builder.hpp"

namespace solution::verification {

// The deformed-shape section is not available yet: its heading only, no
// steps and no gate.
schema::Section deformed_section(builder::Ctx& /*ctx*/, int number) {
    return schema::Section{"deformed", "STEP " + core::num::integer(number) + " \u2014 Deformed Shape",
                           {}};
}

// The verification section is not available yet: its heading only, no steps
// and no gate.
schema::Section verification_section(builder::Ctx& /*ctx*/, int number) {
    return schema::Section{"verification",
                           "STEP " + core::num::integer(number) + " \u2014 Verification", {}};
}

// The final answers are not available yet.
std::vector<std::string> final_answers(builder::Ctx& /*ctx*/) { return {}; }

// The final tables are not available yet.
std::vector<core::Value> final_tables(builder::Ctx& /*ctx*/) { return {}; }

}  // namespace solution::verification
