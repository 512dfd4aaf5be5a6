#include "mathtex/layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace mathtex {

namespace {

// Layout constants in em of the current size (simplified TeX values, tuned
// to the DejaVu and STIX faces).
constexpr double RULE = 0.06;              // fraction, radical and accent bars
constexpr double NULL_DELIMITER = 0.12;    // space beside a fraction
constexpr double SUP_MIN = 0.381;
constexpr double SUP_MIN_CRAMPED = 0.312;
constexpr double SUP_ABOVE_DEPTH = 0.22;
constexpr double SUB_MIN = 0.277;
constexpr double SUB_TOP_MAX = 0.33;
constexpr double SUP_DROP = 0.277;
constexpr double SUB_DROP = 0.138;
constexpr double SCRIPT_GAP = 0.12;
constexpr double SCRIPT_SPACE = 0.04;
constexpr double INTEGRAL_SUP_SHIFT = 0.12;
constexpr double OPERATOR_SCALE = 1.3;
constexpr double INTEGRAL_SCALE = 1.4;
constexpr double RADICAL_GAP = 0.096;
constexpr double RADICAL_ASCENDER = 0.096;
constexpr double DELIMITER_FACTOR = 0.901;
constexpr double DELIMITER_SHORTFALL = 0.5;
constexpr double STRUT_HEIGHT = 0.8;
constexpr double STRUT_DEPTH = 0.25;
constexpr std::array<double, 4> BIG_SIZES{1.2, 1.8, 2.4, 3.0};
constexpr std::array<double, 4> STYLE_SIZE{1.0, 1.0, 0.7, 0.5};  // D, T, S, SS
constexpr double MIN_SCRIPT_PX = 6.0;

struct Style {
    int level = 1;  // 0 D, 1 T, 2 S, 3 SS
    bool cramped = false;
    bool script() const { return level >= 2; }
};

Style sup_style(Style s) { return {s.level <= 1 ? 2 : 3, s.cramped}; }
Style sub_style(Style s) { return {s.level <= 1 ? 2 : 3, true}; }
Style num_style(Style s) { return {s.level == 0 ? 1 : (s.level == 1 ? 2 : 3), s.cramped}; }
Style den_style(Style s) { return {num_style(s).level, true}; }
Style cramped(Style s) { return {s.level, true}; }

int index_of(AtomClass c) { return static_cast<int>(c); }

// Inter-atom spacing in thin/medium/thick units; negative entries are left
// out in script styles.
constexpr int SPACING[8][8] = {
    //  Ord Op Bin Rel Open Close Punct Inner
    {0, 1, -2, -3, 0, 0, 0, -1},      // Ord
    {1, 1, 0, -3, 0, 0, 0, -1},       // Op
    {-2, -2, 0, 0, -2, 0, 0, -2},     // Bin
    {-3, -3, 0, 0, -3, 0, 0, -3},     // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},         // Open
    {0, 1, -2, -3, 0, 0, 0, -1},      // Close
    {-1, -1, 0, -1, -1, -1, -1, -1},  // Punct
    {-1, 1, -2, -3, -1, 0, -1, -1},   // Inner
};

void fit(Box& b) {
    b.height = 0.0;
    b.depth = 0.0;
    for (const Box& k : b.kids) {
        b.height = std::max(b.height, k.y + k.height);
        b.depth = std::max(b.depth, k.depth - k.y);
    }
}

Box kern(double w) {
    Box b;
    b.kind = BoxKind::Kern;
    b.tag = "space";
    b.width = w;
    return b;
}

class Layout {
public:
    Layout(const Faces& faces, double em_px) : f_(faces), base_(em_px) {}

    Box formula(const std::vector<Atom>& list) {
        Box root = hlist(list, Style{1, false});
        root.tag = "formula";
        root.height = std::max(root.height, STRUT_HEIGHT * base_);
        root.depth = std::max(root.depth, STRUT_DEPTH * base_);
        return root;
    }

private:
    double em(Style s) const {
        return std::max(base_ * STYLE_SIZE[s.level], std::min(MIN_SCRIPT_PX, base_));
    }
    double rule(double em_px) const { return std::max(1.0, std::round(RULE * em_px)); }
    double axis(double em_px) const { return f_.axis * em_px; }

    Box glyph(char32_t cp, Weight weight, double size) const {
        const bool bold = weight == Weight::Bold;
        const auto [face, g] = face_with(bold ? f_.bold : f_.regular, bold ? f_.fallback_bold : f_.fallback_regular, cp);
        if (g == 0) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            throw TexError(std::string("the character ") + code + " is not in the fonts", 0);
        }
        const GlyphMetrics m = face->metrics(g);
        Box b;
        b.kind = BoxKind::Glyph;
        b.face = face;
        b.glyph = g;
        b.size = size;
        b.cp = cp;
        b.width = m.advance * size;
        if (m.has_ink) {
            b.height = std::max(0.0, m.ink_top * size);
            b.depth = std::max(0.0, m.ink_bottom * size);
            b.ink_left = m.ink_left * size;
            b.ink_right = m.ink_right * size;
            b.ink_top = m.ink_top * size;
            b.ink_bottom = m.ink_bottom * size;
        }
        return b;
    }

    Box run(const std::u32string& text, double size, const char* tag) const {
        Box b;
        b.tag = tag;
        double x = 0.0;
        for (char32_t c : text) {
            Box g = glyph(c, Weight::Regular, size);
            g.x = x;
            x += g.width;
            b.kids.push_back(std::move(g));
        }
        b.width = x;
        fit(b);
        return b;
    }

    static AtomClass class_of(const Atom& a) {
        switch (a.kind) {
        case Kind::Char: return a.cls;
        case Kind::Fraction:
        case Kind::LeftRight: return AtomClass::Inner;
        case Kind::BigDelim: return a.cls;
        case Kind::OpName: return AtomClass::Op;
        default: return AtomClass::Ord;
        }
    }

    Box hlist(const std::vector<Atom>& list, Style st) {
        // Classes with binary operators turned ordinary where they have no
        // left operand or no right operand.
        std::vector<AtomClass> cls(list.size(), AtomClass::Ord);
        int prev = -1;
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (list[k].kind == Kind::Space) continue;
            AtomClass c = class_of(list[k]);
            if (c == AtomClass::Bin) {
                if (prev < 0) c = AtomClass::Ord;
                else {
                    const AtomClass p = cls[static_cast<std::size_t>(prev)];
                    if (p == AtomClass::Bin || p == AtomClass::Op || p == AtomClass::Rel || p == AtomClass::Open ||
                        p == AtomClass::Punct)
                        c = AtomClass::Ord;
                }
            }
            if ((c == AtomClass::Rel || c == AtomClass::Close || c == AtomClass::Punct) && prev >= 0 &&
                cls[static_cast<std::size_t>(prev)] == AtomClass::Bin)
                cls[static_cast<std::size_t>(prev)] = AtomClass::Ord;
            cls[k] = c;
            prev = static_cast<int>(k);
        }
        if (prev >= 0 && cls[static_cast<std::size_t>(prev)] == AtomClass::Bin)
            cls[static_cast<std::size_t>(prev)] = AtomClass::Ord;

        const double mu = em(st) / 18.0;
        Box row;
        double x = 0.0;
        int last = -1;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Atom& a = list[k];
            if (a.kind == Kind::Space) {
                const double w = a.word_space ? f_.space * em(st) : (a.space_mu * mu + a.space_em * em(st));
                Box s = kern(w);
                s.x = x;
                x += w;
                row.kids.push_back(std::move(s));
                continue;
            }
            if (last >= 0) {
                const int entry = SPACING[index_of(cls[static_cast<std::size_t>(last)])][index_of(cls[k])];
                if (entry > 0 || (entry < 0 && !st.script())) {
                    const int units = std::abs(entry);
                    const double w = (units == 1 ? 3.0 : units == 2 ? 4.0 : 5.0) * mu;
                    Box s = kern(w);
                    s.x = x;
                    x += w;
                    row.kids.push_back(std::move(s));
                }
            }
            Box b = atom(a, st);
            b.x = x;
            x += b.width;
            row.kids.push_back(std::move(b));
            last = static_cast<int>(k);
        }
        row.width = x;
        fit(row);
        return row;
    }

    Box nucleus(const Atom& a, Style st, bool& char_like) {
        char_like = false;
        const double e = em(st);
        switch (a.kind) {
        case Kind::Char: {
            if (!a.big_op) {
                char_like = true;
                return glyph(a.cp, a.weight, e);
            }
            // Big operators: enlarged and centred on the axis, as text-style
            // operators stand out from the letters beside them.
            Box g = glyph(a.cp, a.weight, e * (a.integral ? INTEGRAL_SCALE : OPERATOR_SCALE));
            g.y = axis(e) - (g.height - g.depth) / 2;
            Box op;
            op.tag = "operator";
            // Slanted integrals reach past their advance; keep the ink inside.
            op.width = std::max(g.width, g.ink_right);
            op.kids.push_back(std::move(g));
            fit(op);
            return op;
        }
        case Kind::Group: return hlist(a.body, st);
        case Kind::Text: return run(a.text, e, "text");
        case Kind::OpName: return run(a.text, e, "operator");
        case Kind::Fraction: return fraction(a, st);
        case Kind::Radical: return radical(a, st);
        case Kind::Bar: {
            char_like = a.body.size() == 1 && a.body[0].kind == Kind::Char && !a.body[0].has_sub &&
                        !a.body[0].has_sup && a.body[0].primes == 0;
            return bar(a, st);
        }
        case Kind::LeftRight: return fenced(a, st);
        case Kind::BigDelim: {
            Box d = delimiter(a.cp, BIG_SIZES[static_cast<std::size_t>(a.big - 1)] * e, st, true);
            d.tag = "big-delimiter";
            return d;
        }
        case Kind::Space: break;
        }
        return Box{};
    }

    static bool only_primes(const std::vector<Atom>& list) {
        return !list.empty() && std::all_of(list.begin(), list.end(), [](const Atom& a) {
                   return a.kind == Kind::Char && a.cp == U'\u2032' && !a.has_sub && !a.has_sup && a.primes == 0;
               });
    }

    Box atom(const Atom& a, Style st) {
        bool char_like = false;
        Box nuc = nucleus(a, st, char_like);
        int primes = a.primes;
        bool has_sup = a.has_sup;
        if (has_sup && primes == 0 && only_primes(a.sup)) {
            primes = static_cast<int>(a.sup.size());
            has_sup = false;
        }
        if (primes == 0 && !has_sup && !a.has_sub) return nuc;

        const double e = em(st);
        Box out;
        nuc.tag = nuc.tag.empty() ? "nucleus" : nuc.tag;
        const double nuc_w = nuc.width;
        const double nuc_h = nuc.height;
        const double nuc_d = nuc.depth;
        out.kids.push_back(std::move(nuc));
        double right = nuc_w;
        double x_sup = nuc_w;
        if (primes > 0) {
            std::u32string marks;
            if (primes == 2) marks = U"\u2033";
            else if (primes == 3) marks = U"\u2034";
            else marks.assign(static_cast<std::size_t>(primes), U'\u2032');
            Box p = run(marks, e, "prime");
            p.x = nuc_w;
            x_sup = nuc_w + p.width;
            right = x_sup;
            out.kids.push_back(std::move(p));
        }
        double u = 0.0, v = 0.0;
        if (!char_like) {
            u = nuc_h - SUP_DROP * e;
            v = nuc_d + SUB_DROP * e;
        }
        Box sup, sub;
        if (has_sup) {
            sup = hlist(a.sup, sup_style(st));
            u = std::max({u, (st.cramped ? SUP_MIN_CRAMPED : SUP_MIN) * e, sup.depth + SUP_ABOVE_DEPTH * e});
        }
        if (a.has_sub) {
            sub = hlist(a.sub, sub_style(st));
            if (!has_sup) {
                v = std::max({v, SUB_MIN * e, sub.height - SUB_TOP_MAX * e});
            } else {
                v = std::max(v, SUB_MIN * e);
                const double gap = (u - sup.depth) - (sub.height - v);
                if (gap < SCRIPT_GAP * e) v += SCRIPT_GAP * e - gap;
            }
        }
        if (has_sup) {
            sup.tag = "superscript";
            sup.x = x_sup + (a.integral ? INTEGRAL_SUP_SHIFT * e : 0.0);
            sup.y = u;
            right = std::max(right, sup.x + sup.width);
            out.kids.push_back(std::move(sup));
        }
        if (a.has_sub) {
            sub.tag = "subscript";
            sub.x = nuc_w;
            sub.y = -v;
            right = std::max(right, sub.x + sub.width);
            out.kids.push_back(std::move(sub));
        }
        out.width = right + ((has_sup || a.has_sub) ? SCRIPT_SPACE * e : 0.0);
        fit(out);
        return out;
    }

    Box fraction(const Atom& a, Style st) {
        const Style fs = a.display ? Style{0, st.cramped} : st;
        const double e = em(fs);
        const double t = rule(e);
        const double ax = axis(e);
        Box num = hlist(a.body, num_style(fs));
        Box den = hlist(a.den, den_style(fs));
        double u, v;
        if (fs.level == 0) {
            u = std::max(0.56 * e, ax + t / 2 + 0.14 * e + num.depth);
            v = std::max(0.62 * e, den.height + 0.14 * e + t / 2 - ax);
        } else {
            u = std::max(0.403 * e, ax + t / 2 + 0.096 * e + num.depth);
            v = std::max(0.268 * e, den.height + 0.096 * e + t / 2 - ax);
        }
        const double w = std::max(num.width, den.width);
        const double pad = NULL_DELIMITER * e;
        num.tag = "numerator";
        num.x = pad + (w - num.width) / 2;
        num.y = u;
        den.tag = "denominator";
        den.x = pad + (w - den.width) / 2;
        den.y = -v;
        Box bar;
        bar.kind = BoxKind::Rule;
        bar.tag = "fraction-bar";
        bar.x = pad;
        bar.y = ax - t / 2;
        bar.width = w;
        bar.height = t;
        bar.thickness = t;
        Box out;
        out.tag = "fraction";
        out.kids.push_back(std::move(num));
        out.kids.push_back(std::move(bar));
        out.kids.push_back(std::move(den));
        out.width = w + 2 * pad;
        fit(out);
        return out;
    }

    Box radical(const Atom& a, Style st) {
        const double e = em(st);
        const double t = rule(e);
        Box body = hlist(a.body, cramped(st));
        const double top = body.height + RADICAL_GAP * e + t;
        const double bottom = -std::max(body.depth + 0.05 * e, 0.2 * e);
        const double h = top - bottom;
        const double sw = (0.56 + 0.1 * std::max(0.0, h / e - 1.0)) * e;
        Box surd;
        surd.kind = BoxKind::Surd;
        surd.tag = "surd";
        surd.y = bottom;
        surd.width = sw;
        surd.height = h;
        surd.thickness = t;
        Box bar;
        bar.kind = BoxKind::Rule;
        bar.tag = "radical-bar";
        bar.x = sw;
        bar.y = top - t;
        bar.width = body.width + 0.1 * e;
        bar.height = t;
        bar.thickness = t;
        body.tag = "radicand";
        body.x = sw + 0.05 * e;
        Box out;
        out.tag = "radical";
        const double w = sw + body.width + 0.15 * e;
        out.kids.push_back(std::move(surd));
        out.kids.push_back(std::move(bar));
        out.kids.push_back(std::move(body));
        out.width = w;
        fit(out);
        out.height = std::max(out.height, top + RADICAL_ASCENDER * e);
        return out;
    }

    Box bar(const Atom& a, Style st) {
        const double e = em(st);
        const double t = rule(e);
        Box body = hlist(a.body, cramped(st));
        Box line;
        line.kind = BoxKind::Rule;
        line.tag = "accent-bar";
        line.x = 0.05 * e;
        line.y = body.height + 0.1 * e;
        line.width = std::max(body.width - 0.1 * e, t);
        line.height = t;
        line.thickness = t;
        Box out;
        out.tag = "accent";
        out.width = body.width;
        out.kids.push_back(std::move(body));
        out.kids.push_back(std::move(line));
        fit(out);
        return out;
    }

    // A delimiter `total` pixels tall centred on the axis: the font's glyph
    // when that is tall enough, else a drawn shape.
    Box delimiter(char32_t cp, double total, Style st, bool force_path) {
        const double e = em(st);
        if (cp == 0) return kern(NULL_DELIMITER * e);
        Box g = glyph(cp, Weight::Regular, e);
        if (!force_path && total <= g.height + g.depth) return g;
        const double ax = axis(e);
        const double r = total / e;  // height in em
        double w;
        switch (cp) {
        case U'(': case U')': w = std::min(0.39 + 0.05 * (r - 1.0), 0.8); break;
        case U'[': case U']': w = std::min(0.36 + 0.03 * (r - 1.0), 0.6); break;
        case U'{': case U'}': w = std::min(0.5 + 0.04 * (r - 1.0), 0.9); break;
        case U'\u27E8': case U'\u27E9': w = std::min(0.4 + 0.06 * (r - 1.0), 0.8); break;
        case U'\u2016': w = 0.5; break;
        default: w = 0.3; break;
        }
        Box d;
        d.kind = BoxKind::Delimiter;
        d.cp = cp;
        d.width = std::max(w, 0.3) * e;
        d.height = ax + total / 2;
        d.depth = total / 2 - ax;
        d.thickness = std::max(1.0, 0.075 * e);
        return d;
    }

    Box fenced(const Atom& a, Style st) {
        const double e = em(st);
        const double ax = axis(e);
        Box inner = hlist(a.body, st);
        const double half = std::max(inner.height - ax, inner.depth + ax);
        const double total = std::max(2 * half * DELIMITER_FACTOR, 2 * half - DELIMITER_SHORTFALL * e);
        Box left = delimiter(a.left, total, st, false);
        Box right = delimiter(a.right, total, st, false);
        left.tag = "left";
        right.tag = "right";
        Box out;
        out.tag = "fenced";
        double x = 0.0;
        left.x = x;
        x += left.width;
        inner.x = x;
        x += inner.width;
        right.x = x;
        x += right.width;
        out.kids.push_back(std::move(left));
        out.kids.push_back(std::move(inner));
        out.kids.push_back(std::move(right));
        out.width = x;
        fit(out);
        return out;
    }

    const Faces& f_;
    double base_;
};

}  // namespace

Box layout(const std::vector<Atom>& formula, const Faces& faces, double em_px) {
    return Layout(faces, em_px).formula(formula);
}

}  // namespace mathtex
