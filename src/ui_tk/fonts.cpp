#include "ui_tk/fonts.hpp"

#include "mathtex/fonts.hpp"
#include "platform/os/os.hpp"
#include "ui_tk/lru_cache.hpp"

#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace ui_tk::fonts {

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string_view family;
    std::string_view weight;
    std::array<std::string_view, 2> windows;  // candidates in the Windows fonts folder
    std::string_view fallback;                // DejaVu file of the data folder
};

constexpr std::array<Entry, 6> FILES{{
    {"serif", "regular", {"times.ttf", "Times New Roman.ttf"}, "DejaVuSerif.ttf"},
    {"serif", "bold", {"timesbd.ttf", "Times New Roman Bold.ttf"}, "DejaVuSerif-Bold.ttf"},
    {"serif", "italic", {"timesi.ttf", "Times New Roman Italic.ttf"}, "DejaVuSerif-Italic.ttf"},
    {"sans", "regular", {"segoeui.ttf", "arial.ttf"}, "DejaVuSans.ttf"},
    {"sans", "bold", {"segoeuib.ttf", "arialbd.ttf"}, "DejaVuSans-Bold.ttf"},
    {"sans", "italic", {"segoeuii.ttf", "ariali.ttf"}, "DejaVuSans-Oblique.ttf"},
}};

const Entry* entry(std::string_view family, std::string_view weight) {
    for (const Entry& e : FILES)
        if (e.family == family && e.weight == weight) return &e;
    return nullptr;
}

bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// The Windows fonts folder, read once; only Windows has one.
const std::optional<fs::path>& windows_fonts() {
#ifdef _WIN32
    static const std::optional<fs::path> folder =
        fs::path(platform::os::env("WINDIR").value_or("C:\\Windows")) / "Fonts";
#else
    static const std::optional<fs::path> folder;
#endif
    return folder;
}

fs::path fallback_folder() {
    const fs::path data = mathtex::data_folder();
    return data.empty() ? fs::path() : data / "fonts" / "ttf";
}

using PathKey = std::pair<std::string, std::string>;
using FontKey = std::tuple<double, std::string, std::string>;

}  // namespace

namespace detail {

int pixel_size(double size_px) {
    if (!(size_px >= 6.0)) return 6;  // also NaN
    if (size_px > 32767.0) return 32767;
    return static_cast<int>(std::trunc(size_px));
}

std::optional<fs::path> find(const std::optional<fs::path>& windows, const fs::path& fallback,
                             std::string_view family, std::string_view weight) {
    const Entry* e = entry(family, weight);
    if (e == nullptr) return std::nullopt;
    if (windows)
        for (std::string_view name : e->windows) {
            const fs::path p = *windows / fs::path(std::string(name));
            if (file_exists(p)) return p;
        }
    if (fallback.empty()) return std::nullopt;
    const fs::path p = fallback / fs::path(std::string(e->fallback));
    if (file_exists(p)) return p;
    return std::nullopt;
}

}  // namespace detail

std::optional<fs::path> path(std::string_view family, std::string_view weight) {
    static std::mutex mutex;
    static auto* cache = new std::map<PathKey, std::optional<fs::path>>();
    const PathKey key{std::string(family), std::string(weight)};
    {
        std::lock_guard lock(mutex);
        auto it = cache->find(key);
        if (it != cache->end()) return it->second;
    }
    std::optional<fs::path> found = detail::find(windows_fonts(), fallback_folder(), family, weight);
    std::lock_guard lock(mutex);
    cache->emplace(key, found);
    return found;
}

std::shared_ptr<const platform::gfx::TrueTypeFont> font(double size_px, std::string_view family,
                                                        std::string_view weight) {
    static auto* cache = new LruCache<FontKey, std::shared_ptr<const platform::gfx::TrueTypeFont>>(256);
    // NaN has no order; it shares the key of the other sizes that become 6 px.
    const FontKey key{std::isnan(size_px) ? -1.0 : size_px, std::string(family), std::string(weight)};
    if (auto hit = cache->get(key)) return *hit;
    std::optional<fs::path> file = path(family, weight);
    if (!file && weight != "regular") file = path(family, "regular");
    const int px = detail::pixel_size(size_px);
    auto loaded = file ? platform::gfx::TrueTypeFont::load(*file, px) : platform::gfx::TrueTypeFont::default_font(px);
    cache->put(key, loaded);
    return loaded;
}

}  // namespace ui_tk::fonts
