// Every display equation of the Learn book typesets through the program's
// typesetter with the settings of the Learn page's equation images (serif
// text font, 12 pt at 110 dpi), never falling back to plain text.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/build_paths.hpp"
#include "learn/book.hpp"
#include "learn/loader.hpp"
#include "mathtex/typeset.hpp"

namespace {

TEST(LearnEquations, EveryEquationTypesets) {
    const std::filesystem::path folder = std::filesystem::path(core::build_paths::source_root()) / "data" / "learn";
    mathtex::Options options;
    options.font_set = mathtex::FontSet::Serif;
    options.size_pt = 12.0;
    options.dpi = 110.0;
    std::size_t count = 0;
    std::size_t files = 0;
    for (std::string_view id : learn::PART_IDS) {
        if (!std::filesystem::exists(folder / (std::string(id) + ".json"))) continue;
        ++files;
        for (const learn::Section& s : learn::load_part(folder, id).sections) {
            for (const std::string& tex : learn::equations(s.block_list())) {
                const mathtex::Outcome r = mathtex::typeset(tex, options);
                EXPECT_TRUE(r.ok()) << s.id << ": " << tex << "\n  " << r.error << " at " << r.offset;
                ++count;
            }
        }
    }
    EXPECT_GT(count, 0u);
    if (files == learn::PART_IDS.size()) {
        EXPECT_EQ(count, 120u);
    }
}

}  // namespace
