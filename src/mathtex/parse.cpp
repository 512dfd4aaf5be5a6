#include "mathtex/parse.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace mathtex {

namespace {

struct Symbol {
    char32_t cp;
    AtomClass cls;
};

const std::map<std::u32string, Symbol>& symbols() {
    using C = AtomClass;
    static const std::map<std::u32string, Symbol> table{
        // Greek
        {U"alpha", {U'\u03B1', C::Ord}}, {U"beta", {U'\u03B2', C::Ord}}, {U"gamma", {U'\u03B3', C::Ord}},
        {U"delta", {U'\u03B4', C::Ord}}, {U"epsilon", {U'\u03F5', C::Ord}}, {U"varepsilon", {U'\u03B5', C::Ord}},
        {U"zeta", {U'\u03B6', C::Ord}}, {U"eta", {U'\u03B7', C::Ord}}, {U"theta", {U'\u03B8', C::Ord}},
        {U"vartheta", {U'\u03D1', C::Ord}}, {U"iota", {U'\u03B9', C::Ord}}, {U"kappa", {U'\u03BA', C::Ord}},
        {U"lambda", {U'\u03BB', C::Ord}}, {U"mu", {U'\u03BC', C::Ord}}, {U"nu", {U'\u03BD', C::Ord}},
        {U"xi", {U'\u03BE', C::Ord}}, {U"pi", {U'\u03C0', C::Ord}}, {U"rho", {U'\u03C1', C::Ord}},
        {U"sigma", {U'\u03C3', C::Ord}}, {U"tau", {U'\u03C4', C::Ord}}, {U"upsilon", {U'\u03C5', C::Ord}},
        {U"phi", {U'\u03D5', C::Ord}}, {U"varphi", {U'\u03C6', C::Ord}}, {U"chi", {U'\u03C7', C::Ord}},
        {U"psi", {U'\u03C8', C::Ord}}, {U"omega", {U'\u03C9', C::Ord}}, {U"Gamma", {U'\u0393', C::Ord}},
        {U"Delta", {U'\u0394', C::Ord}}, {U"Theta", {U'\u0398', C::Ord}}, {U"Lambda", {U'\u039B', C::Ord}},
        {U"Xi", {U'\u039E', C::Ord}}, {U"Pi", {U'\u03A0', C::Ord}}, {U"Sigma", {U'\u03A3', C::Ord}},
        {U"Upsilon", {U'\u03A5', C::Ord}}, {U"Phi", {U'\u03A6', C::Ord}}, {U"Psi", {U'\u03A8', C::Ord}},
        {U"Omega", {U'\u03A9', C::Ord}},
        // Binary operators
        {U"cdot", {U'\u22C5', C::Bin}}, {U"times", {U'\u00D7', C::Bin}}, {U"pm", {U'\u00B1', C::Bin}},
        {U"mp", {U'\u2213', C::Bin}}, {U"ast", {U'\u2217', C::Bin}},
        // Relations and arrows
        {U"leq", {U'\u2264', C::Rel}}, {U"le", {U'\u2264', C::Rel}}, {U"geq", {U'\u2265', C::Rel}},
        {U"ge", {U'\u2265', C::Rel}}, {U"neq", {U'\u2260', C::Rel}}, {U"ne", {U'\u2260', C::Rel}},
        {U"approx", {U'\u2248', C::Rel}}, {U"propto", {U'\u221D', C::Rel}}, {U"in", {U'\u2208', C::Rel}},
        {U"perp", {U'\u22A5', C::Rel}}, {U"equiv", {U'\u2261', C::Rel}}, {U"sim", {U'\u223C', C::Rel}},
        {U"to", {U'\u2192', C::Rel}}, {U"rightarrow", {U'\u2192', C::Rel}}, {U"leftarrow", {U'\u2190', C::Rel}},
        {U"uparrow", {U'\u2191', C::Rel}}, {U"downarrow", {U'\u2193', C::Rel}},
        {U"Rightarrow", {U'\u21D2', C::Rel}}, {U"Leftarrow", {U'\u21D0', C::Rel}},
        {U"Longrightarrow", {U'\u27F9', C::Rel}}, {U"Leftrightarrow", {U'\u21D4', C::Rel}},
        // Ordinary symbols
        {U"partial", {U'\u2202', C::Ord}}, {U"prime", {U'\u2032', C::Ord}}, {U"infty", {U'\u221E', C::Ord}},
        {U"checkmark", {U'\u2713', C::Ord}}, {U"nabla", {U'\u2207', C::Ord}},
        {U"ldots", {U'\u2026', C::Inner}}, {U"cdots", {U'\u22EF', C::Inner}},
        // Delimiters used as plain symbols
        {U"langle", {U'\u27E8', C::Open}}, {U"rangle", {U'\u27E9', C::Close}},
        {U"{", {U'{', C::Open}}, {U"}", {U'}', C::Close}}, {U"lbrace", {U'{', C::Open}},
        {U"rbrace", {U'}', C::Close}}, {U"|", {U'\u2016', C::Ord}}, {U"vert", {U'|', C::Ord}},
    };
    return table;
}

const std::map<std::u32string, char32_t>& big_operators() {
    static const std::map<std::u32string, char32_t> table{
        {U"sum", U'\u2211'}, {U"prod", U'\u220F'}, {U"int", U'\u222B'}, {U"iint", U'\u222C'}, {U"oint", U'\u222E'},
    };
    return table;
}

bool is_operator_name(const std::u32string& name) {
    static const std::u32string names[] = {U"max", U"min",  U"sin", U"cos", U"tan", U"sinh",
                                           U"cosh", U"tanh", U"log", U"ln",  U"exp", U"lim"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Spaces in maths units (1/18 em); quads in em.
std::optional<Atom> space_command(const std::u32string& name) {
    Atom a;
    a.kind = Kind::Space;
    if (name == U" ") a.word_space = true;
    else if (name == U",") a.space_mu = 3;
    else if (name == U":" || name == U">") a.space_mu = 4;
    else if (name == U";") a.space_mu = 5;
    else if (name == U"!") a.space_mu = -3;
    else if (name == U"quad") a.space_em = 1;
    else if (name == U"qquad") a.space_em = 2;
    else return std::nullopt;
    return a;
}

bool is_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v'; }

std::u32string decode(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n = 0;
        char32_t cp = 0;
        if (c < 0x80) { cp = c; n = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 3; }
        else throw TexError("invalid UTF-8 text", out.size());
        if (n > 0 && i + static_cast<std::size_t>(n) >= s.size())
            throw TexError("invalid UTF-8 text", out.size());
        for (int k = 1; k <= n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) throw TexError("invalid UTF-8 text", out.size());
            cp = (cp << 6) | (cc & 0x3F);
        }
        const char32_t min[] = {0, 0x80, 0x800, 0x10000};
        if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw TexError("invalid UTF-8 text", out.size());
        out.push_back(cp);
        i += static_cast<std::size_t>(n) + 1;
    }
    return out;
}

struct Mode {
    Weight weight = Weight::Regular;
    bool roman = false;  // inside \mathrm
};

class Parser {
public:
    explicit Parser(std::u32string src) : s_(std::move(src)) {}

    std::vector<Atom> formula() {
        std::vector<Atom> list = mlist(Mode{}, End::Eof);
        return list;
    }

private:
    enum class End { Eof, Brace, Right };

    [[noreturn]] void fail(const std::string& message) const { throw TexError(message, i_); }
    [[noreturn]] void fail_at(const std::string& message, std::size_t at) const { throw TexError(message, at); }

    bool at_end() const { return i_ >= s_.size(); }
    char32_t peek() const { return s_[i_]; }
    void skip_space() {
        while (!at_end() && is_space(peek())) ++i_;
    }

    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.depth_ > MAX_NESTING) p.fail("the formula is nested too deeply");
        }
        ~Nest() { --p.depth_; }
    };

    // A control sequence after its backslash: a run of letters, or one
    // other character.
    std::u32string command_name() {
        const std::size_t start = i_;
        if (at_end()) fail("a backslash ends the formula");
        if (is_letter(peek())) {
            while (!at_end() && is_letter(peek())) ++i_;
        } else {
            ++i_;
        }
        return s_.substr(start, i_ - start);
    }

    // The atom that a script or prime attaches to: the last atom of the
    // list, or a new empty one.
    Atom& script_base(std::vector<Atom>& list) {
        if (list.empty() || list.back().kind == Kind::Space) {
            Atom empty;
            empty.kind = Kind::Group;
            list.push_back(std::move(empty));
        }
        return list.back();
    }

    std::vector<Atom> mlist(Mode mode, End end) {
        Nest nest(*this);
        std::vector<Atom> list;
        for (;;) {
            skip_space();
            if (at_end()) {
                if (end == End::Brace) fail("unbalanced braces: a \"{\" is not closed");
                if (end == End::Right) fail("\\left without a matching \\right");
                break;
            }
            const std::size_t here = i_;
            const char32_t c = peek();
            if (c == U'}') {
                if (end != End::Brace) fail("unbalanced braces: \"}\" without \"{\"");
                ++i_;
                break;
            }
            if (c == U'^' || c == U'_') {
                ++i_;
                Atom& base = script_base(list);
                if (c == U'^') {
                    if (base.has_sup) fail_at("double superscript", here);
                    base.sup = argument(mode);
                    base.has_sup = true;
                } else {
                    if (base.has_sub) fail_at("double subscript", here);
                    base.sub = argument(mode);
                    base.has_sub = true;
                }
                continue;
            }
            if (c == U'\'') {
                ++i_;
                Atom& base = script_base(list);
                if (base.has_sup) fail_at("double superscript", here);
                ++base.primes;
                continue;
            }
            if (c == U'\\') {
                ++i_;
                const std::u32string name = command_name();
                if (name == U"right") {
                    if (end != End::Right) fail_at("\\right without a matching \\left", here);
                    return list;
                }
                command(name, here, mode, list);
                continue;
            }
            list.push_back(single(mode));
        }
        if (mode.roman) hyphens(list);
        return list;
    }

    // In \mathrm a "-" between two letters is a hyphen, not a minus.
    static void hyphens(std::vector<Atom>& list) {
        for (std::size_t k = 1; k + 1 < list.size(); ++k) {
            Atom& a = list[k];
            if (a.kind != Kind::Char || a.cp != U'\u2212' || a.has_sub || a.has_sup || a.primes) continue;
            auto letter = [](const Atom& b) {
                return b.kind == Kind::Char && b.cls == AtomClass::Ord &&
                       (is_letter(b.cp) || (b.cp >= 0x370 && b.cp < 0x400));
            };
            if (letter(list[k - 1]) && letter(list[k + 1])) {
                a.cp = U'-';
                a.cls = AtomClass::Ord;
            }
        }
    }

    Atom char_atom(char32_t cp, AtomClass cls, Mode mode) {
        Atom a;
        a.kind = Kind::Char;
        a.cp = cp;
        a.cls = cls;
        a.weight = mode.weight;
        return a;
    }

    // One literal character of maths mode.
    Atom single(Mode mode) {
        const std::size_t here = i_;
        const char32_t c = s_[i_++];
        using C = AtomClass;
        switch (c) {
        case U'$': case U'&': case U'#': case U'%':
            fail_at(std::string("the character \"") + static_cast<char>(c) + "\" is not allowed", here);
        case U'{': {
            Atom g;
            g.kind = Kind::Group;
            g.body = mlist(mode, End::Brace);
            return g;
        }
        case U'~': {
            Atom a;
            a.kind = Kind::Space;
            a.word_space = true;
            return a;
        }
        case U'+': return char_atom(U'+', C::Bin, mode);
        case U'-': return char_atom(U'\u2212', C::Bin, mode);
        case U'*': return char_atom(U'\u2217', C::Bin, mode);
        case U'=': case U'<': case U'>': return char_atom(c, C::Rel, mode);
        case U':': return char_atom(c, mode.roman ? C::Punct : C::Rel, mode);
        case U',': case U';': return char_atom(c, C::Punct, mode);
        case U'(': case U'[': return char_atom(c, C::Open, mode);
        case U')': case U']': case U'?': case U'!': return char_atom(c, C::Close, mode);
        default: break;
        }
        if (c < 0x20 || c == 0x7F) fail_at("a control character is not allowed", here);
        return char_atom(c, C::Ord, mode);
    }

    // A script or command argument: one token or a braced group.
    std::vector<Atom> argument(Mode mode) {
        skip_space();
        if (at_end()) fail("missing argument");
        const std::size_t here = i_;
        const char32_t c = peek();
        if (c == U'{') {
            ++i_;
            return mlist(mode, End::Brace);
        }
        if (c == U'}' || c == U'^' || c == U'_' || c == U'\'') fail_at("missing argument", here);
        std::vector<Atom> one;
        if (c == U'\\') {
            ++i_;
            const std::u32string name = command_name();
            if (name == U"right") fail_at("\\right without a matching \\left", here);
            Nest nest(*this);
            command(name, here, mode, one);
            if (one.empty()) fail_at("missing argument", here);
            return one;
        }
        Nest nest(*this);
        Atom a = single(mode);
        one.push_back(std::move(a));
        return one;
    }

    // The delimiter after \left, \right or \big…: 0 for ".".
    char32_t delimiter() {
        skip_space();
        if (at_end()) fail("missing delimiter");
        const std::size_t here = i_;
        const char32_t c = s_[i_++];
        switch (c) {
        case U'(': case U')': case U'[': case U']': case U'|': return c;
        case U'.': return 0;
        case U'\\': {
            const std::u32string name = command_name();
            if (name == U"{" || name == U"lbrace") return U'{';
            if (name == U"}" || name == U"rbrace") return U'}';
            if (name == U"langle") return U'\u27E8';
            if (name == U"rangle") return U'\u27E9';
            if (name == U"|") return U'\u2016';
            if (name == U"vert") return U'|';
            break;
        }
        default: break;
        }
        fail_at("unsupported delimiter", here);
    }

    void command(const std::u32string& name, std::size_t here, Mode mode, std::vector<Atom>& list) {
        using C = AtomClass;
        if (auto space = space_command(name)) {
            list.push_back(*space);
            return;
        }
        if (auto it = symbols().find(name); it != symbols().end()) {
            list.push_back(char_atom(it->second.cp, it->second.cls, mode));
            return;
        }
        if (auto it = big_operators().find(name); it != big_operators().end()) {
            Atom a = char_atom(it->second, C::Op, mode);
            a.big_op = true;
            a.integral = name == U"int" || name == U"iint" || name == U"oint";
            list.push_back(std::move(a));
            return;
        }
        if (is_operator_name(name)) {
            Atom a;
            a.kind = Kind::OpName;
            a.cls = C::Op;
            a.text = name;
            list.push_back(std::move(a));
            return;
        }
        if (name == U"frac" || name == U"dfrac") {
            Atom a;
            a.kind = Kind::Fraction;
            a.cls = C::Inner;
            a.display = name == U"dfrac";
            a.body = argument(mode);
            a.den = argument(mode);
            list.push_back(std::move(a));
            return;
        }
        if (name == U"sqrt") {
            skip_space();
            if (!at_end() && peek() == U'[') fail("roots with an index (\\sqrt[…]) are not supported");
            Atom a;
            a.kind = Kind::Radical;
            a.body = argument(mode);
            list.push_back(std::move(a));
            return;
        }
        if (name == U"bar") {
            Atom a;
            a.kind = Kind::Bar;
            a.body = argument(mode);
            list.push_back(std::move(a));
            return;
        }
        if (name == U"mathrm" || name == U"mathbf") {
            Mode inner = mode;
            if (name == U"mathrm") inner.roman = true;
            else inner.weight = Weight::Bold;
            Atom a;
            a.kind = Kind::Group;
            a.body = argument(inner);
            list.push_back(std::move(a));
            return;
        }
        if (name == U"text") {
            list.push_back(text_argument());
            return;
        }
        if (name == U"left") {
            Atom a;
            a.kind = Kind::LeftRight;
            a.cls = C::Inner;
            a.left = delimiter();
            a.body = mlist(mode, End::Right);
            a.right = delimiter();
            list.push_back(std::move(a));
            return;
        }
        static const std::map<std::u32string, int> bigs{{U"big", 1}, {U"Big", 2}, {U"bigg", 3}, {U"Bigg", 4}};
        for (const auto& [stem, size] : bigs) {
            if (name.rfind(stem, 0) != 0) continue;
            const std::u32string rest = name.substr(stem.size());
            C cls;
            if (rest.empty()) cls = C::Ord;
            else if (rest == U"l") cls = C::Open;
            else if (rest == U"r") cls = C::Close;
            else if (rest == U"m") cls = C::Rel;
            else continue;
            Atom a;
            a.kind = Kind::BigDelim;
            a.cls = cls;
            a.big = size;
            a.cp = delimiter();
            list.push_back(std::move(a));
            return;
        }
        std::string ascii;
        for (char32_t c : name) ascii += c < 0x80 ? static_cast<char>(c) : '?';
        if (name == U"\\") fail_at("line breaks (\\\\) are not supported", here);
        fail_at("unknown command \\" + ascii, here);
    }

    // \text{…}: characters kept literally, spaces kept, nested braces
    // allowed, a few spacing commands and escaped braces.
    Atom text_argument() {
        skip_space();
        if (at_end() || peek() != U'{') fail("missing argument");
        ++i_;
        Atom a;
        a.kind = Kind::Text;
        int depth = 1;
        for (;;) {
            if (at_end()) fail("unbalanced braces: a \"{\" is not closed");
            const std::size_t here = i_;
            const char32_t c = s_[i_++];
            if (c == U'{') {
                if (++depth > MAX_NESTING) fail_at("the formula is nested too deeply", here);
                continue;
            }
            if (c == U'}') {
                if (--depth == 0) break;
                continue;
            }
            if (c == U'$' || c == U'&' || c == U'#' || c == U'%' || c == U'^' || c == U'_')
                fail_at(std::string("the character \"") + static_cast<char>(c) + "\" is not allowed in text", here);
            if (c == U'~' || is_space(c)) {
                a.text.push_back(U' ');
                continue;
            }
            if (c == U'\\') {
                const std::u32string name = command_name();
                if (name == U" " || name == U"," || name == U";" || name == U":" || name == U">") a.text.push_back(U' ');
                else if (name == U"quad") a.text += U"  ";
                else if (name == U"qquad") a.text += U"    ";
                else if (name == U"{" || name == U"}") a.text.push_back(name[0]);
                else if (name == U"!") continue;
                else fail_at("unsupported command in \\text", here);
                continue;
            }
            if (c < 0x20 || c == 0x7F) fail_at("a control character is not allowed", here);
            a.text.push_back(c);
        }
        return a;
    }

    std::u32string s_;
    std::size_t i_ = 0;
    int depth_ = 0;
};

}  // namespace

std::vector<Atom> parse(std::string_view src) {
    std::u32string text = decode(src);
    if (std::all_of(text.begin(), text.end(), is_space)) throw TexError("the formula is empty", 0);
    return Parser(std::move(text)).formula();
}

}  // namespace mathtex
