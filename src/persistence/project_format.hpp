// The project file: its document, the one atomic JSON writer of the
// program's own files, and the reader with its checks.
//
// A project file is JSON text holding one object, the project document:
//
//   <unknown entries kept from the opened file>, "format", "schema_version",
//   "app_version", "created_utc", "modified_utc", "title", "units",
//   "canvas", "session", "load_sets", "last_analysis"
//   [, "autosave_source" in autosave files]
//
// Files are written in json::file_form() (CR LF, ASCII, 1-space indent) and
// read back strictly (UTF-8, one byte-order mark dropped).  The load records
// of "session" are checked through the stores' own restore
// (logic::restore_load), so what opens is what the session can hold and
// save again; a support's kind must be a name the drawing knows, and every
// coordinate, load, angle, section and material value a size a structure
// can have (persistence/limits.hpp).  Every failure of
// reading is a core::ProjectError whose text is meant for the user, except
// index and overflow errors of the checks, which pass unconverted (the
// caller reports them as damaged data).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/value.hpp"

namespace persistence {

using ProjectError = core::ProjectError;

inline constexpr std::string_view FORMAT = "quorvane-project";
inline constexpr std::int64_t SCHEMA_VERSION = 1;
inline constexpr std::array<std::string_view, 12> KNOWN_KEYS = {
    "format", "schema_version", "app_version", "created_utc",   "modified_utc",  "title",
    "units",  "canvas",         "session",     "load_sets",     "last_analysis", "autosave_source"};

bool is_known_key(std::string_view key);

// Raised by the legacy conversion for a "canvas" that is neither empty nor
// an object.  Not a type/value/key error, so the reader passes it on.
class NotAMappingError : public std::runtime_error, public core::Error {
public:
    using std::runtime_error::runtime_error;
    const char* kind() const noexcept override { return "NotAMappingError"; }
};

// What capture() builds a document from.  `canvas` is the drawing store's
// saved entries as a map ("nodes", "members", "supports" row lists,
// "member_releases", "member_roles" maps, "truss_analysis", "cable",
// "next_node_id", "next_member_id", "structure_type"); null for none.
struct CaptureInput {
    core::Value canvas;
    core::Value session;
    core::Value load_sets;
    std::string title;
    std::string units = "SI";
    core::Value last_analysis;
    std::string app_version;  // "" = the running version
    std::string created;      // "" = now
    core::Value extra;        // entries of the opened file; unknown ones are kept
};

// The project document (a new object; the input is not changed).
core::Value capture(const CaptureInput& in);

// Copies of the top-level entries of `data` that are not KNOWN_KEYS, in
// order; {} for anything but a map.
core::Value extra_keys(const core::Value& data);

// The running program's version text.
std::string current_app_version();

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ" (clock read per call).
std::string utc_now();

// The text of a document in the program's file form.
std::string to_file_text(const core::Value& data);

// Writes `data` to `path` atomically: the target name always holds a
// complete file.  With `keep_backup` the replaced file's contents stay in
// "<name>.bak" (made by hard link or copy before the new file takes the
// name, and named so once it has; a failure to keep it is ignored).  A
// write that fails leaves the folder as it was, no ".bak" made or changed.
// Throws std::filesystem::filesystem_error; no folder is created.  A project
// document (its "format" is FORMAT) is first read back from the text about
// to be written, exactly as opening it would: when the reader would refuse
// it (a NaN or infinite number, an id the model cannot hold, ...), nothing
// is written and the reader's ProjectError is thrown, so no save ever
// leaves a file that cannot be opened.
void write(const std::filesystem::path& path, const core::Value& data, bool keep_backup = true);

// Reads and checks a project file (saved, autosave or legacy) and returns
// the document in the current schema.
core::Value read(const std::filesystem::path& path);

// The same from bytes already read (the fuzz target and tests use it).
core::Value read_bytes(std::string_view bytes);

// Checks a parsed document (migrating it first) and returns the document
// to go on with; changes nothing.  Throws ProjectError; type, value, key,
// index and overflow errors pass through.  Besides the rows' numbers it
// refuses joint, member and load ids outside 1…logic::MAX_MODEL_ID ("A node
// record has an id out of range (…); ids run from 1 to 2147483647.") and
// next-id counters beyond one more, and every load number that the
// session's restore would read as NaN or infinity, whether written as a
// real, as text ("1e999") or inside a {"__load__": …} wrapper.
core::Value validate(const core::Value& data);

namespace detail {
// A row element as a finite double; `what` is "node", "member", "support".
double finite(const core::Value& value, std::string_view what);
}  // namespace detail

}  // namespace persistence
