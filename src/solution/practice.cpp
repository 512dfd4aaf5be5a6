// Practice question records and their generation from a solved structure,
// with the anchors into the worked solution, the bending-moment diagram
// choice and the deflection question.
#include "solution/practice.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace solution::practice {

namespace {

using core::Value;
using post::polynomial::Piecewise;

constexpr double FORCE_BAND = ABS_ALLOWANCE[0].value;   // zero band of a direction word
constexpr double MOMENT_BAND = ABS_ALLOWANCE[1].value;  // threshold of a largest moment

const std::vector<std::string> VERTICAL_CHOICES = {"up", "down", "0"};
const std::vector<std::string> HORIZONTAL_CHOICES = {"left", "right", "0"};
const std::vector<std::string> TC_CHOICES = {"T", "C", "0"};
const std::vector<std::string> ROTATION_CHOICES = {"counterclockwise", "clockwise", "0"};
const std::vector<std::string> DIRECTION_CHOICES = {"up", "down", "left", "right", "0"};

// The senses a reaction can have: a vertical one is up or down, a
// horizontal one left or right, a moment turns, and one along an inclined
// support direction (`angle_deg`) may point any of the four ways.
const std::vector<std::string>& reaction_choices(std::string_view component, double angle_deg) {
    if (component == "Mz") return ROTATION_CHOICES;
    if (component == "Ry") return VERTICAL_CHOICES;
    if (component == "Rx") return HORIZONTAL_CHOICES;
    const double t = angle_deg * std::numbers::pi / 180.0;
    if (std::abs(std::cos(t)) < 1e-9) return VERTICAL_CHOICES;
    if (std::abs(std::sin(t)) < 1e-9) return HORIZONTAL_CHOICES;
    return DIRECTION_CHOICES;
}
const std::vector<std::string> STABILITY_CHOICES = {"Stable", "Unstable", "Potential mechanism"};
const std::vector<std::string> LETTERS = {"A", "B", "C"};

Question make(std::string key, std::string kind, std::string prompt, Expected expected) {
    Question q{std::move(key), std::move(kind), std::move(prompt), std::move(expected)};
    return q;
}

template <typename Map>
auto by_ascending_id(const Map& map) {
    std::vector<std::pair<int, const typename Map::mapped_type*>> out;
    for (const auto& [id, value] : map) out.emplace_back(id, &value);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// The questions of one member with fields (shear, moment, largest moments,
// zero-shear positions, end moments), appended to `out`.
void member_questions(std::vector<Question>& out, int id,
                      const post::member_fields::MemberFields& f,
                      const model::structure::StructuralModel* model,
                      const labels::Labels& labels, const schema::SolutionDocument* document,
                      int degree) {
    const std::optional<double> x = detail::sample_x(f.V.breaks());
    if (!x) return;
    const std::string name = labels.m(id);
    const double length = detail::member_length(model, id, f.L);
    const std::string location = "x = {x} from the i-end";
    Value::Map where;
    where.insert_or_assign("member", id);
    where.insert_or_assign("x", *x);
    where.insert_or_assign("side", "right");
    where.insert_or_assign("length", length);
    const std::string xs = core::num::general(*x, 9);

    Question shear = make("shear:" + name + ":" + xs, "number",
                          "For member " + name + ", what is the signed shear at " + location +
                              "? Positive is up on the left face.",
                          f.V(*x));
    shear.quantity = "force";
    shear.section_key = "sfd";
    shear.hint_latex = detail::section_hint(document, "sfd", "V(x)=\\frac{dM}{dx}");
    shear.difficulty = 2;
    shear.meta = Value(where);
    out.push_back(std::move(shear));

    Question moment = make("moment:" + name + ":" + xs, "number",
                           "For member " + name + ", what is the signed bending moment at " +
                               location + "? Sagging is positive.",
                           f.M(*x));
    moment.quantity = "moment";
    moment.section_key = "bmd";
    moment.hint_latex =
        detail::section_hint(document, "bmd", "M(x)=M(0)+\\int_0^x V(s)\\,ds");
    moment.difficulty = 2;
    moment.meta = Value(std::move(where));
    out.push_back(std::move(moment));

    const auto [x_max, m_max] = f.M.max();
    const auto [x_min, m_min] = f.M.min();
    const auto largest = [&](const char* sign, std::string prompt, double m, double at) {
        Question q = make("moment-max:" + name + ":" + sign, "number", std::move(prompt), m);
        q.quantity = "moment";
        q.section_key = "bmd";
        q.hint_latex = detail::section_hint(document, "bmd", "V(x)=0");
        q.difficulty = 2;
        q.meta["member"] = id;
        q.meta["x"] = at;
        out.push_back(std::move(q));
    };
    if (m_max > MOMENT_BAND) {
        largest("positive", "What is the largest positive (sagging) moment in member " + name + "?",
                m_max, x_max);
    }
    if (m_min < -MOMENT_BAND) {
        largest("negative",
                "What is the largest negative (hogging) moment in member " + name +
                    "? Enter its signed value.",
                m_min, x_min);
    }

    // Zero shear inside the member; a zero at an interior break is a jump
    // through zero under a concentrated load and is not asked.
    const std::vector<double>& breaks = f.V.breaks();
    const std::vector<double> zeros = f.V.zeros();
    for (std::size_t index = 0; index < zeros.size(); ++index) {
        const double z = zeros[index];
        bool at_break = false;
        for (std::size_t k = 1; k + 1 < breaks.size(); ++k) {
            if (std::abs(z - breaks[k]) <= 1e-9) at_break = true;
        }
        if (at_break || !(z > 1e-8 && z < f.L - 1e-8)) continue;
        Question q = make("zero-shear:" + name + ":" + std::to_string(index), "number",
                          "Where in member " + name +
                              " is the shear zero? Measure x from the i-end.",
                          z);
        q.quantity = "length";
        q.section_key = "sfd";
        q.hint_latex = detail::section_hint(document, "sfd", "V(x)=0");
        q.difficulty = 3;
        q.meta["member"] = id;
        out.push_back(std::move(q));
    }

    if (degree <= 0) return;
    const std::string end_section = detail::section_key(
        document, std::vector<std::string_view>(std::begin(END_MOMENT_SECTIONS),
                                                std::end(END_MOMENT_SECTIONS)));
    for (const char* end : {"i", "j"}) {
        const auto it = f.end_forces.find(std::string("M_") + end);
        if (it == f.end_forces.end()) continue;
        const double value = it->second;
        Question q = make("end-moment:" + name + ":" + end, "number+direction",
                          std::string("What is the magnitude and rotational sense of the ") + end +
                              "-end moment of member " + name + "?",
                          std::abs(value));
        q.quantity = "moment";
        q.direction = detail::reaction_direction("Mz", value);
        q.choices = ROTATION_CHOICES;
        q.section_key = end_section;
        q.hint_latex =
            detail::section_hint(document, end_section, "\\mathbf{k}\\mathbf{d}=\\mathbf{F}");
        q.difficulty = 3;
        q.meta["member"] = id;
        q.meta["end"] = end;
        q.meta["signed_value"] = value;
        out.push_back(std::move(q));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

bool operator==(const Question& a, const Question& b) {
    return a.key == b.key && a.kind == b.kind && a.prompt == b.prompt &&
           a.expected == b.expected && a.quantity == b.quantity && a.direction == b.direction &&
           a.choices == b.choices && a.section_key == b.section_key &&
           a.hint_latex == b.hint_latex && a.difficulty == b.difficulty;
}

// ---------------------------------------------------------------------------
// Generation

std::vector<Question> generate(const model::structure::StructuralModel* model,
                               const engine::types::Classification* cls,
                               const solver::result::AnalysisResult& result,
                               const labels::Labels& labels,
                               const schema::SolutionDocument* document) {
    std::vector<Question> out;

    for (const solver::result::ReactionEntry& r : result.reactions) {
        const double angle = r.direction_deg();
        Question q = make("reaction:" + labels.n(r.node) + ":" + r.component, "number+direction",
                          "What is the magnitude and direction of support reaction " +
                              labels.reaction_text(r.node, r.component, angle) + "?",
                          std::abs(r.value));
        q.quantity = r.component == "Mz" ? "moment" : "force";
        q.direction = detail::reaction_direction(r.component, r.value, angle);
        q.choices = reaction_choices(r.component, angle);
        q.section_key = "reactions";
        q.hint_latex = detail::reaction_hint(document, labels.reaction(r.node, r.component, angle),
                                             "\\sum F_x=0,\\quad\\sum F_y=0,\\quad\\sum M=0");
        q.meta["node"] = r.node;
        q.meta["component"] = r.component;
        q.meta["signed_value"] = r.value;
        out.push_back(std::move(q));
    }

    const std::string class_hint = detail::section_hint(document, "classification", "D=r+3m-3j-h");
    Question stability = make("classification:stability", "choice", "Is this structure stable?",
                              cls != nullptr ? cls->stability() : std::string("Unknown"));
    stability.choices = STABILITY_CHOICES;
    stability.section_key = "classification";
    stability.hint_latex = class_hint;
    out.push_back(std::move(stability));

    const int degree = cls != nullptr ? cls->degree() : 0;
    Question det = make("classification:degree", "number",
                        "What is the degree of static indeterminacy?", static_cast<double>(degree));
    det.section_key = "classification";
    det.hint_latex = class_hint;
    out.push_back(std::move(det));

    std::string type = result.structure_type;
    if (type.empty() && cls != nullptr) type = cls->structure_type();
    type = detail::ascii_lower(type);

    if (type == "truss") {
        const std::string member_section = detail::section_key(
            document, std::vector<std::string_view>(std::begin(MEMBER_FORCE_SECTIONS),
                                                    std::end(MEMBER_FORCE_SECTIONS)));
        const std::string member_hint =
            detail::section_hint(document, member_section, "\\sum F_x=0,\\quad\\sum F_y=0");
        std::vector<std::string> zero_members;
        for (const auto& [id, force] : by_ascending_id(result.axial)) {
            const double value = *force;
            const std::string name = labels.m(id);
            const std::string sense = detail::tc(value);
            if (sense == "0") zero_members.push_back(name);
            Question q = make("axial:" + name, "number+tc",
                              "What is the force magnitude in member " + name +
                                  ", and is it in tension, compression, or zero?",
                              std::abs(value));
            q.quantity = "force";
            q.direction = sense;
            q.choices = TC_CHOICES;
            q.section_key = member_section;
            q.hint_latex = detail::member_hint(document, {member_section}, "F_{" + name + "}",
                                               member_hint);
            q.meta["member"] = id;
            q.meta["signed_value"] = value;
            out.push_back(std::move(q));
        }
        std::vector<std::string> offered;
        if (model != nullptr) {
            for (const auto& m : model->members()) offered.push_back(labels.m(m.id()));
        }
        if (!offered.empty()) {
            const std::string zero_section =
                detail::section_key(document, {"zero_force", "truss_behaviour", member_section});
            Question q = make("axial:zero-members", "multi", "Select all zero-force members.",
                              std::move(zero_members));
            q.choices = std::move(offered);
            q.section_key = zero_section;
            q.hint_latex = detail::section_hint(document, zero_section, "\\sum F_x=\\sum F_y=0");
            q.difficulty = 2;
            out.push_back(std::move(q));
        }
    }

    const bool has_fields = type != "truss" && type != "cable" && !result.fields.empty();
    if (has_fields) {
        for (const auto& [id, fields] : by_ascending_id(result.fields)) {
            member_questions(out, id, *fields, model, labels, document, degree);
        }
        if (auto q = detail::diagram_choice(document)) out.push_back(std::move(*q));
    }

    if (auto q = detail::deflection_question(result, labels, document)) {
        out.push_back(std::move(*q));
    }
    return out;
}

void shuffle(std::vector<Question>& questions) {
    std::random_device entropy;
    std::mt19937_64 gen((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
    detail::fisher_yates(questions, gen);
}

namespace detail {

std::uint64_t bounded_draw(std::mt19937_64& gen, std::uint64_t bound) {
    if (bound == std::numeric_limits<std::uint64_t>::max()) return gen();
    const std::uint64_t range = bound + 1;
    // 2^64 mod range: the draws below it are the incomplete last block.
    const std::uint64_t threshold = (0 - range) % range;
    for (;;) {
        const std::uint64_t r = gen();
        if (r >= threshold) return r % range;
    }
}

std::string reaction_direction(std::string_view component, double value, double angle_deg) {
    if (std::abs(value) <= FORCE_BAND) return "0";
    if (component == "Mz") return value > 0 ? "counterclockwise" : "clockwise";
    if (component == "Rx") return value > 0 ? "right" : "left";
    if (component == "Ry") return value > 0 ? "up" : "down";
    double angle = angle_deg * std::numbers::pi / 180.0;
    if (value < 0) angle += std::numbers::pi;
    const double cx = std::cos(angle);
    const double cy = std::sin(angle);
    if (std::abs(cx) > std::abs(cy)) return cx > 0 ? "right" : "left";
    return cy > 0 ? "up" : "down";
}

std::string tc(double value) {
    if (std::abs(value) <= FORCE_BAND) return "0";
    return value > 0 ? "T" : "C";
}

double member_length(const model::structure::StructuralModel* model, int member_id,
                     double fallback) {
    if (model == nullptr) return fallback;
    try {
        const auto& member = model->member(member_id);
        const auto& a = model->node(member.i());
        const auto& b = model->node(member.j());
        return std::hypot(b.x() - a.x(), b.y() - a.y());
    } catch (const core::KeyError&) {
        return fallback;
    }
}

std::string section_key(const schema::SolutionDocument* document,
                        const std::vector<std::string_view>& candidates) {
    if (document == nullptr) {
        return candidates.empty() ? "final" : std::string(candidates.front());
    }
    std::set<std::string_view> present;
    for (const schema::Section& s : document->sections) present.insert(s.key);
    for (std::string_view c : candidates) {
        if (present.contains(c)) return std::string(c);
    }
    return "final";
}

std::string section_key(const schema::SolutionDocument* document,
                        std::initializer_list<std::string_view> candidates) {
    return section_key(document, std::vector<std::string_view>(candidates));
}

std::string section_hint(const schema::SolutionDocument* document, std::string_view key,
                         std::string_view fallback) {
    if (document == nullptr) return std::string(fallback);
    const schema::Section* section = document->section(key);
    if (section == nullptr) return std::string(fallback);
    for (const schema::Step& step : section->steps) {
        for (const schema::Equation& eq : step.equations) {
            if (eq.role == "governing" || eq.role == "substituted" || eq.role == "result") {
                return eq.latex;
            }
        }
    }
    return std::string(fallback);
}

namespace {

// `latex` holds `symbol` as a whole name: "B_y" in "B_y(6.00) - 60.00 = 0",
// not in "B_{y2}" or "AB_y".
bool names(std::string_view latex, std::string_view symbol) {
    const auto part = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '{';
    };
    for (std::size_t at = latex.find(symbol); at != std::string_view::npos;
         at = latex.find(symbol, at + 1)) {
        const std::size_t end = at + symbol.size();
        if ((at == 0 || !part(latex[at - 1])) && (end == latex.size() || !part(latex[end])))
            return true;
    }
    return false;
}

// `latex` holds the bar force `symbol` ("F_{AC}", closed by its brace) as a
// symbol of its own: after a number or a sign, not inside another name.
bool names_bar(std::string_view latex, std::string_view symbol) {
    for (std::size_t at = latex.find(symbol); at != std::string_view::npos;
         at = latex.find(symbol, at + 1)) {
        const char before = at == 0 ? ' ' : latex[at - 1];
        if (std::isalpha(static_cast<unsigned char>(before)) == 0 && before != '_' &&
            before != '{' && before != '\\')
            return true;
    }
    return false;
}

}  // namespace

std::string reaction_hint(const schema::SolutionDocument* document, std::string_view symbol,
                          std::string_view fallback) {
    const schema::Section* section = document != nullptr ? document->section("reactions") : nullptr;
    if (section == nullptr || symbol.empty()) return std::string(fallback);
    const std::string answer = std::string(symbol) + " = ";
    for (const schema::Step& step : section->steps) {
        bool solved = step.answer && step.answer->starts_with(answer);
        for (const schema::Equation& eq : step.equations)
            solved = solved || (eq.role == "result" && eq.latex.starts_with(answer));
        if (!solved) continue;
        const schema::Equation* governing = nullptr;
        for (const schema::Equation& eq : step.equations) {
            if ((eq.role == "governing" || eq.role == "substituted") && names(eq.latex, symbol))
                return eq.latex;
            if (governing == nullptr && eq.role == "governing") governing = &eq;
        }
        if (governing != nullptr) return governing->latex;
    }
    return std::string(fallback);
}

std::string member_hint(const schema::SolutionDocument* document,
                        const std::vector<std::string>& keys, std::string_view symbol,
                        std::string_view fallback) {
    if (document == nullptr || symbol.empty()) return std::string(fallback);
    std::vector<const schema::Section*> sections;
    for (const std::string& key : keys) {
        if (const schema::Section* s = document->section(key)) sections.push_back(s);
    }
    if (const schema::Section* s = document->section("reactions")) sections.push_back(s);
    const std::string answer = std::string(symbol) + " = ";
    for (const schema::Section* section : sections) {
        for (const schema::Step& step : section->steps) {
            bool solved = step.answer && step.answer->starts_with(answer);
            for (const schema::Equation& eq : step.equations)
                solved = solved || (eq.role == "result" && eq.latex.starts_with(answer));
            if (!solved) continue;
            // Each sum: its governing line and the lines after it; the last
            // line with the knowns put in that still names the force.
            std::vector<std::string> lines;
            std::optional<std::string> in_sum;
            const schema::Equation* governing = nullptr;
            for (const schema::Equation& eq : step.equations) {
                if (eq.role == "governing") {
                    if (in_sum) lines.push_back(*in_sum);
                    in_sum.reset();
                    if (governing == nullptr) governing = &eq;
                } else if (eq.role == "substituted" && names_bar(eq.latex, symbol)) {
                    in_sum = eq.latex;
                }
            }
            if (in_sum) lines.push_back(*in_sum);
            if (lines.empty() && governing != nullptr) lines.push_back(governing->latex);
            if (lines.empty()) continue;
            std::string out;
            if (step.title.starts_with("Joint ")) {
                const std::string rest = step.title.substr(6);
                const std::string joint = rest.substr(0, rest.find_first_of(": "));
                out = "\\mathrm{Joint\\ " + joint + ":}\\ ";
            }
            for (std::size_t k = 0; k < lines.size(); ++k) {
                if (k > 0) out += ",\\quad ";
                out += lines[k];
            }
            return out;
        }
    }
    for (const schema::Section* section : sections) {
        for (const schema::Step& step : section->steps) {
            for (const schema::Equation& eq : step.equations) {
                if ((eq.role == "governing" || eq.role == "substituted") &&
                    names_bar(eq.latex, symbol))
                    return eq.latex;
            }
        }
    }
    return std::string(fallback);
}

std::optional<double> sample_x(const std::vector<double>& breaks) {
    std::optional<std::pair<double, double>> best;  // (a, b)
    double best_width = 0.0;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double a = breaks[k];
        const double b = breaks[k + 1];
        const double width = b - a;
        if (!(width > 1e-9)) continue;
        if (!best || width > best_width || (width == best_width && a > best->first)) {
            best = std::pair(a, b);
            best_width = width;
        }
    }
    if (!best) return std::nullopt;
    return (best->first + best->second) / 2.0;
}

// ---------------------------------------------------------------------------
// Bending-moment diagram choice

namespace {

// The member diagram records of a scene, or null when it has none.
Value::List* diagram_members(Value& scene) {
    Value* diagram = scene.find("diagram");
    if (diagram == nullptr) return nullptr;
    Value* members = diagram->find("members");
    return members == nullptr ? nullptr : &members->as_list();
}

// Sets "points" of every member record to f(its pairs), in place.
template <typename Fn>
void rewrite_points(Value& scene, Fn fn) {
    Value::List* members = diagram_members(scene);
    if (members == nullptr) return;
    for (Value& record : *members) {
        const Value* points = record.find("points");
        Value::List pairs = points != nullptr ? points->as_list() : Value::List{};
        record["points"] = Value(fn(std::move(pairs)));
    }
}

}  // namespace

std::optional<Question> diagram_choice(const schema::SolutionDocument* document) {
    if (document == nullptr) return std::nullopt;
    const schema::Section* section = document->section("bmd");
    if (section == nullptr) return std::nullopt;
    const schema::Figure* figure = nullptr;
    for (const schema::Step& step : section->steps) {
        if (step.figure && step.figure->kind == "bmd") {
            figure = &*step.figure;
            break;
        }
    }
    if (figure == nullptr) return std::nullopt;

    Value correct = figure->scene.value();
    if (Value::List* members = diagram_members(correct)) {  // the copies inherit it
        for (Value& record : *members) record["labels"] = Value(Value::List{});
    }

    // The seed, and the guard against a diagram that is zero everywhere (its
    // flipped picture would be the correct one).
    double sum = 0.0;
    bool all_zero = true;
    if (const Value::List* members = diagram_members(correct)) {
        for (const Value& record : *members) {
            const Value* points = record.find("points");
            if (points == nullptr) continue;
            for (const Value& p : points->as_list()) {
                const double v = std::abs(p.at(1).as_number());
                sum += v;
                if (v > 1e-9) all_zero = false;
            }
        }
    }
    if (all_zero) return std::nullopt;

    Value flipped = correct;
    rewrite_points(flipped, [](Value::List pairs) {
        for (Value& p : pairs) p = Value(Value::List{p.at(0), -p.at(1).as_number()});
        return pairs;
    });
    Value wrong = correct;
    rewrite_points(wrong, [](Value::List pairs) {
        double scale = 0.0;
        for (const Value& p : pairs) scale = std::max(scale, std::abs(p.at(1).as_number()));
        if (scale == 0.0) scale = 1.0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const double f = i % 2 == 0 ? -0.25 : 0.35;
            pairs[i] = Value(Value::List{pairs[i].at(0), pairs[i].at(1).as_number() + scale * f});
        }
        return pairs;
    });

    std::mt19937_64 gen(std::bit_cast<std::uint64_t>(core::num::round_to(sum, 6)));
    std::vector<int> order = {0, 1, 2};  // flipped, correct, wrong
    fisher_yates(order, gen);
    Value::List scenes;
    std::size_t answer = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k] == 1) answer = k;
        scenes.push_back(order[k] == 0 ? flipped : order[k] == 1 ? correct : wrong);
    }

    Question q = make("diagram:bmd", "choice", "Which is the correct bending-moment diagram?",
                      LETTERS[answer]);
    q.choices = LETTERS;
    q.section_key = "bmd";
    q.hint_latex = "\\frac{dM}{dx}=V";
    q.difficulty = 3;
    q.meta["choice_scenes"] = Value(std::move(scenes));
    return q;
}

// ---------------------------------------------------------------------------
// Deflection question

std::string vector_direction(double dx, double dy) {
    if (std::hypot(dx, dy) <= 1e-15) return "0";
    if (std::abs(dx) > std::abs(dy)) return dx > 0 ? "right" : "left";
    return dy > 0 ? "up" : "down";
}

std::optional<Question> deflection_question(const solver::result::AnalysisResult& result,
                                            const labels::Labels& labels,
                                            const schema::SolutionDocument* document) {
    using namespace solver::deflection;
    if (!result.deflection) return std::nullopt;
    const Record& d = *result.deflection;
    const auto* from_disp = d.payload_if<FromDisplacement>();
    if (!d.ok || d.symbolic) return std::nullopt;
    if (from_disp != nullptr && !from_disp->real) return std::nullopt;
    if (result.record.is_map()) {
        const Value* real = result.record.find("displacements_real");
        if (real != nullptr && real->is_bool() && !real->as_bool()) return std::nullopt;
    }
    const std::string& method = d.method;
    const std::string section =
        section_key(document, {"deflection", "displacements", "deformed"});

    const auto question = [&](std::string prompt, double expected, std::string direction) {
        Question q = make("deflection:requested", "number+direction", std::move(prompt), expected);
        q.quantity = "deflection";
        q.direction = std::move(direction);
        q.choices = DIRECTION_CHOICES;
        q.section_key = section;
        q.hint_latex = section_hint(document, section, "EI\\,v''(x)=M(x)");
        q.difficulty = 3;
        return q;
    };

    const bool curve_method = method == "double_integration" || method == "moment_area" ||
                              method == "conjugate_beam" || method == "from_displacement_method";
    if (curve_method && d.max) {
        Question q = question(
            "What is the magnitude and direction of the maximum deflection (at x = {x})?",
            std::abs(d.max->v), vector_direction(0.0, d.max->v));
        q.meta["x"] = d.max->x;
        return q;
    }

    if ((method == "unit_load" || method == "castigliano_deflection") && d.value) {
        const double value = *d.value;
        std::pair<double, double> dir{0.0, 1.0};
        Value::List target;
        std::optional<double> x;
        std::string place = "at the requested point";
        if (const auto* ul = d.payload_if<UnitLoad>()) {
            dir = ul->direction;
            if (ul->target.kind == "node") {
                target = {Value("node"), Value(ul->target.node), Value(ul->target.component)};
                place = "at joint " + labels.n(ul->target.node);
            } else if (ul->target.kind == "beam") {
                target = {Value("beam"), Value(ul->target.x)};
                place = "at x = {x}";
                x = ul->target.x;
            }
        }
        Question q = question(
            "What is the magnitude and direction of the deflection " + place + "?",
                              std::abs(value),
                              vector_direction(value * dir.first, value * dir.second));
        q.meta["target"] = Value(std::move(target));
        if (x) q.meta["x"] = *x;
        return q;
    }

    if (method == "from_displacement_method" && from_disp != nullptr && from_disp->peak &&
        from_disp->peak->magnitude != 0.0) {
        const Peak& peak = *from_disp->peak;
        Value::Map meta;
        std::string place;
        if (peak.member && peak.x) {
            place = "in member " + labels.m(*peak.member) + " (x = {x} from the i-end)";
            meta.insert_or_assign("x", *peak.x);
            meta.insert_or_assign("member", *peak.member);
        } else if (peak.node) {
            place = "at joint " + labels.n(*peak.node);
            meta.insert_or_assign("node", *peak.node);
        } else {
            return std::nullopt;
        }
        Question q = question("What is the size of the largest displacement " + place +
                                  ", and its main direction?",
                              peak.magnitude, vector_direction(peak.ux, peak.uy));
        q.meta = Value(std::move(meta));
        return q;
    }
    return std::nullopt;
}

}  // namespace detail

}  // namespace solution::practice

std::size_t std::hash<solution::practice::Question>::operator()(
    const solution::practice::Question& q) const noexcept {
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t h) {
        seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    const std::hash<std::string> text;
    const auto optional_text = [&](const std::optional<std::string>& t) {
        mix(t ? text(*t) : 0x51ed27u);
    };
    mix(text(q.key));
    mix(text(q.kind));
    mix(text(q.prompt));
    mix(q.expected.index());
    if (const auto* d = std::get_if<double>(&q.expected)) {
        mix(std::hash<double>{}(*d == 0.0 ? 0.0 : *d));  // 0.0 and -0.0 compare equal
    } else if (const auto* t = std::get_if<std::string>(&q.expected)) {
        mix(text(*t));
    } else {
        for (const std::string& label : std::get<std::vector<std::string>>(q.expected)) {
            mix(text(label));
        }
    }
    optional_text(q.quantity);
    optional_text(q.direction);
    for (const std::string& c : q.choices) mix(text(c));
    mix(text(q.section_key));
    mix(text(q.hint_latex));
    mix(std::hash<int>{}(q.difficulty));
    return seed;
}
