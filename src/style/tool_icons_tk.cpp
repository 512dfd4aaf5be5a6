#include "style/tool_icons_tk.hpp"

#include <map>
#include <string>

namespace style::tool_icons {

namespace tk = platform::tk;

namespace {

// Key "family:kind:size" -> photo.  Used on the Tk thread only.
std::map<std::string, std::shared_ptr<tk::Photo>, std::less<>>& cache() {
    static std::map<std::string, std::shared_ptr<tk::Photo>, std::less<>> photos;
    return photos;
}

}  // namespace

std::size_t cache_size() { return cache().size(); }

std::shared_ptr<tk::Photo> icon(tk::Interp& interp, std::string_view family, std::string_view kind, int size,
                                const tk::Widget&) {
    const std::string key = std::string(family) + ":" + std::string(kind) + ":" + std::to_string(size);
    auto& photos = cache();
    if (auto it = photos.find(key); it != photos.end()) {
        try {
            // "image width" through the photo's own interpreter: fails once
            // the image was deleted or its interpreter is gone.
            (void)it->second->width();
            return it->second;
        } catch (const tk::TclError&) {
            photos.erase(it);
        }
    }
    const platform::gfx::Image image = render(family, kind, size);
    auto photo = std::make_shared<tk::Photo>(interp.photo());
    photo->put_argb32_premultiplied(image.data(), image.width(), image.height(), image.stride());
    photos[key] = photo;
    return photo;
}

}  // namespace style::tool_icons
