// The web server as the executable sees it: forwarded to libtova-serve.so, opened by the first
// run that serves, so that no other run loads cpp-httplib, OpenSSL and brotli.
#include "host/common/project_module.h"
#include "host/serve/serve_module/serve_interface.h"
#include "host/serve/web_server.h"

namespace host {

namespace {

using ServeModule = ProjectModule<serve_module::Interface>;

const ServeModule& loaded_module() {
    static const ServeModule loaded("libtova-serve.so", serve_module::kInterfaceSymbol,
                                    "browser view's server", serve_module::kInterfaceVersion);
    return loaded;
}

}  // namespace

struct WebServer::Impl {
    const serve_module::Interface& module;
    serve_module::Server* server;
};

WebServer::WebServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebServer::~WebServer() {
    impl_->module.destroy(impl_->server);
}

std::unique_ptr<WebServer> WebServer::start(const ServeSettings& settings, PublishedView& view,
                                            ControlQueue& control, std::string* error) {
    const ServeModule& loaded = loaded_module();
    if (loaded.table == nullptr) {
        *error = loaded.error;
        return nullptr;
    }
    serve_module::Server* server = loaded.table->start(settings, view, control, error);
    if (server == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<WebServer>(
        new WebServer(std::make_unique<Impl>(Impl{*loaded.table, server})));
}

int WebServer::port() const {
    return impl_->module.port(impl_->server);
}

void WebServer::stop() {
    impl_->module.stop(impl_->server);
}

}  // namespace host
