// Texts made fit for the files they go to: every rule on a hostile text,
// ordinary texts byte for byte unchanged.
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace text = core::text;

TEST(FileText, OrdinaryTextsComeBackByteForByte) {
    for (const std::string t : {"", "Simply supported beam \u2014 10 m span", "Tr\u00e4ger \u03c3 = 5 kN/m\u00b2",
                                "a\tb\nc", "R&D <draft> \"q\" 'a'", "x_0041_ _x004_ _x00411 _xG041_ _X0041_",
                                "\uFFFD replacement", "\U0001F3D7 \u202Eabc\u202C \u062C\u0633\u0631",
                                "\uFFFD\U0010FFFD\uFDCF\uFDF0"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(text::valid_utf8(t), t);
        EXPECT_EQ(text::xml_text(t), t);
        EXPECT_EQ(text::ooxml_text(t), t);
        EXPECT_EQ(text::interchange_text(t), t);
    }
}

TEST(FileText, EachRuleOnHostileTexts) {
    struct Case {
        const char* name;
        std::string in, utf8, xml, ooxml, interchange;
    } cases[] = {
        // One U+FFFD per byte that is no part of a valid sequence.
        {"invalid bytes", "a\xC3 b\xFF c\xE2\x82", "a\uFFFD b\uFFFD c\uFFFD\uFFFD", "a\uFFFD b\uFFFD c\uFFFD\uFFFD",
         "a\uFFFD b\uFFFD c\uFFFD\uFFFD", "a\uFFFD b\uFFFD c\uFFFD\uFFFD"},
        {"surrogate and overlong forms", "\xED\xA0\x80|\xC0\xAF|\xF4\x90\x80\x80",
         "\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD",
         "\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD"},
        // NUL and the other C0 controls go; tab, LF, CR and DEL stay.
        {"controls", std::string("a\0b\x01\x1F\x7F\t\n\rc", 10), std::string("a\0b\x01\x1F\x7F\t\n\rc", 10),
         "ab\x7F\t\n\rc", "ab\x7F\t\n_x000D_c", "ab\x7F\t\n\rc"},
        {"noncharacters", "A\uFFFEB\uFFFFC\uFDD0D\uFDEFE\U0001FFFEF\U0010FFFF", "A\uFFFEB\uFFFFC\uFDD0D\uFDEFE\U0001FFFEF\U0010FFFF",
         "ABC\uFDD0D\uFDEFE\U0001FFFEF\U0010FFFF", "ABC\uFDD0D\uFDEFE\U0001FFFEF\U0010FFFF", "ABCDEF"},
        // Only "_x", four hexadecimal digits and "_" read as an escape.
        {"escapes", "_x0041_ _x005F_ _x00e9_ __x0042__ _x0041_x0042_", "_x0041_ _x005F_ _x00e9_ __x0042__ _x0041_x0042_",
         "_x0041_ _x005F_ _x00e9_ __x0042__ _x0041_x0042_",
         "_x005F_x0041_ _x005F_x005F_ _x005F_x00e9_ __x005F_x0042__ _x005F_x0041_x005F_x0042_",
         "_x0041_ _x005F_ _x00e9_ __x0042__ _x0041_x0042_"},
        // The escape of a carriage return completes an "_xHHHH" before it.
        {"escape before a carriage return", "_x0041\r|\rx0041_", "_x0041\r|\rx0041_", "_x0041\r|\rx0041_",
         "_x005F_x0041_x000D_|_x000D_x0041_", "_x0041\r|\rx0041_"},
        // A forbidden character between the pieces does not make an escape.
        {"escape after a dropped control", "_x00\x01" "41_", "_x00\x01" "41_", "_x0041_", "_x005F_x0041_", "_x0041_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::valid_utf8(c.in), c.utf8);
        EXPECT_EQ(text::xml_text(c.in), c.xml);
        EXPECT_EQ(text::ooxml_text(c.in), c.ooxml);
        EXPECT_EQ(text::interchange_text(c.in), c.interchange);
    }
}

}  // namespace
