// Bringing a parsed project document to the current schema.
//
//   migrate(doc)  version 1: `doc` itself; no version or version 0: the
//                 legacy conversion plus the carried top-level entries;
//                 a later version, an unreadable one or a foreign format:
//                 ProjectError.
//   from_v0(doc)  the legacy conversion: joints as coordinate pairs,
//                 members as pairs of joint positions, supports by joint
//                 position -> the rows of the current drawing block.
#pragma once

#include <cstdint>

#include "core/value.hpp"

namespace persistence {

// The tolerant reading of a present, non-null "schema_version" as a
// non-negative integer; ProjectError "The project version is not
// recognized." otherwise.
std::int64_t version_number(const core::Value& version);

core::Value migrate(const core::Value& data);

core::Value from_v0(const core::Value& data);

}  // namespace persistence
