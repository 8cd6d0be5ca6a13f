// The socket of one of this process's TCP connections, found by its two ends. cpp-httplib hands a
// handler the request's addresses but not its socket; the streams' writer needs the socket to
// write every stream from one thread.
#pragma once

#include <optional>
#include <string>

namespace host {

struct ConnectionEnds {
    std::string local_address;  // numeric, as getnameinfo writes it
    int local_port = 0;
    std::string remote_address;
    int remote_port = 0;
};

// The open descriptor whose local and remote ends are these; nullopt when there is none. Two
// live TCP sockets never share both ends, so the one found is the connection's.
std::optional<int> connection_socket(const ConnectionEnds& ends);

}  // namespace host
