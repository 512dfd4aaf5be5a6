#include "persistence/migrations.hpp"

#include <cmath>
#include <map>
#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "persistence/conv.hpp"
#include "persistence/project_format.hpp"

namespace persistence {

using core::Value;

namespace {

const char* const kVersionNotRecognized = "The project version is not recognized.";
const char* const kNotAProject = "The file does not contain a Quorvane project.";

// The rows of a canvas entry: none when absent or empty.
std::vector<Value> rows_of(const Value& canvas, const char* key) {
    const Value* v = canvas.find(key);
    if (v == nullptr || !conv::truthy(*v)) return {};
    if (v->is_bool() || v->is_number())
        throw core::TypeError(std::string("'") + v->type_name() + "' object is not iterable");
    return conv::elements(*v);
}

Value copy_row(const Value& row) {
    if (row.is_list()) return row;
    Value::List out;
    for (std::size_t k = 0, n = conv::length(row); k < n; ++k) out.push_back(conv::item(row, k));
    return out;
}

}  // namespace

std::int64_t version_number(const Value& version) {
    double number = 0.0;
    if (version.is_bool()) throw ProjectError(kVersionNotRecognized);
    if (version.is_text()) {
        const std::string& text = version.as_text();
        // Digits with single underscores are not a version.
        if (text.find('_') != std::string::npos) throw ProjectError(kVersionNotRecognized);
        auto parsed = core::num::parse_real(text);
        if (!parsed) throw ProjectError(kVersionNotRecognized);
        number = *parsed;
    } else if (version.is_int()) {
        if (version.as_int() < 0) throw ProjectError(kVersionNotRecognized);
        return version.as_int();
    } else if (version.is_real()) {
        number = version.as_real();
    } else {
        throw ProjectError(kVersionNotRecognized);
    }
    if (!std::isfinite(number) || number < 0.0) throw ProjectError(kVersionNotRecognized);
    const double t = std::trunc(number);
    if (t >= 9223372036854775808.0) return INT64_MAX;  // far beyond any schema: "newer"
    return static_cast<std::int64_t>(t);
}

Value migrate(const Value& data) {
    std::int64_t version = 0;
    bool has_version = false;
    if (const Value* v = data.find("schema_version"); v != nullptr && !v->is_null()) {
        version = version_number(*v);
        has_version = true;
    }
    if (!has_version || version < 1) {
        if (!data.contains("canvas")) throw ProjectError(kNotAProject);
        Value converted = from_v0(data);
        for (const auto& [key, value] : data.as_map()) {
            if (key == "canvas" || key == "session" || key == "schema_version" || key == "format") continue;
            if (!converted.contains(key)) converted[key] = value;
        }
        return converted;
    }
    if (version > SCHEMA_VERSION) throw ProjectError("This project was created by a newer version of Quorvane.");
    if (const Value* f = data.find("format");
        f != nullptr && !f->is_null() && !(f->is_text() && f->as_text() == FORMAT))
        throw ProjectError(kNotAProject);
    return data;
}

Value from_v0(const Value& data) {
    const Value empty = Value::Map{};
    const Value& canvas_in = data.get("canvas");
    const Value* canvas_ptr = &empty;
    if (conv::truthy(canvas_in)) {
        if (!canvas_in.is_map())
            throw NotAMappingError(std::string("'") + canvas_in.type_name() + "' object is not a mapping");
        canvas_ptr = &canvas_in;
    }
    const Value& canvas = *canvas_ptr;

    // Joints: the form is decided by the first row.  A row of another
    // length than its form's (an empty one too) is refused as the reader
    // refuses such a row of a current project.
    const std::vector<Value> node_rows = rows_of(canvas, "nodes");
    const bool id_form = !node_rows.empty() && conv::length(node_rows.front()) == 3;
    Value::List nodes;
    for (std::size_t k = 0; k < node_rows.size(); ++k) {
        const Value& row = node_rows[k];
        if (conv::length(row) != (id_form ? 3u : 2u)) throw ProjectError("A node record is damaged.");
        if (id_form) {
            nodes.push_back(copy_row(row));
        } else {
            nodes.push_back(Value::List{static_cast<std::int64_t>(k + 1), conv::to_float(conv::item(row, 0)),
                                        conv::to_float(conv::item(row, 1))});
        }
    }
    std::map<std::int64_t, std::pair<double, double>> coords;
    for (const Value& row : nodes) {
        const std::int64_t id = conv::to_int(conv::item(row, 0));
        coords[id] = {conv::to_float(conv::item(row, 1)), conv::to_float(conv::item(row, 2))};
    }

    Value::List members;
    const std::vector<Value> member_rows = rows_of(canvas, "members");
    for (std::size_t k = 0; k < member_rows.size(); ++k) {
        const Value& row = member_rows[k];
        if (conv::length(row) == 5) {
            members.push_back(copy_row(row));
            continue;
        }
        const std::int64_t i = conv::to_int(conv::item(row, 0));
        const std::int64_t j = conv::to_int(conv::item(row, 1));
        auto end = [&](std::int64_t position) {
            if (position == INT64_MAX) throw core::KeyError("joint position out of range");
            auto it = coords.find(position + 1);
            if (it == coords.end()) throw core::KeyError(std::to_string(position + 1));
            return it->second;
        };
        const auto a = end(i);
        const auto b = end(j);
        members.push_back(
            Value::List{static_cast<std::int64_t>(k + 1), a.first, a.second, b.first, b.second});
    }

    const std::int64_t offset = id_form ? 0 : 1;
    Value::List supports;
    for (const Value& row : rows_of(canvas, "supports")) {
        std::int64_t joint = conv::to_int(conv::item(row, 0));
        if (offset == 1 && joint == INT64_MAX) throw core::OverflowError("joint index out of range");
        joint += offset;
        std::string type = conv::to_text(conv::item(row, 1));
        const double angle = conv::length(row) > 2 ? conv::to_float(conv::item(row, 2)) : 90.0;
        supports.push_back(Value::List{joint, std::move(type), angle});
    }

    std::int64_t next_node = 1;
    if (!coords.empty()) {
        const std::int64_t top = coords.rbegin()->first;
        if (top == INT64_MAX) throw core::OverflowError("joint identifier out of range");
        next_node = top + 1;
    }
    std::int64_t next_member = 1;
    for (const Value& row : members) {
        const std::int64_t id = conv::to_int(conv::item(row, 0));
        if (id == INT64_MAX) throw core::OverflowError("member identifier out of range");
        next_member = std::max(next_member, id + 1);
    }

    Value::Map out_canvas;
    out_canvas["nodes"] = std::move(nodes);
    out_canvas["members"] = std::move(members);
    out_canvas["supports"] = std::move(supports);
    out_canvas["member_releases"] = Value::Map{};
    out_canvas["member_roles"] = Value::Map{};
    out_canvas["truss_analysis"] = Value();
    out_canvas["next_node_id"] = next_node;
    out_canvas["next_member_id"] = next_member;
    out_canvas["structure_type"] = "auto";

    Value::Map doc;
    doc["format"] = std::string(FORMAT);
    doc["schema_version"] = SCHEMA_VERSION;
    doc["app_version"] = "0";
    doc["created_utc"] = Value();
    doc["modified_utc"] = Value();
    doc["title"] = "";
    doc["units"] = Value::Map{{"display", "SI"}};
    doc["canvas"] = std::move(out_canvas);
    const Value* session = data.find("session");
    doc["session"] = session != nullptr && conv::truthy(*session) ? *session : Value(Value::Map{});
    doc["load_sets"] = Value::Map{};
    doc["last_analysis"] = Value::Map{};
    return doc;
}

}  // namespace persistence
