// Single equation images outside the pages (the Learn page, the lecture
// windows, the older results window) and their plain-text form.
//
//     try { photo_from_png(render_latex_math_png(tex)); }
//     catch (const std::exception&) { label(equation_fallback_text(tex)); }
#pragma once

#include <string>
#include <string_view>

namespace ui_tk {

// A PNG (with transparency) of `tex` typeset as one inline formula: serif
// text with the STIX maths set, upright letters, 12 pt at 110 dpi, ink
// "#0f172a"; fractions keep their inline size.  Blank markup throws
// core::ValueError "An equation is required."; markup the typesetter
// rejects throws core::ValueError with its reason.  Runs under the paged
// layout's RENDER_LOCK, or, while another thread holds that, under a
// private lock: it never waits for a page layout.
std::string render_latex_math_png(std::string_view tex);

// Readable Unicode text of `tex`, never empty ("Mathematical expression"
// for blank markup).
std::string equation_fallback_text(std::string_view tex);

}  // namespace ui_tk
