#include "sim/connection_control.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quillet::sim {
namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

// Calls `visit` with every connected TCP socket of the process and its local and remote port,
// until it returns true; gives the descriptor it stopped at, or -1.
template <typename Visit>
int visitConnections(Visit visit) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
            visit(fd, portOf(local), portOf(peer))) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

int findConnectionSocket(int localPort, int remotePort) {
    return visitConnections([&](int, int local, int remote) { return local == localPort && remote == remotePort; });
}

void closeServedConnections(int localPort) {
    visitConnections([&](int fd, int local, int) {
        if (local == localPort) {
            ::shutdown(fd, SHUT_RDWR);
        }
        return false;
    });
}

void resetConnection(int socket) {
    if (socket < 0) {
        return;
    }
    // Disconnecting a connected TCP socket by connecting it to "no address" sends a reset; a
    // lingering close does the same should the first not take.
    linger abort{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    ::connect(socket, &none, sizeof none);
}

bool peerClosed(int socket) {
    if (socket < 0) {
        return true;
    }
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) <= 0) {
        return false;
    }
    if ((entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return true;
    }
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace quillet::sim
