#pragma once
// How long the TCP handshake of a connected socket took, as the operating
// system measured it: the round trip of the SYN and its answer, taken when
// the answer arrived and therefore free of any wait of our event loop.
// Plain C++ (no Qt), so that the Windows unit also compiles with a cross
// compiler (tests/platform checks it with mingw-w64).

#include <cstdint>
#include <optional>

namespace norva::platform {

// The handshake's round trip in microseconds for the connected TCP socket
// `descriptor` (a file descriptor, or a SOCKET on Windows); none when the
// system does not say (no such socket, an old system, no sample taken).
std::optional<std::int64_t> tcpHandshakeMicros(std::intptr_t descriptor);

} // namespace norva::platform
