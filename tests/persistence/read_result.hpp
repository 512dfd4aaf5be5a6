// What reading a project file's text gives a test: "OK", the refusal's
// text, or the kind of an error the reader passes on ("IndexError"); and a
// project document around a drawing's text.
#pragma once

#include <string>

#include "core/errors.hpp"
#include "persistence/project_format.hpp"

namespace persistence_test {

inline std::string read_result(const std::string& text) {
    try {
        (void)persistence::read_bytes(text);
        return "OK";
    } catch (const core::ProjectError& e) {
        return e.what();
    } catch (const core::Error& e) {
        return e.kind();
    }
}

// A project document with `canvas` as its drawing and `rest` (", \"session\": {...}")
// after it.
inline std::string doc(const std::string& canvas, const std::string& rest = "") {
    return R"({"format": "quorvane-project", "schema_version": 1, "canvas": )" + canvas + rest + "}";
}

}  // namespace persistence_test
