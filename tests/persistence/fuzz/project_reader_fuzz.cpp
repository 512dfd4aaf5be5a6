// Fuzz target: a project file's bytes through the reader, the checks, the
// drawing store and the stores' session restore, and a write-and-read-back round trip.  Anything
// but the program's own error kinds, a crash, a round trip that changes
// the document, or a file that opens but whose save (drawing and session as
// the program holds them after opening, captured again) would not open or
// would not give back the same session, is a finding.
//
// Built as a libFuzzer target with clang (QUORVANE_FUZZ=ON), and always as
// a replay program that runs every file of the seed and regression folders
// given on its command line (the test suite runs it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "logic/section_store.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "persistence/project_format.hpp"
#include "platform/os/os.hpp"

#if __has_include("draw/store.hpp")
#include "draw/store.hpp"
#define QUORVANE_HAS_DRAWING_STORE 1
#endif

namespace {

std::string canonical(const core::Value& v) {
    core::json::WriteOptions o;
    o.sort_keys = true;
    return core::json::dump(v, o);
}

void check_one(std::string_view bytes) {
    core::Value doc;
    try {
        doc = persistence::read_bytes(bytes);
    } catch (const core::Error&) {
        return;  // refused with one of the program's own errors
    }
    // What was read is written back and reads as the same document.
    const std::string text = persistence::to_file_text(doc);
    const core::Value again = persistence::read_bytes(text);
    if (canonical(again) != canonical(doc)) {
        std::fprintf(stderr, "round trip changed the document\n");
        std::abort();
    }
    // The drawing store takes the canvas block or refuses it.  A support
    // row of joint and type alone stands at 90 degrees, as when opening.
    core::Value drawing = doc.get("canvas");
    bool applied = true;
#ifdef QUORVANE_HAS_DRAWING_STORE
    std::optional<draw::DrawingStore> store;
    try {
        core::Value block = drawing.is_map() ? drawing : core::Value(core::Value::Map{});
        if (core::Value* supports = block.find("supports"); supports && supports->is_list()) {
            for (core::Value& row : supports->as_list())
                if (row.is_list() && row.size() == 2) row.push_back(90.0);
        }
        store = draw::DrawingStore::from_saved(block);
        drawing = store->to_saved();
    } catch (const core::Error&) {
        applied = false;
    }
#endif
    // The stores take the session or refuse it with their own errors.
    try {
        core::Value session = doc.get_or("session", core::Value());
        if (!core::truthy(session)) session = core::Value::Map{};
        (void)logic::load_session(session);
    } catch (const core::Error&) {
        applied = false;
    }
    if (!applied) return;  // the program puts the earlier model back
    // What opened saves as a file that opens again.
    persistence::CaptureInput in;
    in.canvas = drawing;
    in.session = logic::serialize_session();
    in.load_sets = doc.get_or("load_sets", core::Value());
    in.extra = doc;
    const std::string saved = persistence::to_file_text(persistence::capture(in));
    core::Value reopened;
    try {
        reopened = persistence::read_bytes(saved);
        core::Value session = reopened.get_or("session", core::Value());
        if (!core::truthy(session)) session = core::Value::Map{};
        (void)logic::load_session(session);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "an opened project saves as a file that does not open: %s\n", e.what());
        std::abort();
    }
    // ... and reopens as it was saved (loads, properties and materials).
    if (canonical(logic::serialize_session()) != canonical(in.session)) {
        std::fprintf(stderr, "a saved project does not reopen as saved\n");
        std::abort();
    }
#ifdef QUORVANE_HAS_DRAWING_STORE
    // What is drawn and stored after opening (a joint, a member from it, a
    // load on it, a section) saves as a file that opens too, whatever ids
    // the file held.
    const draw::Id joint = store->add_node_direct(0.0, 0.0);
    (void)store->append_member_direct(0.0, 0.0, 1.0, 0.0);
    auto load = std::make_shared<logic::Load>(0, "point", "node");
    load->node_id = joint;
    load->P_kN = 1.0;
    logic::save_load(load);
    logic::save_section(std::make_shared<logic::Section>(0, "S", "rectangle", core::Value::Map{{"b_mm", 100.0}, {"h_mm", 200.0}}));
    in.canvas = store->to_saved();
    in.session = logic::serialize_session();
    try {
        (void)persistence::read_bytes(persistence::to_file_text(persistence::capture(in)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "work added after opening saves as a file that does not open: %s\n", e.what());
        std::abort();
    }
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_one(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

#ifndef QUORVANE_LIBFUZZER
int main(int argc, char** argv) {
    int files = 0;
    for (int k = 1; k < argc; ++k) {
        const std::filesystem::path arg(argv[k]);
        // The regression folder exists only once a crash has been kept.
        if (!std::filesystem::exists(arg)) continue;
        if (std::filesystem::is_directory(arg)) {
            for (const auto& e : std::filesystem::directory_iterator(arg)) {
                if (!e.is_regular_file()) continue;
                check_one(platform::os::read_file(e.path()));
                ++files;
            }
        } else {
            check_one(platform::os::read_file(arg));
            ++files;
        }
    }
    std::printf("%d files replayed\n", files);
    return 0;
}
#endif
