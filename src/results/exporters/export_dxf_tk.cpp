#include "results/exporters/export_dxf_tk.hpp"

#include "app/app.hpp"
#include "draw/store.hpp"
#include "logic/stores.hpp"
#include "results/exporters/export_dxf.hpp"

namespace results::exporters {

void install_export_hooks(app::Hooks& hooks) {
    hooks.exports.export_dxf = [](app::QuorvaneApp& app, const std::string& destination) {
        // A window without a drawing store exports an empty drawing, which
        // the sheet refuses with its message.
        const draw::DrawingStore empty;
        export_dxf::export_dxf(app.dg ? *app.dg : empty, logic::member_property_assignments(), destination);
    };
}

}  // namespace results::exporters
