// The main window's project state kept outside Tk: unsaved-change
// fingerprints, the settings file with its recent-files list, this
// instance's autosave file and the autosave files that earlier sessions
// left behind, and the project's display name and window title.
//
// The operations on the main window (snapshot, apply, is_dirty on the live
// window) are in project_io_tk.cpp; they come down to the functions here.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "logic/session.hpp"
#include "persistence/project_state.hpp"

namespace draw {
class DrawingStore;
}

namespace app::project_io {

// --- Unsaved-change tracking --------------------------------------------------

// The canonical text of a value: keys sorted by code point at every depth,
// one line, ", " and ": ", pure ASCII, shortest doubles.
std::string canonical_text(const core::Value& value);

// SHA-1 (40 lower-case hex digits) of the canonical text of `snapshot`
// without its "modified_utc", "created_utc" and "app_version".
std::string fingerprint_of(core::Value snapshot);

// True unless `clean` holds exactly `current`.
inline bool differs(const std::string& current, const std::optional<std::string>& clean) {
    return !clean || *clean != current;
}

// --- Settings file and recent files ------------------------------------------

inline constexpr std::size_t RECENT_LIMIT = 8;

// roaming_dir()/settings.json (the folder is created).
std::filesystem::path settings_path();

// The settings object; {} when the file is missing, unreadable, not UTF-8
// (a byte-order mark included), not JSON or not an object.
core::Value load_settings();

// Writes the whole settings object (no backup).  File-system errors are
// dropped; the file then stays as it was.
void save_settings(const core::Value& data);

// The stored recent files whose paths exist, in stored order.
std::vector<std::string> recent_files();

// Puts `path` first in the list (an equal text elsewhere goes), keeps 8.
// When the settings file exists but cannot be read as an object the list
// is not written, so the other sections are never lost; this is logged.
void push_recent(const std::string& path);

// Empties the list (same rule for an unreadable file).
void clear_recent();

// Calls `listener` after every change this process makes to the recent
// list (push_recent, clear_recent), while the returned handle lives, so a
// list on screen follows the file.  UI thread only; a listener's error is
// dropped.
[[nodiscard]] std::shared_ptr<void> on_recent_change(std::function<void()> listener);

// --- Autosave files ------------------------------------------------------------

// local_dir()/autosave (created with its parents).
std::filesystem::path autosave_dir();

// Wall-clock time of the process start.
extern const std::chrono::system_clock::time_point PROCESS_START;

// A new random identifier: a version-4 UUID as 32 lower-case hex digits.
std::string new_autosave_id();

// Writes `snapshot` with "autosave_source" (the project path or "") as this
// instance's autosave file, making the identifier when there is none (it
// is stored before the write).  Returns the path written.
std::filesystem::path write_autosave(persistence::ProjectState& state, core::Value snapshot);

// write_autosave in two halves, for a write on a worker: the first (on the
// interface thread) makes the identifier and notes the file, the second
// (any thread) writes `snapshot` there, atomically, unless this instance's
// autosave was discarded in between; true when it wrote.
struct AutosaveTarget {
    std::string id;
    std::filesystem::path path;
    std::string source;         // "autosave_source"
    std::uint64_t discards = 0;  // discards seen when prepared
};
AutosaveTarget prepare_autosave(persistence::ProjectState& state);
bool write_prepared_autosave(const AutosaveTarget& target, core::Value snapshot);

// Autosave files that earlier sessions left: "*.qvn" regular files of the
// autosave folder, newest first, without this instance's own file, without
// files that a running instance owns (its lock beside the file is held),
// without files that cannot be read as JSON.  A file whose lock is free was
// left by an instance that has ended and is listed whatever its time; only
// a file without a lock to test is passed over when it was modified at or
// after `process_start`.  A file whose project was saved after it is
// deleted.
std::vector<std::filesystem::path> pending_recoveries(
    const std::optional<std::string>& own_id,
    std::chrono::system_clock::time_point process_start = PROCESS_START);

// Whether a running instance (this one or another) holds the lock that the
// writer of this autosave file keeps beside it while it runs.
bool autosave_owned_by_running_instance(const std::filesystem::path& autosave);

// Deletes this instance's autosave file (nothing without an identifier).
void discard_autosave(const persistence::ProjectState& state);

// Deletes one listed autosave file: only a regular file directly inside the
// autosave folder, never through a link.  A missing file is no error.
void remove_autosave_file(const std::filesystem::path& file);

// --- Display name and title ------------------------------------------------------

inline constexpr const char* BASE_TITLE = "Quorvane";

// The title, else the project file's stem, else "Untitled".
std::string display_name(const persistence::ProjectState& state);

// "• " when dirty, then "Quorvane — " and the display name.
std::string window_title(const persistence::ProjectState& state, bool dirty);

// The file name Save As proposes: the display name ("project" for
// "Untitled") with path separators and control characters replaced by "_",
// then ".qvn".
std::string proposed_file_name(const persistence::ProjectState& state);

}  // namespace app::project_io

// --- The main window's project (project_io_tk.cpp) ------------------------------

namespace app {
class QuorvaneApp;
}

namespace app::project_io {

// The names under "load_sets", in their fixed order.
inline constexpr std::array<const char*, 8> LOADSET_ATTRS = {
    "_generated_load_combinations", "_active_load_combination_id", "_show_load_combinations_only",
    "_live_load_patterns",          "_active_live_pattern",        "_active_live_pattern_id",
    "_generated_live_patterns_in_analysis", "_lateral_load_cases"};

// The project document of the window's model as it stands (a new value).
core::Value snapshot(const QuorvaneApp& app);

// Puts a checked document in place of the window's model: drawing, stores,
// load report, unknown entries, load sets, display units (the window's unit
// code and button follow, the preference is not written), title, creation
// stamp, last analysis choice; clears the computed results and the undo
// history.  Not transactional: on a failure the caller applies its backup.
void apply(QuorvaneApp& app, const core::Value& data);

// The empty model of New; the material library stays.
void reset(QuorvaneApp& app);

// Makes `system` ("SI" or "US") the display system of the window: the unit
// module, the window's code and the units button; the preference is not
// written.  A name that is no display system leaves the active one.
void set_display_units(QuorvaneApp& app, const std::string& system);

// The note about records left out by the last apply, or "".
std::string skipped_summary(const QuorvaneApp& app);

std::string fingerprint(const QuorvaneApp& app);
bool is_dirty(const QuorvaneApp& app);
void mark_clean(QuorvaneApp& app);

// Everything the snapshot reads from the window, copied on its thread:
// plain records, no shared state, so that the document and its fingerprint
// can be made on a worker (the copy costs a small part of the document).
struct ProjectCopy {
    std::shared_ptr<const draw::DrawingStore> drawing;  // null: no store
    logic::SessionCopy session;
    core::Value load_sets;
    std::string title, units, created;
    core::Value last_analysis, extra;
};
ProjectCopy copy_project(const QuorvaneApp& app);
// The project document of a copy: snapshot(app) is snapshot_of(copy_project(app)).
core::Value snapshot_of(const ProjectCopy& copy);
// fingerprint(app) is fingerprint_of(copy_project(app)); any thread.
std::string fingerprint_of(const ProjectCopy& copy);

// Writes this instance's autosave file when there are unsaved changes;
// the path written, or nullopt.
std::optional<std::filesystem::path> autosave(QuorvaneApp& app);

// autosave in two halves: the interface thread copies the project and
// prepares the file (cheap); any thread then builds the document, compares
// it with the saved state and writes it when it differs.  run_autosave
// returns the path written, or nullopt (clean, or discarded meanwhile).
struct AutosaveJob {
    ProjectCopy copy;
    std::optional<std::string> clean_fp;
    AutosaveTarget target;
};
AutosaveJob prepare_autosave(QuorvaneApp& app);
std::optional<std::filesystem::path> run_autosave(const AutosaveJob& job);
void discard_autosave(QuorvaneApp& app);

// The drawing store's "canvas" block and back (the drawing library's own
// conversion; an empty block while the window has no store).
core::Value saved_drawing(const QuorvaneApp& app);
void load_drawing(QuorvaneApp& app, const core::Value& canvas);

}  // namespace app::project_io
