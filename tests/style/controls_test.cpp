#include "style/controls.hpp"

#include <gtest/gtest.h>

#include <string>

using style::controls::sentence;

// The captions of the interface, in and out.
TEST(Sentence, CaptionsOfTheInterface) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Live Load Patterns", "Live load patterns"},          // later words lowered
        {"LIVE LOAD DISPLAY", "Live load display"},            // heading in capitals lowered first
        {"GEOMETRY & SUPPORTS", "Geometry & supports"},
        {"NSCP 2015 TOOLS", "Nscp 2015 tools"},                // acronym lowered with the heading
        {"UDL", "UDL"},                                        // a single acronym stays
        {"NSCP 2015 Tools", "NSCP 2015 tools"},
        {"Snap Grid (F8)", "Snap grid (F8)"},                  // digit keeps the word
        {"E (MPa)", "E (mpa)"},
        {"Hinge/Pin Support (vertical)", "Hinge/Pin support (vertical)"},
        {"kN per metre", "KN per metre"},
        {"Moment Of Inertia I", "Moment of inertia i"},        // one capital is no acronym
        {"Steel A36 grade", "Steel A36 grade"},
        {"Yield strength Fy", "Yield strength fy"},
        {"Area (m\u00b2)", "Area (m\u00b2)"},                  // superscript two is a digit
        {"Section Ixx (mm\u2074)", "Section ixx (mm\u2074)"},
        {"", ""},
        {"12", "12"},
        {"  two  Words\nHere ", "  Two  words\nhere "},        // white space kept exactly
        {"\u00e9TUDE Du Sol", "\u00c9TUDE du sol"},            // first word is an acronym: unchanged
        {"Updating Quorvane", "Updating Quorvane"},            // the program's name is a proper noun
        {"About Quorvane's Tools", "About Quorvane's tools"},
        {"About Quorvanes Tools", "About quorvanes tools"},   // another word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(sentence(c.in), c.out);
    }
}
