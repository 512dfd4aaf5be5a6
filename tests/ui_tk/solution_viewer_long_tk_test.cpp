// The solution viewer on a long document: the worked solution of a 10 × 10
// storey frame (a few hundred pages, a free body per member).  The first
// pages show while the rest are still being laid out; once all are, only
// the pages near the view are painted and become photos, and
// scrolling away lets go of the photos and paintings left behind.  With $QV_VIEWER_FRAME_SIZE the frame has
// that many storeys and bays; with $QV_VIEWER_SHOT_DIR a screenshot of
// the first page shown and of the middle of the document (as soon as it is
// in view, and once painted) is taken there.
#include "ui_tk/solution_viewer_tk.hpp"

#include "app/commands.hpp"
#include "support/frame_viewer_host.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace pl = ui_tk::paged_layout;
namespace sv = ui_tk::solution_viewer;
namespace tk = platform::tk;

namespace {

int frame_size() {
    const char* n = std::getenv("QV_VIEWER_FRAME_SIZE");
    return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 10;
}

class FrameHost : public test_support::FrameViewerHost {
public:
    explicit FrameHost(tk::Interp& t) : FrameViewerHost(t, frame_size()) {}
};

class LongViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tk.call({"wm", "geometry", ".", "1200x820+0+0"});
        tk.call({"wm", "deiconify", "."});
    }
    // A page of the long document may take a while on a busy, sanitized
    // run: its worker stops at the next page.
    void TearDown() override { EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60))); }

    // Whether sheet k of the canvas shows a photo.
    bool shows_photo(const ui_tk::SolutionViewer& v, std::size_t k) {
        const auto items = tk.call({v.canvas, "find", "withtag", "page"}).as_strings();
        if (2 * k + 1 >= items.size()) return false;
        return !tk.call({v.canvas, "itemcget", items[2 * k + 1], "-image"}).str().empty();
    }
    std::vector<int> in_view(const ui_tk::SolutionViewer& v) {
        std::vector<sv::Size> sizes;
        for (const auto& p : *v.pages) sizes.push_back(sv::page_size(p.image.width(), p.image.height(), v.zoom));
        const double top = tk.call({v.canvas, "canvasy", 0}).as_double();
        const int height = static_cast<int>(tk.call({"winfo", "height", v.canvas}).as_int());
        return sv::visible_pages(v.page_offsets, sizes, top, height);
    }
    int painted(const ui_tk::SolutionViewer& v) {
        int n = 0;
        for (const auto& p : *v.pages) n += p.is_painted() ? 1 : 0;
        return n;
    }
    // The resident memory of the process in MB (0 where it cannot be read).
    static long resident_mb() {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
        return 0;
    }
    void shot(const std::string& name) {
        const char* dir = std::getenv("QV_VIEWER_SHOT_DIR");
        if (dir == nullptr || *dir == '\0') return;
        const std::string cmd = "import -window root '" + std::string(dir) + "/" + name + ".png'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    test_support::PrivateFolders folders;
    tk::Interp tk;
    FrameHost host{tk};
};

}  // namespace

TEST_F(LongViewerTest, ShowsTheFirstPageSoonAndKeepsPhotosNearTheView) {
    const auto start = std::chrono::steady_clock::now();
    auto v = ui_tk::show(host, tk.root());
    const auto since_start = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return v->pages && !v->pages->empty() && shows_photo(*v, 0); },
                                         300000));
    const double cover_s = since_start();
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return shows_photo(*v, 1); }, 300000));
    const double first_page_s = since_start();
    RecordProperty("cover_ms", static_cast<int>(cover_s * 1000));
    RecordProperty("first_content_page_ms", static_cast<int>(first_page_s * 1000));
    std::printf("cover shown after %.2f s, first content page after %.2f s (%zu pages laid out then)\n", cover_s,
                first_page_s, v->pages->size());
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return !v->busy; }, 300000));
    std::printf("every page laid out after %.2f s\n", since_start());
    const int n = static_cast<int>(v->pages->size());
    ASSERT_GT(n, sv::SMALL_DOCUMENT_PAGES);
    shot("long-1-first-page");

    // While idle, only the pages near the view are painted and converted.
    const auto seen = in_view(*v);
    ASSERT_FALSE(seen.empty());
    const int near = static_cast<int>(sv::pages_near(seen.front(), seen.back(), sv::AHEAD_PAGES, n).size());
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return v->converted_pages() == near; }, 120000));
    test_support::pump_for(tk, 500);
    EXPECT_EQ(v->converted_pages(), near);
    EXPECT_LE(painted(*v), near);
    EXPECT_FALSE(shows_photo(*v, static_cast<std::size_t>(seen.back() + sv::AHEAD_PAGES + 1)));

    // In the middle of the document: the pages there show, with their hover
    // regions, and the photos near the cover are let go.
    tk.call({v->canvas, "yview", "moveto", 0.5});
    tk.update();
    shot("long-2-middle-laying-out");
    const auto middle = in_view(*v);
    ASSERT_FALSE(middle.empty());
    ASSERT_GT(middle.front(), sv::KEPT_PAGES + sv::AHEAD_PAGES + 2);
    // Every page in view shows once painted; the pages are painted one by
    // one, so the wait is for the last of them.
    ASSERT_TRUE(test_support::pump_until(tk,
                                         [&] {
                                             return std::all_of(middle.begin(), middle.end(), [&](int k) {
                                                 return shows_photo(*v, static_cast<std::size_t>(k));
                                             });
                                         },
                                         180000));
    for (int k : middle) EXPECT_TRUE((*v->pages)[static_cast<std::size_t>(k)].is_painted()) << k;
    EXPECT_FALSE(shows_photo(*v, 0));
    EXPECT_FALSE(shows_photo(*v, 1));
    // The pages near the cover are no longer held painted either.
    EXPECT_FALSE((*v->pages)[0].is_painted());
    EXPECT_FALSE((*v->pages)[1].is_painted());
    test_support::pump_for(tk, 1500);
    EXPECT_LE(v->converted_pages(), static_cast<int>(middle.size()) + 2 * sv::AHEAD_PAGES);
    EXPECT_LE(painted(*v), static_cast<int>(middle.size()) + 2 * sv::KEPT_PAGES);
    RecordProperty("resident_MB_in_the_middle", static_cast<int>(resident_mb()));
    std::printf("resident memory in the middle: %ld MB, %d photos, %d pages painted\n", resident_mb(),
                v->converted_pages(), painted(*v));
    shot("long-2-middle");

    // Back at the first content page: painted and shown again.
    const auto region = tk.call({v->canvas, "cget", "-scrollregion"}).as_doubles();
    ASSERT_EQ(region.size(), 4u);
    tk.call({v->canvas, "yview", "moveto", v->page_offsets[1].y / region[3]});
    tk.update();
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return shows_photo(*v, 1); }, 180000));
    EXPECT_TRUE((*v->pages)[1].is_painted());
    test_support::pump_for(tk, 500);
    shot("long-3-first-content-page");
}
