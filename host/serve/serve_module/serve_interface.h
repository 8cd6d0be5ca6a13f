// What the host asks of its HTTP server module (libtova-serve.so, linked against cpp-httplib and
// through it OpenSSL and brotli): one table, so that only a run with --serve loads them. The
// module reads the run's PublishedView and writes its ControlQueue through the executable's own
// functions (exported to it, cmake/project_modules.cmake), so both sides share one of each.
#pragma once

#include <string>

#include "host/serve/control_queue.h"
#include "host/serve/published_view.h"
#include "host/serve/web_server.h"

namespace host::serve_module {

inline constexpr int kInterfaceVersion = 1;

struct Server;  // the module's WebServer, opaque to the host

struct Interface {
    int version = kInterfaceVersion;
    // WebServer::start in the module: listening, or nullptr with why.
    Server* (*start)(const ServeSettings& settings, PublishedView& view, ControlQueue& control,
                     std::string* error) = nullptr;
    int (*port)(const Server* server) = nullptr;
    void (*stop)(Server* server) = nullptr;
    void (*destroy)(Server* server) = nullptr;
};

// The name of the module's one exported function, `const Interface* tova_serve_interface()`.
inline constexpr const char* kInterfaceSymbol = "tova_serve_interface";

}  // namespace host::serve_module
