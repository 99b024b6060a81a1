#pragma once

// What a handler does to the connection it serves, beyond answering on it.
namespace quillet::sim {

// The descriptor of this process's TCP connection between the local port and the peer's port,
// or -1.
int findConnectionSocket(int localPort, int remotePort);

// Drops the connection at once with a reset; the peer receives nothing more, and whatever the
// server still writes to it fails.
void resetConnection(int socket);

// Shuts down every connection this process accepted on the local port, so that the threads
// waiting on them for another request end at once.
void closeServedConnections(int localPort);

// Whether the peer has closed its end (or the connection is gone).
bool peerClosed(int socket);

}  // namespace quillet::sim
