#pragma once

// Folders of the build the program was compiled in.  Development runs and
// tests look up resources there; an installed program finds its own beside
// the executable and may ignore these.

namespace core::build_paths {

// The source tree (holds assets/, tests/ ...).
const char* source_root();

// The build's data folder (fonts copied at configure time).
const char* data_dir();

}  // namespace core::build_paths
