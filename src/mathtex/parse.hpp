// The markup the typesetter reads: TeX-style inline mathematics, parsed
// into a list of atoms (TeX's noads).
//
// Supported: groups; "^" and "_" in either order, primes (joining the
// superscript), \frac and \dfrac, \sqrt{…}, \left…\right with ( ) [ ] | .
// \{ \} \langle \rangle \|, \big \Big \bigg \Bigg (with l/r/m), \bar,
// \mathrm, \mathbf, \text, operator names, Greek letters, relations,
// arrows, binary operators, big operators and the spaces
// "\ " "~" \, \: \> \; \! \quad \qquad.  Whitespace is ignored outside
// \text.  Anything else is a TexError with its offset (in code points).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mathtex {

enum class AtomClass { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

enum class Kind {
    Char,       // one glyph: `cp`
    Group,      // `body` (also \mathrm and \mathbf arguments)
    Fraction,   // `body` numerator, `den` denominator, `display`
    Radical,    // `body` radicand
    Bar,        // `body` under a bar accent
    LeftRight,  // `left`, `body`, `right` (0 = the null delimiter ".")
    BigDelim,   // `cp` at size `big` (1..4)
    Text,       // `text` in the text face
    OpName,     // `text` set upright as an operator
    Space,      // `space_mu` (maths units) or `space_em`, or a word space
};

enum class Weight { Regular, Bold };

struct Atom {
    Kind kind = Kind::Char;
    AtomClass cls = AtomClass::Ord;
    char32_t cp = 0;
    Weight weight = Weight::Regular;
    std::vector<Atom> body;
    std::vector<Atom> den;
    bool display = false;
    char32_t left = 0;
    char32_t right = 0;
    int big = 0;
    std::u32string text;
    double space_mu = 0.0;
    double space_em = 0.0;
    bool word_space = false;
    bool big_op = false;   // \sum, \int, …
    bool integral = false;

    // Scripts.
    int primes = 0;
    bool has_sup = false;
    bool has_sub = false;
    std::vector<Atom> sup;
    std::vector<Atom> sub;
};

class TexError : public std::runtime_error {
public:
    TexError(const std::string& message, std::size_t offset)
        : std::runtime_error(message), offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

inline constexpr int MAX_NESTING = 64;

// Parses `src` (UTF-8).  Throws TexError for markup outside the supported
// set, unbalanced braces, a missing argument, a double script, an
// unmatched \left or \right, nesting deeper than MAX_NESTING, "\sqrt[",
// a bare "$", "&", "#" or "%", invalid UTF-8 or a blank formula.
std::vector<Atom> parse(std::string_view src);

}  // namespace mathtex
