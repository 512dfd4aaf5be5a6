// The classification package.  Its single entry is `engine::classify`
// (the pipeline's `classify`): one structural model in, one immutable
// Classification out.  The package's modules are included by their own
// names where their parts are needed:
//   engine/types.hpp            the result records
//   engine/pipeline.hpp         classify and the cable classification
//   engine/analysis_checks.hpp  basic issues, type, stability, characteristics
//   engine/determinacy.hpp      degree of static indeterminacy
//   engine/method_catalog.hpp   method codes, titles, reasons and the catalogue
#pragma once

#include "engine/pipeline.hpp"

namespace engine {

using pipeline::classify;

}  // namespace engine
