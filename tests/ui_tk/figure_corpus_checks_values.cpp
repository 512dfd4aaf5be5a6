// The checks of the figure corpus on the values and numbers a figure
// prints: a value and the texts on its line, a member force and its own
// member, and every value as the text of the figure's own step states it
// (figure_corpus_checks_detail.hpp).
#include "figure_corpus_checks_detail.hpp"

#include "core/numtext.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace figure_corpus {

// Two labels of values ("P1 = 20.00 kN") on one line with no more than a
// gap of a word or two (1.5 em) between them read as one text ("P1 = 20.00 kN P2 = 40.00
// kN").
std::string run_together(const std::vector<const Op*>& texts, double s) {
    std::ostringstream out;
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            const Op &p = *texts[a], &q = *texts[b];
            if (!(p.font == q.font) || !(p.color == q.color)) continue;
            if (p.text.find(" = ") == std::string::npos || q.text.find(" = ") == std::string::npos) continue;
            const double h = std::min(p.box.y1 - p.box.y0, q.box.y1 - q.box.y0);
            if (std::fabs(centre_of(p.box).y - centre_of(q.box).y) > 0.25 * h) continue;
            const double gap = std::max(q.box.x0 - p.box.x1, p.box.x0 - q.box.x1);
            if (gap >= 0.0 && gap < 18.0 * s) out << "  " << show(p) << " and " << show(q) << " run together\n";
        }
    return out.str();
}

namespace {

// Whether a text gives a load's or a reaction's value: a name and its
// value ("P1 = 20.00 kN", "M1 = 20.00 kN·m", "Ax = 2.68 kN"), or a load's
// value written without a name ("0 → 12.00 kN/m"), a number with a
// decimal point in the loads' colour and their upright serif (a force in
// compression, in the same colour, is written in bold sans).  A load's
// name, a joint letter, a length or a member's force gives none.
bool gives_a_value(const Op& t) {
    if (t.text.find(" = ") != std::string::npos) return true;
    if (!(t.color == Palette{}.load) || t.font.family != "serif" || t.font.weight != "regular") return false;
    for (std::size_t k = 1; k + 1 < t.text.size(); ++k)
        if (t.text[k] == '.' && std::isdigit(static_cast<unsigned char>(t.text[k - 1])) &&
            std::isdigit(static_cast<unsigned char>(t.text[k + 1])))
            return true;
    return false;
}

// Whether a text states a number to its decimals: a member's force
// ("12.00 (T)"), a length ("5.00 m", "3 \u00d7 5.00 m"), a value on a
// diagram.  Beside another text on its line it reads as one with it as a
// value does ("5.00 m 5.00 m", "12.00 (T) 8.00 (C)").
bool states_a_number(const std::string& text) {
    for (std::size_t k = 1; k + 1 < text.size(); ++k)
        if (text[k] == '.' && std::isdigit(static_cast<unsigned char>(text[k - 1])) &&
            std::isdigit(static_cast<unsigned char>(text[k + 1])))
            return true;
    return false;
}

}  // namespace

// A value (or a number: a member's force, a length) and any other text
// on its line keep an em (12 px at scale 1) between them: nearer, "M1 =
// 15.00 kN·m V", "Ax = 2.68 kip A", "w1 = 5.00 kN/m w2", "5.00 m 5.00 m"
// or "20.67 (T) Ay = 20.11 kip" read as one text.  Two texts are on one
// line where their boxes share any height: one a little higher, even by
// more than half a line, stands beside the other diagonally and is read
// along with it; only one wholly above the other needs no more than the
// gap every label keeps.  Whichever of the two was drawn first.  The
// pieces of one label written in two fonts ("F" "AC" " = 39.34 kN") abut
// and are read as one.
std::string value_runs_into(const std::vector<const Op*>& texts, double s, double H) {
    struct Piece {
        std::string text;
        Box box;
        bool value = false;
    };
    std::vector<Piece> labels;
    for (const Op* t : texts) {
        if (t->box.y0 >= H) continue;  // (the legend below the figure)
        if (!labels.empty()) {
            Piece& last = labels.back();
            if (std::fabs(t->box.x0 - last.box.x1) < 0.01 && t->box.y0 < last.box.y1 && last.box.y0 < t->box.y1) {
                last.text += t->text;
                last.box = {last.box.x0, std::min(last.box.y0, t->box.y0), t->box.x1, std::max(last.box.y1, t->box.y1)};
                last.value = last.value || gives_a_value(*t) || states_a_number(t->text);
                continue;
            }
        }
        labels.push_back({t->text, t->box, gives_a_value(*t) || states_a_number(t->text)});
    }
    std::ostringstream out;
    for (std::size_t a = 0; a < labels.size(); ++a)
        for (std::size_t b = a + 1; b < labels.size(); ++b) {
            const Piece &p = labels[a], &q = labels[b];
            if (!p.value && !q.value) continue;
            if (meets(p.box, q.box)) continue;  // (an overlap, said above)
            if (std::min(p.box.y1, q.box.y1) - std::max(p.box.y0, q.box.y0) <= 0.0) continue;
            const double gap = std::max(q.box.x0 - p.box.x1, p.box.x0 - q.box.x1);
            if (gap < 12.0 * s)
                out << "  \"" << p.text << "\" and \"" << q.text << "\" at (" << std::lround(std::min(p.box.x0, q.box.x0))
                    << ", " << std::lround(p.box.y0) << ") on one line " << core::num::fixed(gap, 1)
                    << " px apart\n";
        }
    return out.str();
}

namespace {

// A truss's joint letters as drawn (a truss: a joint where three members
// meet or more; a cable's segments meet two by two).
std::vector<const Op*> truss_letters(const Scene& scene, const std::vector<Op>& ops, int H) {
    std::map<std::string, int> meeting;
    for (const SceneMember& m : scene.members) ++meeting[m.i], ++meeting[m.j];
    std::vector<const Op*> letters;
    if (std::none_of(meeting.begin(), meeting.end(), [](const auto& kv) { return kv.second >= 3; })) return letters;
    for (const Op& l : ops)
        if (l.kind == "text" && l.font.family == "serif" && l.font.weight == "bold" && l.box.y0 < H &&
            std::any_of(scene.nodes.begin(), scene.nodes.end(), [&](const SceneNode& nd) { return nd.key == l.text; }))
            letters.push_back(&l);
    return letters;
}

// Whether a force's text stands in a row of the joint letters: two ems
// (24 px times s) across from a letter on its line, or on the line of a
// letter each side of it within four, it is read with them ("K 1070.73
// (C) O": a force as a joint's name, a letter as beside the wrong joint;
// "0 X", a zero force as a letter; "L F_LN P").  On a letter's line where
// the two share half the lower one's height.  What it stands by;
// "" where it stands in no row.
std::string in_a_letter_row(const Box& t, const std::vector<const Op*>& letters, double s) {
    const Op *left = nullptr, *right = nullptr, *close = nullptr;
    for (const Op* l : letters) {
        const double shared = std::min(t.y1, l->box.y1) - std::max(t.y0, l->box.y0);
        if (shared < 0.5 * std::min(t.y1 - t.y0, l->box.y1 - l->box.y0)) continue;
        const double across = std::max(t.x0 - l->box.x1, l->box.x0 - t.x1);
        if (across < 24.0 * s) close = l;
        if (across >= 48.0 * s) continue;  // (another panel's)
        if (l->box.x1 <= t.x0) left = l;
        if (l->box.x0 >= t.x1) right = l;
    }
    if (close != nullptr) return " stands on the line of the letter " + close->text + ", beside it\n";
    if (left != nullptr && right != nullptr)
        return " stands in the row of the letters " + left->text + " and " + right->text + "\n";
    return "";
}

}  // namespace

// A truss section's forces named at the cut ("F" and the member's name
// below it, in the unknowns' colour) stand out of the rows of the joint
// letters, as the members' values do: but for the letters of the member's
// own joints, which the name holds ("F_KM" by K names K with it).
std::string cut_name_row_faults(const Scene& scene, const std::vector<Op>& ops, int H, double s) {
    if (!scene.truss_cut) return "";
    const Palette pal;
    const std::vector<const Op*> letters = truss_letters(scene, ops, H);
    std::ostringstream out;
    for (std::size_t n = 0; n + 1 < ops.size(); ++n) {
        const Op &f = ops[n], &sub = ops[n + 1];
        if (f.kind != "text" || f.text != "F" || !(f.color == pal.unknown) || sub.kind != "text" ||
            !(sub.color == pal.unknown) || f.box.y0 >= H)
            continue;
        const Box b{std::min(f.box.x0, sub.box.x0), std::min(f.box.y0, sub.box.y0), std::max(f.box.x1, sub.box.x1),
                    std::max(f.box.y1, sub.box.y1)};
        std::vector<const Op*> others;
        const auto m = std::find_if(scene.members.begin(), scene.members.end(),
                                    [&](const SceneMember& sm) { return sm.key == sub.text; });
        for (const Op* l : letters)
            if (m == scene.members.end() || (l->text != m->i && l->text != m->j)) others.push_back(l);
        if (const std::string in_row = in_a_letter_row(b, others, s); !in_row.empty())
            out << "  \"F" << sub.text << "\" at (" << std::lround(b.x0) << ", " << std::lround(b.y0) << ")" << in_row;
    }
    return out.str();
}

// Every member force reads as its own member's: the member nearest each
// printed value carries that force, no two values are nearest one member,
// and every member has its value but those the figure says it leaves out.
// A value on a leader belongs to the member the leader starts from.
std::string member_force_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, int H, double s,
                                long long stated_left_out) {
    if (!scene.axial || !scene.axial_labels) return "";
    std::ostringstream out;
    struct Bar {
        std::string key, text;
        Pt a, b;
    };
    std::vector<Bar> bars;
    for (const SceneMember& m : scene.members) {
        bars.push_back({m.key, printed_force(scene, m.key), view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
    }
    std::vector<int> taken(bars.size(), 0);
    const std::vector<const Op*> letters = truss_letters(scene, ops, H);
    for (std::size_t n = 0; n < ops.size(); ++n) {
        const Op& t = ops[n];
        if (t.kind != "text" || t.font.family != "sans" || t.box.y0 >= H) continue;
        if (std::none_of(bars.begin(), bars.end(), [&](const Bar& b) { return b.text == t.text; })) continue;
        if (const std::string in_row = in_a_letter_row(t.box, letters, s); !in_row.empty())
            out << "  " << show(t) << in_row;
        // A leader drawn in the value's colour from the middle of a member
        // to its background.
        // A leader that starts where another member passes (the crossing
        // of an X-braced panel) reads as that member's as well.
        std::optional<std::size_t> led;
        std::optional<std::string> shared;
        for (const Op& op : ops)
            if (op.kind == "line" && op.pts.size() == 2 && op.color == t.color && distance(t.box, op.pts[1]) < 4.0)
                for (std::size_t k = 0; k < bars.size(); ++k) {
                    const Pt mid{(bars[k].a.x + bars[k].b.x) / 2.0, (bars[k].a.y + bars[k].b.y) / 2.0};
                    const double L = std::hypot(bars[k].b.x - bars[k].a.x, bars[k].b.y - bars[k].a.y);
                    if (to_segment(op.pts[0], bars[k].a, bars[k].b) < 1.5 &&
                        std::hypot(op.pts[0].x - mid.x, op.pts[0].y - mid.y) <= 0.1 * L + 1.0) {
                        led = k;
                        // (Members drawn one over the other are one line.)
                        auto along_k = [&](const Bar& o) {
                            return to_segment(o.a, bars[k].a, bars[k].b) < 1.5 &&
                                   to_segment(o.b, bars[k].a, bars[k].b) < 1.5;
                        };
                        for (std::size_t o = 0; o < bars.size(); ++o)
                            if (o != k && to_segment(op.pts[0], bars[o].a, bars[o].b) < 1.5 && !along_k(bars[o]))
                                shared = bars[o].key;
                    }
                }
        if (shared) out << "  the leader of " << show(t) << " starts on member " << *shared << " too\n";
        std::size_t nearest = 0;
        if (led) {
            nearest = *led;
        } else {
            const Pt c = centre_of(t.box);
            double best = 1e300;
            for (std::size_t k = 0; k < bars.size(); ++k)
                if (const double dd = to_segment(c, bars[k].a, bars[k].b); dd < best) best = dd, nearest = k;
            // Members drawn one over the other (two between the same
            // joints) are one line: the value is any of theirs not yet
            // given.
            for (std::size_t k = 0; k < bars.size(); ++k)
                if (to_segment(c, bars[k].a, bars[k].b) < best + 0.5 && bars[k].text == t.text && taken[k] == 0) {
                    nearest = k;
                    break;
                }
        }
        // Without a leader a value stands beside its own member: its middle
        // nearer that member's line than any other member's, of any force,
        // by 2 px (times s) at least; a value about as far from two
        // diagonals reads as either's.
        if (!led) {
            const Pt c = centre_of(t.box);
            const Bar& own = bars[nearest];
            const double mine = to_segment(c, own.a, own.b);
            const double margin = 2.0 * s;
            for (const Bar& o : bars) {
                if (&o == &own || (to_segment(o.a, own.a, own.b) < 1.5 && to_segment(o.b, own.a, own.b) < 1.5))
                    continue;
                if (const double other = to_segment(c, o.a, o.b); other < mine + margin) {
                    out << "  " << show(t) << " stands " << core::num::fixed(mine, 1) << " px off member " << own.key
                        << " and " << core::num::fixed(other, 1) << " px off member " << o.key << " (" << o.text
                        << "), with no leader\n";
                    break;
                }
            }
        }
        // Nor beyond a joint's letter, in a row of its own past the letters
        // along its chord: its box nearer its member than any letter's.
        if (!led && bars[nearest].text == t.text) {
            const Bar& own = bars[nearest];
            double mine = to_segment(centre_of(t.box), own.a, own.b);
            for (const Pt& e : {Pt{t.box.x0, t.box.y0}, Pt{t.box.x1, t.box.y0}, Pt{t.box.x0, t.box.y1}, Pt{t.box.x1, t.box.y1}})
                mine = std::min(mine, to_segment(e, own.a, own.b));
            if (segment_meets_box(own.a, own.b, t.box)) mine = 0.0;
            for (const Op& l : ops)
                if (l.kind == "text" && l.font.family == "serif" && l.font.weight == "bold" &&
                    std::any_of(scene.nodes.begin(), scene.nodes.end(), [&](const SceneNode& nd) { return nd.key == l.text; }) &&
                    std::hypot(std::max({t.box.x0 - l.box.x1, 0.0, l.box.x0 - t.box.x1}),
                               std::max({t.box.y0 - l.box.y1, 0.0, l.box.y0 - t.box.y1})) < mine) {
                    out << "  " << show(t) << " stands " << core::num::fixed(mine, 1) << " px off member " << own.key
                        << ", nearer the letter " << l.text << "\n";
                    break;
                }
        }
        if (bars[nearest].text != t.text)
            out << "  " << show(t) << " sits nearest member " << bars[nearest].key << ", whose force is "
                << bars[nearest].text << "\n";
        else if (++taken[nearest] == 2)
            out << "  two values sit nearest member " << bars[nearest].key << "\n";
    }
    // (The members of a long truss beyond the part drawn are left out too.)
    long long missing = scene.members_not_drawn;
    for (std::size_t k = 0; k < bars.size(); ++k)
        if (taken[k] == 0) ++missing;
    if (missing != stated_left_out)
        out << "  " << missing << " members have no value of their own, " << stated_left_out
            << " said to be left out\n";
    return out.str();
}

namespace {

// A number as a text prints it, without its sign: its digits as a whole
// number and how many of them follow the point ("81.61" -> 8161, 2).
struct Printed {
    long long digits = 0;
    int decimals = 0;
};

std::vector<Printed> numbers_in(const std::string& text) {
    static const std::regex number(R"(\d+(\.\d+)?)");
    std::vector<Printed> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        std::string t = it->str();
        const auto dot = t.find('.');
        const int decimals = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
        if (dot != std::string::npos) t.erase(dot, 1);
        if (t.size() > 17) continue;
        out.push_back({std::stoll(t), decimals});
    }
    return out;
}

long long pow10(int n) {
    long long p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Whether the text's number `t` states the figure's `f`: the same number
// at the figure's digits (the text may carry more, rounded to the
// figure's; it may carry fewer where the figure's last digits are zeros,
// "20" for "20.00").
bool states(const Printed& t, const Printed& f) {
    if (t.decimals >= f.decimals) {
        const long long p = pow10(t.decimals - f.decimals);
        return (t.digits + p / 2) / p == f.digits;
    }
    const long long p = pow10(f.decimals - t.decimals);
    return f.digits % p == 0 && f.digits / p == t.digits;
}

// The texts a student reads in one step: its title, explanation,
// equations, answer, note, caption, table and checks.
std::vector<std::string> step_text(const sch::SolutionDocument& doc, const sch::Step& step) {
    sch::SolutionDocument one;
    one.mode = doc.mode;
    sch::Step copy = step;
    copy.figure.reset();
    copy.modes = sch::ALL_MODES;
    one.sections.push_back({"", "", {std::move(copy)}});
    if (step.figure) one.sections.back().steps.back().explanation += " " + step.figure->caption;
    return one.iter_text();
}

// The texts of a step's table alone (its caption, columns and cells).
std::vector<std::string> table_text(const sch::SolutionDocument& doc, const sch::Step& step) {
    sch::SolutionDocument one;
    one.mode = doc.mode;
    sch::Step only;
    only.table = step.table;
    only.modes = sch::ALL_MODES;
    one.sections.push_back({"", "", {std::move(only)}});
    return one.iter_text();
}

}  // namespace

// What a student reads in a figure is what the text beside it states:
// every value drawn is printed in the figure's own step (the heading, text,
// equations, table and caption the figure stands in), to the figure's
// digits, and every unit drawn is of the document's system, so the digits
// match the text only in that system.  A value worked out in another step
// (a reaction repeated by a later section cut) is drawn by name, or the
// step says again what its figure draws.  One exception, narrow: a load's
// label (drawn in the load colour) may give a value of the problem's data,
// which every figure of the structure repeats as a textbook does.  A
// figure that draws its values in another system (or without converting
// them), or a value its step never states, prints numbers the reader cannot
// find beside it.
std::string unstated_values(const std::string& structure, const sch::SolutionDocument& doc, bool us,
                            std::size_t figures) {
    std::vector<Printed> given;
    for (const std::string& t : doc.problem.given)
        for (const Printed& v : numbers_in(t)) given.push_back(v);
    for (const std::string& t : doc.problem.required)
        for (const Printed& v : numbers_in(t)) given.push_back(v);
    // The numbers of each numbered step ("STEP 6 — …"), and of its tables
    // alone, for a step that sends the reader to its tables.
    std::map<std::string, std::vector<Printed>> numbered, tabled;
    static const std::regex step_number(R"(^STEP (\d+))"), table_of(R"(the table of Step (\d+) gives)"),
        tables_of(R"(end values as the tables of Step (\d+) give them)");
    for (const sch::Section& section : doc.sections) {
        std::smatch m;
        if (!std::regex_search(section.heading, m, step_number)) continue;
        for (const sch::Step& step : section.steps) {
            for (const std::string& t : step_text(doc, step))
                for (const Printed& v : numbers_in(t)) numbered[m[1].str()].push_back(v);
            if (step.table)
                for (const std::string& t : table_text(doc, step))
                    for (const Printed& v : numbers_in(t)) tabled[m[1].str()].push_back(v);
        }
    }
    // Each figure with the numbers its step states.  Two exceptions,
    // narrow: a member-force figure of more members than a sentence can
    // list says that it marks the forces "as the table of Step N gives"
    // them, and that table then states them; and a diagram of as many
    // members says that it marks each member's "end values as the tables
    // of Step N give them", and the tables of that step (those alone, not
    // its equations) then state them.
    std::vector<std::pair<const sch::Figure*, std::vector<Printed>>> figs;
    if (doc.problem.figure) figs.push_back({&*doc.problem.figure, given});
    for (const sch::Section& section : doc.sections)
        for (const sch::Step& step : section.steps) {
            if (!step.figure) continue;
            std::vector<Printed> stated;
            for (const std::string& t : step_text(doc, step)) {
                for (const Printed& v : numbers_in(t)) stated.push_back(v);
                std::smatch m;
                if (step.figure->kind == "member_force" && std::regex_search(t, m, table_of) && numbered.contains(m[1].str()))
                    for (const Printed& v : numbered.at(m[1].str())) stated.push_back(v);
                const bool diagram = step.figure->kind == "afd" || step.figure->kind == "sfd" || step.figure->kind == "bmd";
                if (diagram && std::regex_search(t, m, tables_of) && tabled.contains(m[1].str()))
                    for (const Printed& v : tabled.at(m[1].str())) stated.push_back(v);
            }
            figs.push_back({&*step.figure, std::move(stated)});
        }
    const Palette pal;
    std::ostringstream out;
    int index = 0;
    for (const auto& [f, stated] : figs) {
        if (figures != 0 && static_cast<std::size_t>(index) >= figures) break;
        ++index;
        auto [canvas, band] = dt::render_on(f->scene.value(), 880, 420, 1.0, f->highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        std::set<std::string> said;
        const auto in = [](const std::vector<Printed>& list, const Printed& v) {
            return std::any_of(list.begin(), list.end(), [&](const Printed& t) { return states(t, v); });
        };
        for (const Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops) {
            if (op.kind != "text" || op.color == pal.dim) continue;  // the dimension lines state lengths
            static const std::regex si(R"(\bkN\b)"), customary(R"(\b(kip|kips|ft|lb)\b)");
            const bool foreign = std::regex_search(op.text, us ? si : customary);
            const std::string line = "  figure " + std::to_string(index) + " (" + f->kind + ") \"" + f->caption +
                                     "\" draws \"" + op.text;
            if (foreign && said.insert(op.text).second)
                out << unknown_faults(structure, *f, line + "\" in another unit system");
            for (const Printed& v : numbers_in(op.text)) {
                if (v.decimals == 0) continue;  // names (P1), counts, the unit load's 1
                if (in(stated, v) || (op.color == pal.load && in(given, v))) continue;
                if (said.insert(op.text).second)
                    out << unknown_faults(structure, *f, line + "\", a value its step does not state");
            }
        }
    }
    return out.str();
}

}  // namespace figure_corpus
