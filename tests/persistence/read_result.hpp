// What reading a project file's text gives a test: "OK", the refusal's
// text, or the kind of an error the reader passes on ("IndexError").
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

}  // namespace persistence_test
