// Every figure of a beam's worked solution calls each load what the text
// calls it: the problem statement names the loads (P1, w2, M1 or C1 ...),
// and every load label of every figure, in the scene and as drawn, reads
// "<symbol> = <value>" with that symbol and the value the statement gives
// (a distributed load drawn by its resultant "W<n> = <total>", the total
// worked out here by hand and stated by the text).  Seeded beams carry
// every kind of load (upright and inclined forces on spans and at a joint,
// couples on a span and at a joint, uniform, triangular, trapezoidal,
// parabolic and inclined distributed loads), each solved by every method
// the classification offers for it, in SI and in US units.
//
// QV_LOAD_NAMES_PNG=<folder> writes the figures checked, to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/numbers.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
using solution::numbers::qt;
using test_support::beam_member;

// A beam of two or three spans from `seed` (an overhang on two seeds of
// three; a fixed left end on odd seeds, which names the couples C; on every
// third seed only its end joints supported, so that it is determinate):
//   span AB: a downward force and a uniform load over the whole span;
//   span 2:  an inclined force and a triangular load (rising or falling),
//            and on even seeds a parabolic load over the whole span;
//   the last span: a trapezoidal load over its first half, a uniform
//            inclined load over its second, and a couple;
//   a couple at joint B and a force at the last joint (inclined on odd seeds).
// Values are whole kN, kN/m and kN·m, places on half metres.
ms::StructuralModel generated_beam(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int spans = pick(2, 3);
    const bool overhang = seed % 3 != 0, fixed = seed % 2 == 1, determinate = seed % 3 == 0;
    std::vector<ms::Node> nodes{ms::Node(1, 0.0, 0.0)};
    std::vector<double> lengths;
    double x = 0.0;
    for (int k = 0; k < spans + (overhang ? 1 : 0); ++k) {
        lengths.push_back(k < spans ? pick(8, 14) / 2.0 : pick(3, 5) / 2.0);
        x += lengths.back();
        nodes.emplace_back(k + 2, x, 0.0);
    }
    std::vector<ms::Member> members;
    for (int k = 0; k < static_cast<int>(lengths.size()); ++k) members.push_back(beam_member(k + 1, k + 1, k + 2));
    std::vector<ms::Support> supports{ms::Support(1, fixed ? "fixed" : "pin")};
    for (int k = 2; k <= spans + 1; ++k)
        if (!determinate || k == spans + 1) supports.emplace_back(k, "roller");
    const auto inside = [&](int member) { return pick(1, static_cast<int>(2.0 * lengths[member - 1]) - 1) / 2.0; };
    const double lean = std::numbers::pi / 180.0 * (pick(0, 1) == 0 ? 30.0 : 60.0);
    const double side = pick(0, 1) == 0 ? 1.0 : -1.0;
    std::vector<ms::MemberLoad> loads;
    const auto add = [&loads](int member, const char* kind, double a, std::optional<double> b, double dx, double dy,
                              double p, double w1 = 0.0, double w2 = 0.0) {
        loads.emplace_back(static_cast<int>(loads.size()) + 1, member, kind, a, b, dx, dy, p, w1, w2);
    };
    {
        const double a = inside(1), p = pick(5, 30), w = pick(2, 12);
        add(1, "point", a, std::nullopt, 0.0, -1.0, p);
        add(1, "linear", 0.0, lengths[0], 0.0, -1.0, 0.0, w, w);
    }
    {
        const double a = inside(2), p = pick(5, 25);
        add(2, "point", a, std::nullopt, side * std::cos(lean), -std::sin(lean), p);
        const double L = lengths[1], from = pick(0, 2) / 2.0, to = L - pick(0, 2) / 2.0, w = pick(3, 15);
        const bool rising = pick(0, 1) == 0;
        add(2, "linear", from, to, 0.0, -1.0, 0.0, rising ? 0.0 : w, rising ? w : 0.0);
        if (seed % 2 == 0) {
            const double peak = pick(2, 9);
            add(2, "parabolic", 0.0, L, 0.0, -1.0, 0.0, peak);
        }
    }
    {
        const int last = spans;
        const double L = lengths[static_cast<std::size_t>(last - 1)], half = std::floor(L) / 2.0;
        const double w1 = pick(2, 6), w2 = w1 + pick(2, 8), w = pick(2, 8);
        add(last, "linear", 0.0, half, 0.0, -1.0, 0.0, w1, w2);
        add(last, "linear", half, L, -side * std::sin(lean), -std::cos(lean), 0.0, w, w);
        const double a = inside(last), turn = pick(0, 1) == 0 ? 1.0 : -1.0, C = pick(5, 40);
        add(last, "moment", a, std::nullopt, 0.0, -1.0, turn * C);
    }
    const double F = pick(4, 20), M = (seed % 2 == 0 ? 1.0 : -1.0) * pick(5, 30);
    const int tip = static_cast<int>(nodes.size());
    std::vector<ms::NodalLoad> nodal{ms::NodalLoad(1, 2, 0.0, 0.0, M),
                                     fixed ? ms::NodalLoad(2, tip, F * std::cos(lean), -F * std::sin(lean), 0.0)
                                           : ms::NodalLoad(2, tip, 0.0, -F, 0.0)};
    return ms::StructuralModel(std::move(nodes), std::move(members), std::move(supports), std::move(nodal),
                               std::move(loads));
}

// One load as the problem statement gives it: the part of its "Load ..."
// line (a joint's force and couple are two parts), its symbol, and its value
// as a figure writes it ("10.00 kN", "2.00 → 5.00 kN/m", "peak 4.00 kN/m").
struct Stated {
    std::string part, symbol, value;
};

std::vector<Stated> stated_loads(const sch::SolutionDocument& doc, std::ostringstream& out) {
    static const std::regex equal(R"(^(\w+) = (\S+ \S+) )"),
        varying(R"(^(\w+): linearly varying load (\S+) to (\S+ \S+) )"),
        peak(R"(^(\w+): parabolic load, peak (\S+ \S+) )");
    std::vector<Stated> stated;
    for (const std::string& line : doc.problem.given) {
        if (!line.starts_with("Load ")) continue;
        std::string rest = line.substr(5);
        for (std::size_t from = 0; from <= rest.size();) {
            const std::size_t end = std::min(rest.find("; ", from), rest.size());
            const std::string part = rest.substr(from, end - from);
            from = end + 2;
            std::smatch m;
            if (std::regex_search(part, m, equal)) stated.push_back({part, m[1], m[2]});
            else if (std::regex_search(part, m, varying))
                stated.push_back({part, m[1], m[2].str() + " \u2192 " + m[3].str()});
            else if (std::regex_search(part, m, peak)) stated.push_back({part, m[1], "peak " + m[2].str()});
            else out << "  the statement's load \"" << part << "\" names no symbol\n";
        }
    }
    return stated;
}

// The label a figure gives a load of the model, by what the problem
// statement says of the load at its place; empty (and the fault written)
// where the statement gives no one load there.
std::string expected_label(const ms::StructuralModel& model, const std::vector<Stated>& stated,
                           const Scene& scene, const SceneLoad& ld, std::ostringstream& out) {
    const std::string& key = *ld.key;
    const int id = std::stoi(key.substr(6));
    std::vector<const Stated*> found;
    std::optional<std::string> total;  // a resultant's W, by hand
    if (key.starts_with("load:n")) {
        const std::string at = "at joint " + *ld.node;
        for (const Stated& s : stated)
            if (s.part.ends_with(at) && (s.part.find("clockwise") != std::string::npos) == (ld.type == "moment"))
                found.push_back(&s);
    } else {
        const ms::MemberLoad* load = nullptr;
        for (const ms::MemberLoad& m : model.member_loads())
            if (m.id() == id) load = &m;
        if (load == nullptr) {
            out << "  " << key << " is no load of the model\n";
            return {};
        }
        std::string from;  // the letter of the member's first joint
        for (const SceneMember& m : scene.members)
            if (m.key == *ld.member) from = m.i;
        const std::string place =
            load->b() ? "on " + *ld.member + " from " + qt(load->a(), "length") + " to " + qt(*load->b(), "length") +
                            " measured from " + from
                      : "on member " + *ld.member + ", " + qt(load->a(), "length") + " from " + from;
        for (const Stated& s : stated)
            if (s.part.ends_with(place) &&
                (s.part.find("clockwise") != std::string::npos) == (load->kind() == "moment") &&
                (s.part.find("parabolic load") != std::string::npos) == (load->kind() == "parabolic"))
                found.push_back(&s);
        if (ld.dashed) {
            const double span = *load->b() - load->a();
            total = qt(load->kind() == "parabolic" ? 2.0 / 3.0 * load->w1() * span
                                                   : (load->w1() + load->w2()) / 2.0 * span,
                       "force");
        }
    }
    if (found.size() != 1) {
        out << "  " << found.size() << " loads of the statement stand where " << key << " (\""
            << ld.label.value_or("") << "\") acts\n";
        return {};
    }
    if (!total) return found[0]->symbol + " = " + found[0]->value;
    std::string symbol = found[0]->symbol;
    if (symbol.starts_with("w")) symbol[0] = 'W';
    return symbol + " = " + *total;
}

// The names a drawn text gives loads: "P1", "P1 = 10.00 kN", "P1, P3 =
// 10.00 kN", "w1–w3 = 5.00 kN/m on every beam" (a range by its ends).
std::pair<std::vector<std::string>, std::string> names_and_value(std::string text) {
    for (const char* tail : {" on every beam", " on every loaded member"})
        if (text.ends_with(tail)) text.resize(text.size() - std::string(tail).size());
    const auto eq = text.find(" = ");
    const std::string value = eq == std::string::npos ? std::string() : text.substr(eq + 3);
    const std::string names = eq == std::string::npos ? text : text.substr(0, eq);
    std::vector<std::string> out;
    for (std::size_t from = 0; from < names.size();) {
        std::size_t end = std::min(names.find(',', from), names.size());
        std::string name = names.substr(from, end - from);
        while (name.starts_with(" ")) name.erase(0, 1);
        if (const auto dash = name.find("\u2013"); dash != std::string::npos) {
            out.push_back(name.substr(0, dash));
            out.push_back(name.substr(dash + 3));
        } else if (!name.empty()) {
            out.push_back(name);
        }
        from = end + 1;
    }
    return {out, value};
}

std::string all_text(const sch::SolutionDocument& doc) {
    std::string text;
    for (const sch::Section& section : doc.sections)
        for (const sch::Step& step : section.steps) text += step.explanation + "\n";
    return text;
}

// The faults of one worked solution's load labels: of each figure's scene,
// and of its drawing at the figure tab's size.
std::string label_faults(const ms::StructuralModel& model, const sch::SolutionDocument& doc) {
    std::ostringstream out;
    const std::vector<Stated> stated = stated_loads(doc, out);
    const std::string text = all_text(doc);
    const Palette colours;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        ++index;
        // The virtual systems carry a unit load of their own.
        if (f->kind == "unit_load") continue;
        const Scene scene = read_scene(f->scene.value());
        std::map<std::string, std::string> value_of;  // symbol -> value, as the figure should draw it
        std::ostringstream fig;
        for (const SceneLoad& ld : scene.loads) {
            if (!ld.key || !(ld.key->starts_with("load:n") || ld.key->starts_with("load:m"))) continue;
            const std::string want = expected_label(model, stated, scene, ld, fig);
            if (want.empty()) continue;
            if (ld.label != want) fig << "  " << *ld.key << " is labelled \"" << ld.label.value_or("") << "\", not \"" << want << "\"\n";
            // A resultant's total is one the text states.
            if (ld.dashed && text.find(want) == std::string::npos)
                fig << "  the text never states the resultant \"" << want << "\"\n";
            const auto eq = want.find(" = ");
            value_of.emplace(want.substr(0, eq), want.substr(eq + 3));
        }
        // As drawn: every text in the load colour names loads of the
        // figure, each with its own value where it gives one; and every
        // load is named on the figure unless the figure says that labels
        // are left out for room.
        if (const char* folder = std::getenv("QV_LOAD_NAMES_PNG"); folder != nullptr && *folder != 0)
            figure_test::write_figure_png(folder, std::to_string(index) + " " + f->caption.substr(0, 40), *f, 880, 420, 1.0);
        auto [canvas, band] = dt::render_on(f->scene.value(), 880, 420, 1.0, f->highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        (void)band;
        std::set<std::string> named;
        bool left_out = false;
        for (const Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops) {
            if (op.kind != "text") continue;
            if (op.text.find("left out for room") != std::string::npos) left_out = true;
            const auto [names, value] = names_and_value(op.text);
            for (const std::string& n : names)
                if (value_of.contains(n)) named.insert(n);
            if (op.color != colours.load) continue;
            for (const std::string& n : names) {
                const auto it = value_of.find(n);
                if (it == value_of.end())
                    fig << "  draws \"" << op.text << "\": " << n << " is no load of the figure\n";
                else if (!value.empty() && value != it->second)
                    fig << "  draws \"" << op.text << "\": " << n << " is " << it->second << "\n";
            }
        }
        if (!left_out)
            for (const auto& [symbol, value] : value_of)
                if (!named.contains(symbol)) fig << "  never names " << symbol << " = " << value << "\n";
        if (!fig.str().empty()) out << " figure " << index << " (" << f->kind << ") \"" << f->caption << "\":\n" << fig.str();
    }
    return out.str();
}

struct Case {
    std::uint32_t seed;
    const char* system;
};

void PrintTo(const Case& c, std::ostream* os) { *os << "seed " << c.seed << " in " << c.system; }

class FigureLoadNames : public ::testing::TestWithParam<Case> {};

TEST_P(FigureLoadNames, EveryFigureCallsEachLoadWhatTheTextCallsIt) {
    const auto [seed, system] = GetParam();
    const ms::StructuralModel model = generated_beam(seed);
    const auto cls = ac::classify(model);
    ASSERT_EQ(cls->stability(), "Stable");
    std::vector<std::string> primary, deflection;
    for (const auto& m : cls->methods())
        if (m.selectable()) (m.category() == "deflection" ? deflection : primary).push_back(m.code());
    ASSERT_FALSE(primary.empty());
    struct System {
        explicit System(const char* s) { units::set_system(s); }
        ~System() { units::set_system("SI"); }
    } active(system);
    std::set<std::string> kinds;
    for (std::size_t k = 0; k < primary.size(); ++k) {
        const std::optional<std::string> defl =
            deflection.empty() ? std::nullopt : std::optional(deflection[(k + seed) % deflection.size()]);
        const std::string name = primary[k] + (defl ? " and " + *defl : "");
        const sch::DocumentPtr doc = test_support::worked_solution(model, primary[k], {.deflection = defl, .cls = cls});
        ASSERT_TRUE(doc) << name;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const SceneLoad& ld : read_scene(f->scene.value()).loads)
                if (ld.label) kinds.insert(ld.type + (ld.dashed ? " resultant" : ""));
        EXPECT_EQ(label_faults(model, *doc), "") << name;
    }
    // The figures drew every kind of load the beam has.
    std::set<std::string> all{"point", "point resultant", "moment", "linear"};
    if (seed % 2 == 0) all.insert("parabolic");
    EXPECT_EQ(kinds, all);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FigureLoadNames,
                         ::testing::Values(Case{1, "SI"}, Case{1, "US"}, Case{2, "SI"}, Case{2, "US"}, Case{3, "SI"},
                                           Case{3, "US"}, Case{4, "SI"}, Case{4, "US"}, Case{5, "SI"}, Case{5, "US"},
                                           Case{6, "SI"}, Case{6, "US"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "seed" + std::to_string(info.param.seed) + "_" + info.param.system;
                         });

}  // namespace
