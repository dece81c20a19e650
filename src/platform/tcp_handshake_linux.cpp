#include "platform/tcp_handshake.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace norva::platform {

std::optional<std::int64_t> tcpHandshakeMicros(std::intptr_t descriptor)
{
    if (descriptor < 0)
        return std::nullopt;
    // Right after the connection is established the smoothed round trip
    // holds exactly one sample: that of the SYN and its answer.
    tcp_info info{};
    socklen_t size = sizeof(info);
    if (getsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_rtt) + sizeof(info.tcpi_rtt))
        return std::nullopt;
    if (info.tcpi_state != TCP_ESTABLISHED || info.tcpi_rtt == 0)
        return std::nullopt;
    return std::int64_t(info.tcpi_rtt);
}

} // namespace norva::platform
