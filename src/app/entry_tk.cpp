#include "app/entry.hpp"

#include <cctype>
#include <exception>
#include <filesystem>

#include "app/app.hpp"
#include "utils/applog.hpp"

namespace app {

std::string escape_controls(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

bool open_argv_project(QuorvaneApp& app, const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    for (const std::string& arg : args) {
        std::string lower = arg;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".qvn") != 0) continue;
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(arg), ec)) continue;
        app.argv_open_job = app.tk.after(0, [&app, arg] {
            try {
                const std::string absolute = fs::absolute(fs::path(arg)).string();
                if (!app.hooks.project.open_path) throw std::runtime_error("project files cannot be opened yet");
                app.hooks.project.open_path(app, absolute);
            } catch (const std::exception&) {
                utils::applog::get_logger().log(utils::applog::Level::Error,
                                                "Could not open %s from the command line",
                                                {utils::applog::LogArg(escape_controls(arg))},
                                                std::current_exception());
            }
        });
        return true;
    }
    return false;
}

}  // namespace app
