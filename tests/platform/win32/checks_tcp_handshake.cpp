// The handshake time of tcp_handshake_win32 on loopback sockets: the same
// cases as its Linux twin's test (tests/platform/tst_tcp_handshake.cpp).

#include "check.h"
#include "platform/tcp_handshake.h"

#include <winsock2.h>
#include <ws2tcpip.h>

using namespace norva::win32_checks;

namespace {

struct Winsock {
    bool ready = false;
    Winsock()
    {
        WSADATA data;
        ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock()
    {
        if (ready)
            WSACleanup();
    }
};

struct Socket {
    SOCKET handle = INVALID_SOCKET;
    Socket() : handle(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    explicit Socket(SOCKET accepted) : handle(accepted) {}
    ~Socket()
    {
        if (handle != INVALID_SOCKET)
            closesocket(handle);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    std::intptr_t descriptor() const { return std::intptr_t(handle); }
};

// The port is expected in network byte order. Port 0 reads the same in either order and lets bind
// pick a free one.
sockaddr_in loopback(u_short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = port;
    return address;
}

} // namespace

NORVA_WIN32_CHECK(connectedLoopbackSocketHasAHandshakeTime)
{
    Winsock winsock;
    REQUIRE(winsock.ready);
    Socket listener;
    REQUIRE(listener.handle != INVALID_SOCKET);
    sockaddr_in address = loopback(0);
    REQUIRE(bind(listener.handle, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    REQUIRE(listen(listener.handle, 1) == 0);
    // getsockname puts the port that bind picked into address, which connect then uses.
    int length = sizeof(address);
    REQUIRE(getsockname(listener.handle, reinterpret_cast<sockaddr *>(&address), &length) == 0);

    Socket client;
    REQUIRE(client.handle != INVALID_SOCKET);
    // The listener's backlog completes the connection before accept is called, so one thread can
    // play both ends without blocking.
    REQUIRE(connect(client.handle, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    Socket accepted(accept(listener.handle, nullptr, nullptr));
    REQUIRE(accepted.handle != INVALID_SOCKET);

    const std::optional<std::int64_t> micros = norva::platform::tcpHandshakeMicros(client.descriptor());
    if (!micros)
        SKIP("Wine does not report a connection's round trip (SIO_TCP_INFO); Windows 10 1703 and later do");
    EXPECT(*micros > 0);
    EXPECT(*micros <= 600000);
}

NORVA_WIN32_CHECK(socketWithoutConnectionHasNoHandshakeTime)
{
    Winsock winsock;
    REQUIRE(winsock.ready);
    Socket unconnected;
    REQUIRE(unconnected.handle != INVALID_SOCKET);
    EXPECT(!norva::platform::tcpHandshakeMicros(unconnected.descriptor()).has_value());

    Socket listener;
    sockaddr_in address = loopback(0);
    REQUIRE(bind(listener.handle, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    REQUIRE(listen(listener.handle, 1) == 0);
    EXPECT(!norva::platform::tcpHandshakeMicros(listener.descriptor()).has_value());

    EXPECT(!norva::platform::tcpHandshakeMicros(-1).has_value());
    const std::intptr_t closed = unconnected.descriptor();
    closesocket(unconnected.handle);
    // Keeps the destructor from closing the handle a second time, when Windows may already have
    // given the same value to another socket.
    unconnected.handle = INVALID_SOCKET;
    EXPECT(!norva::platform::tcpHandshakeMicros(closed).has_value());
}
