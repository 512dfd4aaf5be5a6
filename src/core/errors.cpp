#include "core/errors.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace core {

namespace {

std::string demangled_short_name(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string full = (status == 0 && name) ? name.get() : type.name();
    // Drop namespaces ("std::invalid_argument" -> "invalid_argument"), but
    // not inside template arguments.
    std::size_t depth = 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') cut = i + 2;
    }
    return full.substr(cut);
}

}  // namespace

std::string message_of(const std::exception_ptr& exc) {
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string describe(const std::exception& e) {
    std::string kind;
    if (const auto* own = dynamic_cast<const Error*>(&e)) kind = own->kind();
    else kind = demangled_short_name(typeid(e));
    std::string text = e.what();
    if (text.empty()) return kind;
    return kind + ": " + text;
}

}  // namespace core
