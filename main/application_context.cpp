#include "main/application_context.h"
#include "access/access_decision.h"
#include "config/app_context.h"
#include "assets/app_scheme.h"
#include "assets/asset_table.h"
#include "config/default_icon.h"

#include <memory>

namespace velka::program {

Result<platform::Context> build_application_context(platform::Backend const& backend, config::Configuration configuration)
{
    auto access_table = TRY(access::load_access_table(configuration.service.origin));
    auto assets = std::make_shared<assets::AssetTable const>(assets::builtin_asset_table());
    assets::AppSchemeSettings scheme_settings {
        .app_origin = backend.app_origin(configuration.app_scheme),
        .content_security_policy = configuration.content_security_policy,
        .preconnect_origin = configuration.service.origin,
    };

    platform::Context context;
    context.product_name = configuration.product_name;
    context.app_id = configuration.app_id;
    context.package = config::package_info(configuration);
    context.default_icon = backend.load_default_icon(config::default_icon_png());
    context.app_scheme = configuration.app_scheme;
    context.scheme_handler = [assets, scheme_settings](platform::SchemeRequest const& request) {
        return assets::serve_app_request(*assets, scheme_settings, request);
    };
    if (!configuration.trusted_certificate_file.empty()) {
        context.trusted_certificate_file = configuration.trusted_certificate_file;
        context.trusted_certificate_host = configuration.service.host;
    }
    context.notification_origins = { configuration.service.origin };
    context.download_origins = { configuration.service.origin };
    context.access = access::access_decision(access_table);
    context.program = config::AppContext { std::move(configuration) };
    return context;
}

}
