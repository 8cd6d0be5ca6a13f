/*
 * Finds a connection's descriptor by walking the process's own list of open files and comparing
 * both ends of each with the wanted pair. Addresses are compared as text, so the caller's strings
 * must have the numeric form getnameinfo gives. The descriptor returned is the one already in use,
 * not a duplicate.
 */
#include "host/serve/connection_socket.h"

#include <dirent.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace host {

namespace {

using GetName = int (*)(int, sockaddr*, socklen_t*);

// One end of the socket as numeric address and port; false when it is not a socket.
bool end_matches(int socket, GetName get_name, const std::string& address, int port) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API's own cast
    auto* raw = reinterpret_cast<sockaddr*>(&storage);
    // Fails for a descriptor that is no socket and, with getpeername, for a listening socket,
    // which has no peer.
    if (get_name(socket, raw, &length) != 0) {
        return false;
    }
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(raw, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return false;
    }
    int found_port = -1;
    std::from_chars(service, service + std::strlen(service), found_port);
    return found_port == port && address == host;
}

}  // namespace

std::optional<int> connection_socket(const ConnectionEnds& ends) {
    const std::unique_ptr<DIR, int (*)(DIR*)> descriptors(opendir("/proc/self/fd"), closedir);
    if (!descriptors) {
        return std::nullopt;
    }
    // The listing has a descriptor of its own, which shows up among the entries.
    const int own = dirfd(descriptors.get());
    while (const dirent* entry = readdir(descriptors.get())) {
        int socket = -1;
        const char* name = entry->d_name;
        const auto [end, error] = std::from_chars(name, name + std::strlen(name), socket);
        // The whole name must be a number: "12" gives 12, while "." and ".." fail to parse.
        if (error != std::errc{} || *end != '\0' || socket == own) {
            continue;
        }
        if (end_matches(socket, getpeername, ends.remote_address, ends.remote_port) &&
            end_matches(socket, getsockname, ends.local_address, ends.local_port)) {
            return socket;
        }
    }
    return std::nullopt;
}

}  // namespace host
