#include "ui_schema/ui_schema.hpp"

#include "core/errors.hpp"

namespace ui_schema {

namespace def = definitions;

std::vector<ShortcutPair> shortcuts() {
    std::vector<ShortcutPair> out;
    for (const def::Shortcut& s : def::SHORTCUTS) out.emplace_back(std::string(s.keys), std::string(s.description));
    return out;
}

const def::Workspace& workspace(std::string_view internal_name) {
    for (const def::Workspace& w : def::WORKSPACES) {
        if (w.internal && *w.internal == internal_name) return w;
    }
    throw core::KeyError("'" + std::string(internal_name) + "'");
}

core::OrderedMap<std::string, std::pair<std::string, std::string>> workspace_titles() {
    core::OrderedMap<std::string, std::pair<std::string, std::string>> out;
    for (const def::Workspace& w : def::WORKSPACES) {
        if (w.internal) out.insert_or_assign(std::string(*w.internal), std::make_pair(std::string(w.title), std::string(w.accent)));
    }
    return out;
}

core::OrderedMap<std::string, std::string> workspace_labels() {
    core::OrderedMap<std::string, std::string> out;
    for (const def::Workspace& w : def::WORKSPACES) {
        if (w.internal) out.insert_or_assign(std::string(*w.internal), std::string(w.label));
    }
    return out;
}

const def::Family& predefined(std::string_view family) {
    for (const def::Family& f : def::predefined()) {
        if (f.key == family) return f;
    }
    throw core::KeyError("'" + std::string(family) + "'");
}

std::vector<std::string> predefined_kinds(std::string_view family, std::optional<std::string_view> group) {
    const def::Family& f = predefined(family);
    std::span<const def::KindItem> items;
    if (group) {
        bool found = false;
        for (const def::KindGroup& g : f.groups) {
            if (g.key == *group) {
                items = g.items;
                found = true;
            }
        }
        if (!found) throw core::KeyError("'" + std::string(*group) + "'");
    } else {
        if (f.items.empty()) throw core::KeyError("'items'");
        items = f.items;
    }
    std::vector<std::string> out;
    for (const def::KindItem& i : items) out.emplace_back(i.label);
    return out;
}

namespace {
std::vector<FormRow> rows_of(std::span<const def::FormField> fields) {
    std::vector<FormRow> out;
    for (const def::FormField& f : fields) {
        out.push_back({std::string(f.key), std::string(f.label), std::string(f.default_text)});
    }
    return out;
}
}  // namespace

core::OrderedMap<std::string, std::vector<FormRow>> frame_fields() {
    core::OrderedMap<std::string, std::vector<FormRow>> out;
    for (const def::FrameKindFields& k : predefined("frame").frame_fields) {
        out.insert_or_assign(std::string(k.kind), rows_of(k.rows));
    }
    return out;
}

std::vector<FormRow> form_rows(std::string_view family, std::optional<std::string_view> kind) {
    const def::Family& f = predefined(family);
    if (!f.frame_fields.empty()) {
        if (kind) {
            for (const def::FrameKindFields& k : f.frame_fields) {
                if (k.kind == *kind) return rows_of(k.rows);
            }
        }
        return rows_of(f.frame_fields.front().rows);
    }
    return rows_of(f.fields);
}

core::OrderedMap<std::string, ShapeSpec> section_shapes() {
    core::OrderedMap<std::string, ShapeSpec> out;
    for (const def::SectionShape& s : def::section_shapes()) {
        ShapeSpec spec{std::string(s.type), {}};
        for (const def::ShapeParam& p : s.params) {
            spec.rows.push_back({std::string(p.key), std::string(p.label), p.default_value});
        }
        out.insert_or_assign(std::string(s.label), std::move(spec));
    }
    return out;
}

std::string results_summary(std::string_view structure_type, bool member_loads) {
    const def::ResultSummary* chosen = nullptr;
    for (const def::ResultSummary& r : def::RESULT_SUMMARIES) {
        if (r.structure_type == structure_type) chosen = &r;
    }
    if (chosen == nullptr) {
        for (const def::ResultSummary& r : def::RESULT_SUMMARIES) {
            if (r.structure_type == "beam") chosen = &r;
        }
    }
    std::string text(chosen->text);
    if (member_loads && !chosen->member_loads_suffix.empty()) text += chosen->member_loads_suffix;
    return text;
}

}  // namespace ui_schema
