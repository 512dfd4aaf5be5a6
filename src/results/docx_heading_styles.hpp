// The heading paragraph styles of a report package: Title, Heading1 and
// Heading2 added to word/styles.xml of a DOCX made by results/docx_writer
// (which defines the body, list, footer and table styles only).
//
//     std::string bytes = results::docx::with_heading_styles(document.bytes());
//
// A style the package defines already is kept as it is.  Throws
// std::runtime_error when the package cannot be read or rebuilt.
#pragma once

#include <string>

namespace results::docx {

std::string with_heading_styles(const std::string& package);

}  // namespace results::docx
