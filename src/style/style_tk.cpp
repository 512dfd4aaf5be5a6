#include "style/style_tk.hpp"

#include "style/ribbon_kit_tk.hpp"

namespace style::style {

platform::tk::Widget group(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view title) {
    return ribbon_kit::detail::command_group(tk, path, title, 6);
}

}  // namespace style::style
