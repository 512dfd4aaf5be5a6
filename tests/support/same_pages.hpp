// Two layouts of one document painted page for page: the same number of
// pages, each the same size and the same pixels.  Each page is let go of
// once compared, so a long document holds two pages' pixels at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ui_tk/paged_layout.hpp"

namespace test_support {

inline void expect_same_pages(const std::vector<ui_tk::paged_layout::Page>& pages,
                              const std::vector<ui_tk::paged_layout::Page>& known) {
    ASSERT_EQ(pages.size(), known.size());
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const auto a = pages[k].painted()->image.decode(), b = known[k].painted()->image.decode();
        ASSERT_EQ(a.width(), b.width()) << "page " << k + 1;
        ASSERT_EQ(a.height(), b.height()) << "page " << k + 1;
        EXPECT_TRUE(a.same_pixels(b)) << "page " << k + 1;
        pages[k].unpaint(), known[k].unpaint();
    }
}

}  // namespace test_support
