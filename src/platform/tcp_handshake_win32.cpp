// Windows 10 1703 and later report a connection's round trip through
// SIO_TCP_INFO; on older systems the ioctl fails and the caller falls back
// to its own stopwatch.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000003 // Windows 10 1703
#endif

#include "platform/tcp_handshake.h"

#include <winsock2.h>
#include <mstcpip.h>

namespace norva::platform {

std::optional<std::int64_t> tcpHandshakeMicros(std::intptr_t descriptor)
{
    if (descriptor < 0)
        return std::nullopt;
    const auto socket = static_cast<SOCKET>(descriptor);
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof(version), &info, sizeof(info), &returned, nullptr, nullptr) != 0
        || returned < sizeof(info))
        return std::nullopt;
    if (info.State != TCPSTATE_ESTABLISHED || info.RttUs == 0)
        return std::nullopt;
    return std::int64_t(info.RttUs);
}

} // namespace norva::platform
