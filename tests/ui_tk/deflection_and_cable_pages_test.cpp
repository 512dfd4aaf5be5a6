// A beam with its deflection section and the cable document lay out into
// whole pages that hold every section.  With QV_PAGE_SHEET set to a folder
// the pages are also written there as PNG files, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/os/os.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/paged_layout.hpp"

namespace pl = ui_tk::paged_layout;
namespace ms = model::structure;

namespace {

void write_pages(const std::vector<pl::Page>& pages, const std::string& name) {
    const char* dir = std::getenv("QV_PAGE_SHEET");
    if (dir == nullptr || *dir == '\0') return;
    std::filesystem::create_directories(dir);
    for (std::size_t k = 0; k < pages.size(); ++k)
        platform::os::write_file_atomic(std::filesystem::path(dir) / (name + "-" + std::to_string(k) + ".png"),
                                        platform::gfx::png_bytes(pages[k].image.decode()));
}

void expect_laid_out(const ms::StructuralModel& m, const char* primary,
                     std::optional<std::string> deflection, const std::string& name) {
    SCOPED_TRACE(name);
    const auto doc = test_support::worked_solution(m, primary, {.deflection = deflection});
    ASSERT_TRUE(doc);
    const double s = 1.5;
    const auto pages = pl::layout(doc, s);
    ASSERT_GE(pages.size(), 2u);
    std::vector<std::string> keys;
    for (const pl::Page& p : pages) {
        EXPECT_EQ(p.image.width(), static_cast<int>(816 * s));
        keys.insert(keys.end(), p.sections.begin(), p.sections.end());
    }
    for (const auto& sec : doc->sections)
        EXPECT_NE(std::find(keys.begin(), keys.end(), sec.key), keys.end()) << sec.key;
    write_pages(pages, name);
}

}  // namespace

TEST(DeflectionAndCablePages, BeamByDoubleIntegrationAndMomentArea) {
    const ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 8, 0)}, {ms::Member(1, 1, 2)},
                                {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                {test_support::udl(1, 1, 8.0, 15.0)});
    expect_laid_out(m, "classical_equilibrium", std::string("double_integration"), "beam-di");
    expect_laid_out(m, "classical_equilibrium", std::string("moment_area"), "beam-ma");
}

TEST(DeflectionAndCablePages, ParabolicCable) {
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    for (int k = 0; k <= 4; ++k) {
        const double x = 20.0 * k;
        nodes.emplace_back(k + 1, x, -20.0 * x * (80 - x) / 6400);
        if (k > 0) members.emplace_back(k, k, k + 1);
    }
    const ms::StructuralModel m(nodes, members, {ms::Support(1, "pin"), ms::Support(5, "pin")}, {},
                                {}, std::nullopt, ms::DEFAULT_LOAD_CASE_NAME, "",
                                ms::CableSpec("parabolic", {1, 2, 3, 4, 5}, 5.0, 40.0, 10.0));
    expect_laid_out(m, "cable_analysis", std::nullopt, "cable");
}
