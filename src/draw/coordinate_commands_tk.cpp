#include "draw/coordinate_commands_tk.hpp"

#include <cctype>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <cmath>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "model/quantity_bounds.hpp"
#include "platform/os/os.hpp"
#include "ui_tk/messages.hpp"
#include "utils/geometry.hpp"

namespace draw {

namespace fs = std::filesystem;
using app::QuorvaneApp;

namespace {

void status(QuorvaneApp& app, const std::string& text) {
    try {
        app.update_status(text);
    } catch (const std::exception&) {
    }
}

// A finite number from a cell's text or a number; core::ValueError else.
double finite(const CoordinateValue& v) {
    if (const double* d = std::get_if<double>(&v)) return app::finite_float(*d);
    return app::finite_float(std::get<std::string>(v));
}

// A whole id from its text or a whole number; core::ValueError else.
Id whole_id(const CoordinateValue& v) {
    if (const double* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d) || std::trunc(*d) != *d || std::fabs(*d) > double(MAX_ID))
            throw core::ValueError("invalid node id");
        return static_cast<Id>(*d);
    }
    const auto id = core::num::parse_integer(std::get<std::string>(v));
    if (!id) throw core::ValueError("invalid node id");
    return *id;
}

std::string what_of(const std::exception& e) { return e.what(); }

// What a joint at (x, y) breaks: a coordinate past the reach of any
// structure (10 km of the origin), named with its value; nothing else.
std::optional<std::string> past_any_structure(double x, double y) {
    for (const auto& [axis, c] : {std::pair{"x", x}, std::pair{"y", y}})
        if (const auto rule = model::bounds::out_of_range(c, model::bounds::Quantity::length))
            return std::string("coordinate ") + axis + " = " + core::num::general(c, 6) + ": " + *rule;
    return std::nullopt;
}

void show_error(QuorvaneApp& app, const std::string& title, const std::string& text) {
    if (workbook_seams().show_error) {
        workbook_seams().show_error(app, title, text);
    } else {
        ui_tk::messages::showerror(app.tk, title, text, {.parent = app.root});
    }
}

// A new, empty file made exclusively in the private temporary folder.
fs::path create_sample_file() {
    const fs::path folder = platform::os::private_temp_dir("quorvane");
    std::random_device seed;
    std::mt19937_64 gen((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    const char* alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "Quorvane_Geometry_Nodes_Sample_";
        for (int i = 0; i < 10; ++i) name += alphabet[gen() % 36];
        name += ".xlsx";
        const fs::path path = folder / name;
        // "x": fails when the name exists, so no other file is reused.
        if (std::FILE* f = std::fopen(path.string().c_str(), "wbx")) {
            std::fclose(f);
            return path;
        }
        if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), path.string());
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free sample file name");
}

}  // namespace

WorkbookSeams& workbook_seams() {
    static WorkbookSeams seams;
    return seams;
}

void open_with_desktop(const fs::path& path) {
#ifdef _WIN32
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", path.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) throw std::system_error(static_cast<int>(result), std::system_category(), "ShellExecute");
#else
    std::string program = "xdg-open";
    std::string argument = path.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "xdg-open");
    // Not waited for here; the waiter reaps the child when it ends.
    std::thread([pid] {
        int child_status = 0;
        while (waitpid(pid, &child_status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
#endif
}

std::pair<int, int> add_geometry_coordinate_rows(QuorvaneApp& app,
                                                 const std::vector<std::array<CoordinateValue, 2>>& rows) {
    std::vector<std::array<CoordinateValue, 2>> converted;
    int invalid = 0;
    std::string past;  // the first coordinate past any structure
    for (const auto& row : rows) {
        try {
            const double x = finite(row[0]);
            const double y = finite(row[1]);
            if (const auto why = past_any_structure(x, y)) {
                if (past.empty()) past = *why;
                ++invalid;
                continue;
            }
            converted.push_back({x, -y});
        } catch (const core::ValueError&) {
            ++invalid;
        }
    }
    auto [created, skipped] = add_nodes_from_coordinates(app, converted);
    skipped += invalid;
    std::string text = "Created " + std::to_string(created) + " coordinate node(s)";
    if (skipped != 0) text += "; skipped " + std::to_string(skipped) + " duplicate/invalid row(s)";
    if (!past.empty()) text += " (" + past + ")";
    status(app, text);
    return {created, skipped};
}

bool set_geometry_node_coordinates(QuorvaneApp& app, const CoordinateValue& node_id, const CoordinateValue& x,
                                   const CoordinateValue& y) {
    Id id = 0;
    double wx = 0.0, wy = 0.0;
    try {
        id = whole_id(node_id);
        wx = finite(x);
        wy = -finite(y);
    } catch (const core::ValueError&) {
        status(app, "Coordinate row is incomplete or invalid; no change made");
        return false;
    }
    if (const auto why = past_any_structure(wx, -wy)) {
        std::string text = *why + "; no change made";
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        status(app, text);
        return false;
    }
    return update_node_coordinates(app, id, wx, wy);
}

void import_geometry_nodes_from_excel(QuorvaneApp& app) {
    std::string path;
    if (workbook_seams().ask_open_path) {
        path = workbook_seams().ask_open_path(app);
    } else {
        path = app.tk
                   .call({"tk_getOpenFile", "-parent", app.root, "-title", "Import node coordinates from Excel",
                          "-filetypes",
                          platform::tk::Obj::list({platform::tk::Obj::list(
                              {"Excel workbook", platform::tk::Obj::list({"*.xlsx", "*.xlsm"})})})})
                   .str();
    }
    if (path.empty()) return;
    std::vector<std::pair<double, double>> pairs;
    try {
        pairs = utils::geometry::read_excel_coordinate_rows(fs::path(path), 3);
    } catch (const std::exception& e) {
        show_error(app, "Import Nodes", what_of(e));
        return;
    }
    std::vector<std::array<CoordinateValue, 2>> rows;
    rows.reserve(pairs.size());
    for (const auto& [px, py] : pairs) rows.push_back({px, py});
    add_geometry_coordinate_rows(app, rows);
}

fs::path show_geometry_excel_sample(QuorvaneApp& app) {
    fs::path path;
    try {
        path = create_sample_file();
        path = utils::geometry::write_excel_coordinate_sample(path);
    } catch (const std::exception& e) {
        show_error(app, "Geometry Excel Sample", "Could not create the sample workbook:\n" + what_of(e));
        return {};
    }
    try {
        if (workbook_seams().open_file) {
            workbook_seams().open_file(path);
        } else {
            open_with_desktop(path);
        }
        app.update_status("Opened geometry Excel sample: " + path.filename().string());
    } catch (const std::exception& e) {
        show_error(app, "Geometry Excel Sample",
                   "The sample was created at:\n" + path.string() + "\n\nIt could not be opened automatically:\n" +
                       what_of(e));
    }
    return path;
}

void install_coordinate_command_hooks(app::Hooks& hooks) {
    hooks.side_panels.import_geometry_nodes_from_excel = [](QuorvaneApp& app) { import_geometry_nodes_from_excel(app); };
    hooks.side_panels.show_geometry_excel_sample = [](QuorvaneApp& app) { show_geometry_excel_sample(app); };
}

}  // namespace draw
