// libtova-serve.so's one exported function: its WebServer (web_server.cpp, built into the module
// with every symbol hidden) behind the table the host calls.
#include "host/serve/serve_module/serve_interface.h"

namespace {

using host::serve_module::Server;

host::WebServer* server_of(Server* server) {
    return reinterpret_cast<host::WebServer*>(server);
}

Server* start(const host::ServeSettings& settings, host::PublishedView& view,
              host::ControlQueue& control, std::string* error) {
    return reinterpret_cast<Server*>(
        host::WebServer::start(settings, view, control, error).release());
}

int port(const Server* server) {
    return reinterpret_cast<const host::WebServer*>(server)->port();
}

void stop(Server* server) {
    server_of(server)->stop();
}

void destroy(Server* server) {
    delete server_of(server);
}

constexpr host::serve_module::Interface kInterface{
    .version = host::serve_module::kInterfaceVersion,
    .start = &start,
    .port = &port,
    .stop = &stop,
    .destroy = &destroy,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const host::serve_module::Interface*
tova_serve_interface() {
    return &kInterface;
}
