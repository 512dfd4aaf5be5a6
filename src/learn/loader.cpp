#include "learn/loader.hpp"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "core/value.hpp"
#include "platform/os/os.hpp"

namespace learn {

namespace fs = std::filesystem;
using core::Value;

namespace {

// A problem at a place in the file; the place is finished by the caller.
struct Bad {
    std::string where;  // "chapter 'x', block 3.2" or "" for the file itself
    std::string what;
};

std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

class PartReader {
public:
    PartReader(const Value::Map& shared_root) : shared_(shared_root) {}

    std::string text(const Value& v, const std::string& what) const {
        if (!v.is_text()) throw Bad{"", what + " must be text, not " + v.type_name()};
        return expand(v.as_text());
    }

    double number(const Value& v, const std::string& what) const {
        if (!v.is_number()) throw Bad{"", what + " must be a number, not " + v.type_name()};
        const double d = v.as_number();
        if (!std::isfinite(d)) throw Bad{"", what + " must be a finite number"};
        return d;
    }

    const Value::List& list(const Value& v, const std::string& what) const {
        if (!v.is_list()) throw Bad{"", what + " must be a list, not " + v.type_name()};
        return v.as_list();
    }

    std::vector<std::string> texts(const Value& v, const std::string& what) const {
        std::vector<std::string> out;
        const auto& items = list(v, what);
        for (std::size_t i = 0; i < items.size(); ++i)
            out.push_back(text(items[i], what + " item " + std::to_string(i + 1)));
        return out;
    }

    // Replaces every "{{_NAME}}" with the shared text of that name.
    std::string expand(const std::string& s) const {
        std::string out;
        std::size_t at = 0;
        while (true) {
            const std::size_t open = s.find("{{_", at);
            if (open == std::string::npos) break;
            const std::size_t close = s.find("}}", open);
            if (close == std::string::npos) break;
            const std::string name = s.substr(open + 2, close - open - 2);
            const Value* v = shared(name);
            if (v == nullptr || !v->is_text()) throw Bad{"", "no shared text named " + in_quotes(name)};
            out.append(s, at, open - at);
            out += v->as_text();
            at = close + 2;
        }
        out.append(s, at, std::string::npos);
        return out;
    }

    const Value* shared(const std::string& name) const {
        auto it = shared_.find(name);
        return it == shared_.end() ? nullptr : &it->second;
    }

    std::shared_ptr<const FigureSpec> figure_ref(const Value& v) {
        if (v.is_text()) {
            const std::string& name = v.as_text();
            if (auto it = figures_.find(name); it != figures_.end()) return it->second;
            const Value* found = shared(name);
            if (found == nullptr || !found->is_map()) throw Bad{"", "no shared figure named " + in_quotes(name)};
            auto spec = figure(*found);
            figures_.emplace(name, spec);
            return spec;
        }
        return figure(v);
    }

    std::shared_ptr<const FigureSpec> figure(const Value& v) {
        if (!v.is_map())
            throw Bad{"", std::string("a figure must be an object or a shared name, not ") + v.type_name()};
        static const std::set<std::string> keys{"nodes",   "members", "supports", "loads", "udl",
                                                "moments", "truss",   "hinges",   "dims"};
        const Value::Map& m = v.as_map();
        for (const auto& [key, value] : m)
            if (!keys.contains(key)) throw Bad{"", "the figure has an unknown key " + in_quotes(key)};
        if (!m.contains("nodes")) throw Bad{"", "the figure has no \"nodes\""};
        auto spec = std::make_shared<FigureSpec>();
        const auto entries = [&](const char* key, std::size_t arity) {
            std::vector<const Value::List*> out;
            if (!m.contains(key)) return out;
            const auto& items = list(m.at(key), std::string("figure \"") + key + "\"");
            for (std::size_t i = 0; i < items.size(); ++i) {
                const std::string what = std::string("figure \"") + key + "\" entry " + std::to_string(i + 1);
                const auto& e = list(items[i], what);
                if (arity != 0 && e.size() != arity)
                    throw Bad{"",
                              what + " must have " + std::to_string(arity) + " items, not " + std::to_string(e.size())};
                out.push_back(&e);
            }
            return out;
        };
        for (const auto* e : entries("nodes", 3)) {
            const std::string name = text((*e)[0], "a node name");
            spec->nodes.insert_or_assign(name, Point{number((*e)[1], "node " + in_quotes(name) + " x"),
                                                     number((*e)[2], "node " + in_quotes(name) + " y")});
        }
        for (const auto* e : entries("members", 2))
            spec->members.push_back({text((*e)[0], "a member end"), text((*e)[1], "a member end")});
        if (m.contains("supports")) {
            const Value& s = m.at("supports");
            if (!s.is_map()) throw Bad{"", std::string("figure \"supports\" must be an object, not ") + s.type_name()};
            for (const auto& [node, kind] : s.as_map())
                spec->supports.insert_or_assign(node, text(kind, "the support at " + in_quotes(node)));
        }
        for (const auto* e : entries("loads", 4))
            spec->loads.push_back({text((*e)[0], "a load's node"), number((*e)[1], "a load's dx"),
                                   number((*e)[2], "a load's dy"), text((*e)[3], "a load's label")});
        for (const auto* e : entries("udl", 3))
            spec->udl.push_back(
                {text((*e)[0], "a udl's node"), text((*e)[1], "a udl's node"), text((*e)[2], "a udl's label")});
        for (const auto* e : entries("moments", 3))
            spec->moments.push_back({text((*e)[0], "a couple's node"), text((*e)[1], "a couple's sense"),
                                     text((*e)[2], "a couple's label")});
        if (m.contains("truss")) {
            const Value& t = m.at("truss");
            if (!t.is_bool())
                throw Bad{"", std::string("figure \"truss\" must be true or false, not ") + t.type_name()};
            spec->truss = t.as_bool();
        }
        for (const auto* e : entries("hinges", 0)) {
            std::vector<std::string> names;
            for (const Value& n : *e) names.push_back(text(n, "a hinge node"));
            spec->hinges.push_back(std::move(names));
        }
        for (const auto* e : entries("dims", 3))
            spec->dims.push_back({text((*e)[0], "a dimension's node"), text((*e)[1], "a dimension's node"),
                                  text((*e)[2], "a dimension's label")});
        return spec;
    }

    // One block; `where` names its place for messages.
    Block block(const Value& v, const std::string& where, int depth = 0) {
        try {
            if (v.is_text()) {
                const std::string& name = v.as_text();
                const Value* found = shared(name);
                if (found == nullptr || !found->is_list()) throw Bad{"", "no shared block named " + in_quotes(name)};
                if (depth > 0) throw Bad{"", "shared block " + in_quotes(name) + " names another shared block"};
                return block(*found, where, depth + 1);
            }
            if (!v.is_list()) throw Bad{"", std::string("a block must be a list, not ") + v.type_name()};
            const Value::List& items = v.as_list();
            if (items.empty() || !items[0].is_text()) throw Bad{"", "a block must begin with its kind"};
            const std::string& kind = items[0].as_text();
            const std::size_t n = items.size() - 1;
            const auto arity = [&](std::size_t lo, std::size_t hi) {
                if (n < lo || n > hi) {
                    const std::string want =
                        lo == hi ? std::to_string(lo) : std::to_string(lo) + " or " + std::to_string(hi);
                    throw Bad{"", in_quotes(kind) + " takes " + want + " item" + (hi == 1 ? "" : "s") +
                                      " after its kind, not " + std::to_string(n)};
                }
            };
            const auto t = [&](std::size_t i, const char* what) { return text(items[i], std::string(what)); };
            const auto opt = [&](std::size_t i) { return i <= n ? t(i, "the caption") : std::string(); };
            if (kind == "h") {
                arity(1, 1);
                return h(t(1, "the heading"));
            }
            if (kind == "p") {
                arity(1, 1);
                return p(t(1, "the paragraph"));
            }
            if (kind == "step") {
                arity(1, 1);
                return step(t(1, "the step"));
            }
            if (kind == "app") {
                arity(1, 1);
                return app(t(1, "the pointer"));
            }
            if (kind == "caution") {
                arity(1, 1);
                return caution(t(1, "the caution"));
            }
            if (kind == "eq") {
                arity(1, 2);
                return eq(t(1, "the TeX source"), opt(2));
            }
            if (kind == "note") {
                arity(2, 2);
                return note(t(1, "the note's title"), t(2, "the note's text"));
            }
            if (kind == "ask") {
                arity(2, 2);
                return ask(t(1, "the question"), t(2, "the answer"));
            }
            if (kind == "table") {
                arity(2, 3);
                std::vector<std::string> headers = texts(items[1], "the headers");
                std::vector<std::vector<std::string>> rows;
                const auto& rs = list(items[2], "the rows");
                for (std::size_t r = 0; r < rs.size(); ++r)
                    rows.push_back(texts(rs[r], "row " + std::to_string(r + 1)));
                return table(std::move(headers), std::move(rows), opt(3));
            }
            if (kind == "fig") {
                arity(1, 2);
                return fig(figure_ref(items[1]), opt(2));
            }
            if (kind == "example") {
                arity(2, 2);
                std::string title = t(1, "the example's title");
                std::vector<Block> inner;
                const auto& bs = list(items[2], "the example's blocks");
                for (std::size_t i = 0; i < bs.size(); ++i)
                    inner.push_back(block(bs[i], where + "." + std::to_string(i + 1)));
                return example(std::move(title), std::move(inner));
            }
            throw Bad{"", "unknown block kind " + in_quotes(kind)};
        } catch (Bad& bad) {
            if (bad.where.empty()) bad.where = where;
            throw;
        }
    }

private:
    const Value::Map& shared_;
    std::map<std::string, std::shared_ptr<const FigureSpec>> figures_;
};

const Value& member(const Value::Map& m, const char* key, const std::string& where) {
    if (!m.contains(key)) throw Bad{where, std::string("\"") + key + "\" is missing"};
    return m.at(key);
}

}  // namespace

PartContent parse_part(std::string_view json_text, const fs::path& file, std::string_view expected_id) {
    const auto fail = [&](const std::string& reason) { throw BookLoadError(file, reason); };
    if (!core::json::is_utf8(json_text)) fail("the file is not UTF-8 text");
    Value root;
    try {
        root = core::json::parse(core::json::drop_bom(json_text));
    } catch (const core::ValueError& e) {
        fail(std::string("not valid JSON: ") + e.what());
    }
    if (!root.is_map()) fail("the file must hold one JSON object");
    const Value::Map& m = root.as_map();
    static const Value::Map no_shared;
    PartContent out;
    try {
        const Value::Map* shared = &no_shared;
        if (m.contains("shared")) {
            if (!m.at("shared").is_map()) throw Bad{"the file", "\"shared\" must be an object"};
            shared = &m.at("shared").as_map();
        }
        PartReader reader(*shared);
        const auto head = [&](const char* key) {
            try {
                return reader.text(member(m, key, "the file"), std::string("\"") + key + "\"");
            } catch (Bad& bad) {
                if (bad.where.empty()) bad.where = "the file";
                throw;
            }
        };
        out.id = head("id");
        if (out.id != expected_id)
            throw Bad{"the file", "it holds the part " + in_quotes(out.id) + ", not " + in_quotes(expected_id)};
        out.title = head("title");
        out.intro = head("intro");
        const Value& chapters = member(m, "chapters", "the file");
        if (!chapters.is_list()) throw Bad{"the file", "\"chapters\" must be a list"};
        std::set<std::string> ids;
        const auto& list = chapters.as_list();
        for (std::size_t c = 0; c < list.size(); ++c) {
            std::string where = "chapter " + std::to_string(c + 1);
            if (!list[c].is_map()) throw Bad{where, "a chapter must be an object"};
            const Value::Map& ch = list[c].as_map();
            Section s;
            try {
                s.id = reader.text(member(ch, "id", where), "\"id\"");
                where = "chapter " + in_quotes(s.id);
                if (!ids.insert(s.id).second) throw Bad{where, "the id is used twice"};
                s.title = reader.text(member(ch, "title", where), "\"title\"");
                s.summary = reader.text(member(ch, "summary", where), "\"summary\"");
                const Value& blocks = member(ch, "blocks", where);
                if (!blocks.is_list()) throw Bad{where, "\"blocks\" must be a list"};
                auto made = std::make_shared<std::vector<Block>>();
                const auto& bs = blocks.as_list();
                for (std::size_t b = 0; b < bs.size(); ++b)
                    made->push_back(reader.block(bs[b], where + ", block " + std::to_string(b + 1)));
                s.blocks = std::move(made);
            } catch (Bad& bad) {
                if (bad.where.empty()) bad.where = where;
                throw;
            }
            out.sections.push_back(std::move(s));
        }
    } catch (const Bad& bad) {
        fail(bad.where + ": " + bad.what);
    }
    return out;
}

PartContent load_part(const fs::path& folder, std::string_view id) {
    const fs::path file = folder / (std::string(id) + ".json");
    std::string bytes;
    try {
        bytes = platform::os::read_file(file);
    } catch (const std::exception& e) {
        std::error_code ec;
        throw BookLoadError(file, fs::exists(file, ec) ? std::string("cannot be read: ") + e.what()
                                                       : std::string("the file is missing"));
    }
    return parse_part(bytes, file, id);
}

std::vector<PartContent> load_content(const fs::path& folder) {
    std::vector<PartContent> out;
    for (std::string_view id : PART_IDS) out.push_back(load_part(folder, id));
    return out;
}

fs::path content_folder() {
    const fs::path data = platform::os::data_folder_holding(fs::path("learn") / "foundations.json");
    return data.empty() ? fs::path() : data / "learn";
}

}  // namespace learn
