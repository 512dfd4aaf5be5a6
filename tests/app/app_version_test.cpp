#include "app_version.hpp"

#include <gtest/gtest.h>

// The numbers of a version text, as the executable's version resource
// takes them.
TEST(AppVersion, VersionTuple) {
    using T = app_version::VersionTuple;
    struct Case {
        const char* text;
        T numbers;
    };
    const Case cases[] = {
        {"1.0.9", {1, 0, 9, 0}},
        {"2.1.0-beta.3+build.7", {2, 1, 0, 0}},
        {"1.0.9+local-1", {1, 0, 9, 0}},
        {"1.0.9-rc+x", {1, 0, 9, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},   // a fifth number is dropped
        {"3", {3, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"1..2", {1, 0, 2, 0}},        // the empty part keeps its place
        {"1.2rc1", {1, 0, 0, 0}},      // a part with a letter is 0 as a whole
        {"ver1.2", {0, 2, 0, 0}},
        {"01.002", {1, 2, 0, 0}},
        {"1.4-alpha.2", {1, 4, 0, 0}},
        {"70000.1", {65535, 1, 0, 0}},  // 16 bits per number in the resource
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(app_version::version_tuple(c.text), c.numbers);
    }
    static_assert(app_version::version_tuple() == T{1, 0, 9, 0});
    EXPECT_EQ(app_version::FILE_EXTENSION, ".qvn");
}
