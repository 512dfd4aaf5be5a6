#include "persistence/project_format.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <system_error>

#include "app_version.hpp"
#include "core/json.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "logic/load_combinations.hpp"
#include "logic/session.hpp"
#include "materials.hpp"
#include "model/structure.hpp"
#include "persistence/conv.hpp"
#include "persistence/limits.hpp"
#include "persistence/migrations.hpp"
#include "platform/os/os.hpp"

namespace persistence {

namespace fs = std::filesystem;
using core::Value;

namespace {

const Value* find_member(const Value& map, const std::string& key) {
    return map.is_map() ? map.find(key) : nullptr;
}

// A row list as a list of new lists.
Value rows(const Value* source) {
    Value::List out;
    if (source == nullptr || !conv::truthy(*source)) return out;
    for (const Value& row : conv::elements(*source)) {
        Value::List copy;
        if (row.is_list()) {
            copy = row.as_list();
        } else {
            for (std::size_t k = 0, n = conv::length(row); k < n; ++k) copy.push_back(conv::item(row, k));
        }
        out.emplace_back(std::move(copy));
    }
    return out;
}

Value rekeyed(const Value* source) {
    Value::Map out;
    if (source == nullptr || !source->is_map()) return out;
    for (const auto& [key, value] : source->as_map()) out[key] = value;
    return out;
}

Value or_empty_map(const Value& v) { return conv::truthy(v) ? v : Value(Value::Map{}); }

std::string shown(const Value& value);
std::string quoted(const Value& value);

const std::string kDamagedFile = "The file is damaged or is not a Quorvane project.";
const std::string kDamagedCable = "The cable record is damaged: its joints (\"nodes\") are not a list.";

// The model holds joint, member and load ids as `int`: a file with a larger
// one opens and can never be analysed, so it is refused here.
constexpr std::int64_t kMaxId = logic::MAX_MODEL_ID;

std::string id_range_text() { return "ids run from 1 to " + core::num::integer(kMaxId) + "."; }

void check_id(std::int64_t id, std::string_view what) {
    if (id < 1 || id > kMaxId)
        throw ProjectError("A " + std::string(what) + " record has an id out of range (" + core::num::integer(id) +
                           "); " + id_range_text());
}

std::string repeated_id_text(std::string_view what, std::int64_t id) {
    return "Two " + std::string(what) + " records have the same id (" + core::num::integer(id) +
           "); each " + std::string(what) + " needs an id of its own.";
}

// A next-id counter of the drawing: one past the largest id at most.  Values
// that are no whole number are left to the drawing store, which refuses them.
void check_counter(const Value* counter, std::string_view what) {
    if (counter == nullptr) return;
    std::optional<double> value;
    if (counter->is_int()) value = static_cast<double>(counter->as_int());
    else if (counter->is_real()) value = counter->as_real();
    else if (counter->is_text()) {
        if (auto parsed = core::num::parse_integer(counter->as_text())) value = static_cast<double>(*parsed);
    }
    if (!value || !std::isfinite(*value) || std::trunc(*value) != *value) return;
    if (*value > static_cast<double>(kMaxId) + 1.0)
        throw ProjectError("The drawing's next " + std::string(what) + " id is out of range (" +
                           (counter->is_text() ? counter->as_text() : counter->str()) + "); it runs up to " +
                           core::num::integer(kMaxId + 1) + ".");
}

// A load's type and scope as the model reads them (letter case aside): a
// name it does not know would be taken for a point force on a joint, or
// left out on a member.  `called` ends in its verb: "The load record 4 has".
void check_load_kind(const logic::Load& load, const std::string& called) {
    static constexpr std::string_view TYPES[] = {"point", "moment", "udl", "trapezoid", "triangle", "parabola"};
    const auto quoted = [](const std::optional<std::string>& text) {
        return text ? "\"" + (text->size() <= 40 ? *text : text->substr(0, 39) + "\xE2\x80\xA6") + "\""
                    : std::string("none");
    };
    const std::string type = core::text::lower(load.type.value_or(""));
    if (std::find(std::begin(TYPES), std::end(TYPES), type) == std::end(TYPES))
        throw ProjectError(called + " an unknown type (" + quoted(load.type) +
                           "); a load's type is point, moment, udl, trapezoid, triangle or parabola.");
    const std::string scope = core::text::lower(load.scope.value_or(""));
    if (scope != "node" && scope != "member")
        throw ProjectError(called + " an unknown scope (" + quoted(load.scope) +
                           "); a load is placed on a node or a member.");
}

// A "loads" element as the session will restore it (logic::restore_load:
// wrapped or plain, numbers from reals, integers or text): a number that
// would be restored as NaN or infinity, or an id the model cannot hold,
// refuses the file.  An element the restore skips is reported after
// opening and is not saved again.
void check_load(const Value& element) {
    if (element.is_map()) {
        for (const auto& [key, value] : element.as_map()) {
            if (value.is_real() && !std::isfinite(value.as_real()))
                throw ProjectError("A load record contains an invalid number (" + key + " is not finite).");
        }
    }
    const logic::LoadPtr load = logic::restore_load(element);
    if (!load) return;
    if (const auto field = logic::non_finite_field(*load))
        throw ProjectError("A load record contains an invalid number (" + std::string(*field) + " is not finite).");
    check_id(load->id, "load");
    const std::string called = "The load record " + core::num::integer(load->id);
    check_load_kind(*load, called + " has");
    limits::check_load(*load, called);
}

// A support row's kind: a name the drawing knows, read as the model, the
// canvas and the sidebar read it.  A row without one is left to the
// drawing's restore.
void check_support_kind(const Value& row) {
    if (conv::length(row) < 2) return;
    const Value kind = conv::item(row, 1);
    if (kind.is_text() && model::structure::support_kind_named(kind.as_text())) return;
    throw ProjectError("The support record at node " + core::num::integer(conv::to_int(conv::item(row, 0))) +
                       " has an unknown kind (" + quoted(kind) + "); a support's kind is " +
                       std::string(model::structure::SUPPORT_NAMES_TEXT) + ".");
}

// The sections and materials of the session as its restore reads them:
// what it reads must be a size a structure can have.  A record the restore
// skips is reported after opening.
void check_properties(const Value& session) {
    if (const Value* sections = session.find("sections"); sections != nullptr && sections->is_list()) {
        for (const Value& record : sections->as_list()) {
            if (!record.is_map()) continue;
            logic::SectionPtr section;
            try {
                section = logic::section_from_record(record);
            } catch (const core::Error&) {
                continue;
            }
            limits::check_section(*section);
        }
    }
    if (const Value* library = session.find("materials"); library != nullptr && library->is_list()) {
        for (const Value& record : library->as_list()) {
            if (const auto material = materials::material_from_record(record)) limits::check_material(*material);
        }
    }
}

// What a combination is called in the reader's messages: its name, else
// its place in the list ("The load combination 2").
std::string combination_called(const Value& combination, std::size_t place) {
    const Value* name = combination.is_map() ? combination.find("name") : nullptr;
    if (name != nullptr && name->is_text() && !name->as_text().empty())
        return "The load combination \"" + name->as_text() + "\"";
    return "The load combination " + core::num::integer(static_cast<long long>(place));
}

// A value as a message shows it: its repr, cut short after 40 bytes (on a
// character boundary) with an ellipsis.
std::string shown(const Value& value) {
    std::string text = value.repr();
    if (text.size() <= 40) return text;
    std::size_t cut = 39;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "\xE2\x80\xA6";
}

// A value as a message names it: a short text in double quotes, anything
// else as shown.
std::string quoted(const Value& value) {
    return value.is_text() && value.as_text().size() <= 40 ? "\"" + value.as_text() + "\"" : shown(value);
}

// A member's role: a word the drawing's readers know, in any letter case.
// Every member with a role is a truss bar; a role for a member the drawing
// lacks is dropped on opening.
void check_member_roles(const Value& canvas) {
    const Value* roles = canvas.find("member_roles");
    if (roles == nullptr || !roles->is_map()) return;
    static constexpr std::string_view ROLES[] = {"truss", "top", "bottom", "web", "chord", "top_chord", "bottom_chord"};
    for (const auto& [member, role] : roles->as_map()) {
        const std::string word = role.is_text() ? core::text::lower(role.as_text()) : std::string();
        if (role.is_text() && std::find(std::begin(ROLES), std::end(ROLES), word) != std::end(ROLES)) continue;
        throw ProjectError("The member role record of member " + (member.size() <= 40 ? member : member.substr(0, 39)) +
                           " has an unknown role (" + quoted(role) +
                           "); a member's role is truss, top, bottom, web, chord, top_chord or bottom_chord.");
    }
}

// A live-load pattern: a list of the ids of the placed Live loads it
// loads.  An id no load has any more (the load was deleted after the
// patterns were made) loads nothing, as when the pattern was saved.
void check_pattern(const Value& pattern, const std::string& called) {
    if (!pattern.is_list()) throw ProjectError(called + " is not a list of load ids (" + quoted(pattern) + ").");
    for (const Value& id : pattern.as_list()) {
        const bool whole = id.is_int() || (id.is_real() && std::isfinite(id.as_real()) &&
                                           id.as_real() == std::trunc(id.as_real()));
        const double value = id.is_number() ? id.as_number() : 0.0;
        if (!whole || value < 1.0 || value > static_cast<double>(kMaxId))
            throw ProjectError(called + " names a load by no id (" + quoted(id) + "); " + id_range_text());
    }
}

// The live-load patterns and the seismic and wind load cases of the load
// sets, as the load windows read them.
void check_patterns_and_lateral_cases(const Value& data) {
    const Value* sets = data.find("load_sets");
    if (sets == nullptr || !sets->is_map()) return;
    if (const Value* patterns = sets->find("_live_load_patterns"); patterns != nullptr && !patterns->is_null()) {
        if (!patterns->is_list())
            throw ProjectError("The live-load patterns are not a list of patterns (" + quoted(*patterns) + ").");
        std::size_t place = 0;
        for (const Value& pattern : patterns->as_list())
            check_pattern(pattern, "The live-load pattern " + core::num::integer(static_cast<long long>(++place)));
    }
    if (const Value* active = sets->find("_active_live_pattern"); active != nullptr && !active->is_null())
        check_pattern(*active, "The active live-load pattern");
    const Value* cases = sets->find("_lateral_load_cases");
    if (cases == nullptr || cases->is_null()) return;
    if (!cases->is_map())
        throw ProjectError("The lateral load cases are not a record of seismic and wind cases (" + quoted(*cases) + ").");
    for (const auto& [name, record] : cases->as_map()) {
        if (name != "seismic" && name != "wind")
            throw ProjectError("The lateral load case \"" + (name.size() <= 40 ? name : name.substr(0, 39)) +
                               "\" has an unknown kind; a lateral load case is seismic or wind.");
        limits::check_lateral_case(name, record);
    }
}

// Why a factored load that CombinationLoad::from_record refuses is refused:
// the field it cannot read, found by reading each field on its own beside a
// type and a scope that read.
std::string unreadable_field(const Value& record) {
    for (const char* key : {"type", "scope"}) {
        const Value* value = record.find(key);
        if (value == nullptr || value->is_null()) return std::string("it has no \"") + key + "\"";
        if (!value->is_text()) return std::string("its \"") + key + "\" cannot hold " + shown(*value);
    }
    for (const auto& [key, value] : record.as_map()) {
        if (key == "id") continue;
        Value alone = Value::Map{{"type", "point"}, {"scope", "node"}};
        alone[key] = value;
        try {
            (void)logic::load_combinations::CombinationLoad::from_record(alone);
        } catch (const core::Error&) {
            return "its \"" + key + "\" cannot hold " + shown(value);
        }
    }
    return "it cannot be read";
}

// One factored load of a generated combination, read as the analysis will
// read it: every field as for a stored load, and the joint or member it is
// placed on an id the model can hold.  Each refusal names the combination
// and the field.
void check_combination_load(const Value& record, const std::string& called) {
    if (!record.is_map()) throw ProjectError(called + " has a damaged load: it is not a record (" + shown(record) + ").");
    const std::string refused_id = logic::load_combinations::copy_id_refusal(record);
    if (!refused_id.empty()) throw ProjectError(called + " has a load with an id out of range " + refused_id);
    const auto invalid_number = [&](std::string_view field) {
        return ProjectError(called + " has a load with an invalid number (" + std::string(field) + " is not finite).");
    };
    for (const auto& [key, value] : record.as_map()) {
        if (value.is_real() && !std::isfinite(value.as_real())) throw invalid_number(key);
    }
    logic::Load load;
    try {
        load = logic::load_combinations::CombinationLoad::from_record(record).load;
    } catch (const core::Error&) {
        throw ProjectError(called + " has a damaged load: " + unreadable_field(record) + ".");
    }
    if (!load.type || !load.scope) throw ProjectError(called + " has a damaged load: " + unreadable_field(record) + ".");
    check_load_kind(load, called + " has a load of");
    if (const auto field = logic::non_finite_field(load)) throw invalid_number(*field);
    limits::check_load(load, called + " has a load that");
    for (const auto& [place, what] : {std::pair{load.member_id, "member"}, std::pair{load.node_id, "joint"}}) {
        if (place && (*place < 1 || *place > kMaxId))
            throw ProjectError(called + " has a load placed on a " + std::string(what) + " id out of range (" +
                               core::num::integer(*place) + "); " + id_range_text());
    }
}

// The factored loads of the generated load combinations reach the model
// as they are (copies carry the negative of their source load's id), so a
// load that the readers of combinations refuse refuses the file.
void check_combination_loads(const Value& data) {
    const Value* sets = data.find("load_sets");
    if (sets == nullptr || !sets->is_map()) return;
    const Value* combinations = sets->find("_generated_load_combinations");
    if (combinations == nullptr || !combinations->is_list()) return;
    std::size_t place = 0;
    for (const Value& combination : combinations->as_list()) {
        ++place;
        const Value* loads = combination.is_map() ? combination.find("loads") : nullptr;
        if (loads == nullptr || !loads->is_list()) continue;
        const std::string called = combination_called(combination, place);
        for (const Value& load : loads->as_list()) check_combination_load(load, called);
    }
}

}  // namespace

bool is_known_key(std::string_view key) {
    for (auto k : KNOWN_KEYS)
        if (k == key) return true;
    return false;
}

std::string current_app_version() { return std::string(app_version::VERSION); }

std::string utc_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buffer, n);
}

Value extra_keys(const Value& data) {
    Value::Map out;
    if (!data.is_map()) return out;
    for (const auto& [key, value] : data.as_map())
        if (!is_known_key(key)) out[key] = value;
    return out;
}

Value capture(const CaptureInput& in) {
    const Value empty = Value::Map{};
    const Value& store = conv::truthy(in.canvas) && in.canvas.is_map() ? in.canvas : empty;
    Value::Map doc;
    const Value extras = extra_keys(in.extra);
    for (const auto& [key, value] : extras.as_map()) doc[key] = value;
    doc["format"] = std::string(FORMAT);
    doc["schema_version"] = SCHEMA_VERSION;
    doc["app_version"] = in.app_version.empty() ? current_app_version() : in.app_version;
    doc["created_utc"] = in.created.empty() ? utc_now() : in.created;
    doc["modified_utc"] = utc_now();
    doc["title"] = in.title;
    doc["units"] = Value::Map{{"display", in.units}};

    Value::Map canvas;
    canvas["nodes"] = rows(find_member(store, "nodes"));
    canvas["members"] = rows(find_member(store, "members"));
    canvas["supports"] = rows(find_member(store, "supports"));
    canvas["member_releases"] = rekeyed(find_member(store, "member_releases"));
    canvas["member_roles"] = rekeyed(find_member(store, "member_roles"));
    const Value* truss = find_member(store, "truss_analysis");
    canvas["truss_analysis"] = truss ? *truss : Value();
    const Value* cable = find_member(store, "cable");
    canvas["cable"] = cable ? *cable : Value();
    const Value* next_node = find_member(store, "next_node_id");
    canvas["next_node_id"] = next_node ? *next_node : Value();
    const Value* next_member = find_member(store, "next_member_id");
    canvas["next_member_id"] = next_member ? *next_member : Value();
    const Value* type = find_member(store, "structure_type");
    canvas["structure_type"] = type && !type->is_null() ? *type : Value("auto");
    doc["canvas"] = std::move(canvas);

    doc["session"] = or_empty_map(in.session);
    doc["load_sets"] = or_empty_map(in.load_sets);
    doc["last_analysis"] = or_empty_map(in.last_analysis);
    return doc;
}

std::string to_file_text(const Value& data) { return core::json::dump(data, core::json::file_form()); }

void write(const fs::path& path, const Value& data, bool keep_backup) {
    const std::string text = to_file_text(data);
    const Value* format = data.is_map() ? data.find("format") : nullptr;
    if (format != nullptr && format->is_text() && format->as_text() == FORMAT) {
        // A project is written only as a file that opens again: whatever
        // the reader would refuse stops the save, and the file on disk
        // stays as it was.
        try {
            (void)read_bytes(text);
        } catch (const ProjectError&) {
            throw;
        } catch (const core::Error&) {
            throw ProjectError("The project data are damaged.");
        }
    }
    platform::os::AtomicWriteOptions options;
    options.sync = true;
    if (keep_backup) {
        // A convenience: when it cannot be made the save goes on without it,
        // and a save that fails leaves the folder as it was.
        fs::path backup = path;
        backup += ".bak";
        options.backup = backup;
    }
    platform::os::write_file_atomic(path, text, options);
}

namespace detail {

double finite(const Value& value, std::string_view what) {
    double d = 0.0;
    try {
        d = conv::to_float(value);
    } catch (const core::OverflowError&) {
        throw;
    } catch (const core::Error&) {
        throw ProjectError("A " + std::string(what) + " record is damaged.");
    }
    if (!std::isfinite(d))
        throw ProjectError("A " + std::string(what) + " record contains an invalid number (NaN or infinity).");
    return d;
}

}  // namespace detail

Value validate(const Value& input) {
    if (!input.is_map()) throw ProjectError("The file does not contain a Quorvane project.");
    Value data = migrate(input);
    const Value* canvas = data.find("canvas");
    if (canvas == nullptr || !canvas->is_map()) throw ProjectError("The project has no drawing data.");

    auto row_list = [&](const char* key) -> std::vector<Value> {
        const Value* rows_value = canvas->find(key);
        if (rows_value == nullptr) return {};
        return conv::elements(*rows_value);
    };

    // Joints and members are known by their ids alone once the drawing is
    // open: two rows under one id would make the model join the wrong ends.
    std::set<std::int64_t> node_ids;
    for (const Value& row : row_list("nodes")) {
        if (conv::length(row) != 3) throw ProjectError("A node record is damaged.");
        const std::int64_t id = conv::to_int(conv::item(row, 0));
        detail::finite(conv::item(row, 1), "node");
        detail::finite(conv::item(row, 2), "node");
        check_id(id, "node");
        limits::check_node(row);
        if (!node_ids.insert(id).second) throw ProjectError(repeated_id_text("node", id));
    }
    std::set<std::int64_t> member_ids;
    for (const Value& row : row_list("members")) {
        if (conv::length(row) != 5) throw ProjectError("A member record is damaged.");
        if (row.is_map()) throw core::TypeError("unhashable type: 'slice'");
        for (std::size_t k = 1; k < 5; ++k) detail::finite(conv::item(row, k), "member");
        const std::int64_t id = conv::to_int(conv::item(row, 0));
        check_id(id, "member");
        limits::check_member(row);
        if (!member_ids.insert(id).second) throw ProjectError(repeated_id_text("member", id));
    }
    check_member_roles(*canvas);
    check_counter(canvas->find("next_node_id"), "node");
    check_counter(canvas->find("next_member_id"), "member");
    for (const Value& row : row_list("supports")) {
        const std::int64_t id = conv::to_int(conv::item(row, 0));
        if (!node_ids.contains(id)) throw ProjectError("A support refers to a joint that does not exist.");
        if (conv::length(row) > 2) {
            detail::finite(conv::item(row, 2), "support");
            limits::check_support_angle(row);
        }
        check_support_kind(row);
    }
    // The joints of a drawn cable are a list: the drawing counts them and
    // the model reads them in order.
    if (const Value* cable = canvas->find("cable"); cable != nullptr && cable->is_map()) {
        const Value* joints = cable->find("nodes");
        if (joints != nullptr && !joints->is_null() && !joints->is_list())
            throw ProjectError(kDamagedCable);
        limits::check_cable(*cable);
    }
    const Value empty = Value::Map{};
    const Value* session_ptr = data.find("session");
    const Value& session = session_ptr ? *session_ptr : empty;
    if (session.is_map()) {
        const Value* loads = session.find("loads");
        if (loads != nullptr && conv::truthy(*loads)) {
            if (loads->is_bool() || loads->is_number())
                throw core::TypeError(std::string("'") + loads->type_name() + "' object is not iterable");
            for (const Value& record : conv::elements(*loads)) check_load(record);
        }
        check_properties(session);
    }
    if (session_ptr != nullptr && !session_ptr->is_map())
        throw ProjectError("The load and property data are damaged.");
    check_combination_loads(data);
    check_patterns_and_lateral_cases(data);
    return data;
}

Value read_bytes(std::string_view bytes) {
    const std::string_view body = core::json::drop_bom(bytes);
    if (!core::json::is_utf8(body)) throw ProjectError("The file is not a Quorvane project (it is not UTF-8 text).");
    Value parsed;
    try {
        parsed = core::json::parse(body);
    } catch (const core::Error&) {
        throw ProjectError(kDamagedFile);
    } catch (const std::exception&) {
        throw ProjectError(kDamagedFile);
    }
    try {
        return validate(parsed);
    } catch (const ProjectError&) {
        throw;
    } catch (const core::TypeError&) {
        throw ProjectError("The project data are damaged.");
    } catch (const core::ValueError&) {
        throw ProjectError("The project data are damaged.");
    } catch (const core::KeyError&) {
        throw ProjectError("The project data are damaged.");
    }
}

Value read(const fs::path& path) {
    std::string bytes;
    try {
        bytes = platform::os::read_file(path);
    } catch (const fs::filesystem_error& e) {
        std::string reason = e.code() ? e.code().message() : std::string(e.what());
        throw ProjectError("The file could not be read (" + reason + ").");
    }
    return read_bytes(bytes);
}

}  // namespace persistence
