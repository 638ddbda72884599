// The socket layer over Winsock 2. It reports exactly what socket_posix.cpp reports; error
// numbers are Winsock's own (WSAEMSGSIZE where Linux says EMSGSIZE).
#include <winsock2.h>
#include <ws2tcpip.h>
// After the Winsock headers, which it needs.
#include <mswsock.h>

#include <cstring>
#include <mutex>
#include <set>

#include "platform/socket.h"

namespace vxt {

namespace {

// Kept per thread so that a later successful library call cannot hide the cause.
thread_local int last_error = 0;

int fail() {
  last_error = WSAGetLastError();
  return -1;
}

bool fail_bool() {
  last_error = WSAGetLastError();
  return false;
}

int fail_count(int error) {
  last_error = error;
  return -1;
}

// Winsock needs starting before any other call. Every program that uses the layer links this
// file, so it starts here at load time, tests included; socket_layer_start asks again for the
// wizard's own failure path. Winsock counts the starts, and the clean-up at a normal exit
// balances this one (the wizard itself ends with end_process and never cleans up).
struct WinsockSession {
  bool started = false;
  WinsockSession() {
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (started) WSACleanup();
  }
};
const WinsockSession winsock_session;

// Sockets whose receive direction was shut down while a connect or a receive may be waiting
// on them. On Linux that shutdown ends either wait (a later web request relies on it to end an
// earlier one); Windows does not, so socket_connect and socket_receive wait in steps and look
// here.
std::mutex shut_lock;
std::set<Socket>& shut_sockets() {
  static auto* sockets = new std::set<Socket>;  // used until the process ends
  return *sockets;
}

bool was_shut(Socket s) {
  std::lock_guard<std::mutex> hold(shut_lock);
  return shut_sockets().count(s) != 0;
}

void forget_shut(Socket s) {
  std::lock_guard<std::mutex> hold(shut_lock);
  shut_sockets().erase(s);
}

SOCKET raw(Socket s) { return static_cast<SOCKET>(static_cast<unsigned>(s)); }

Socket wrap(SOCKET s) {
  return s == INVALID_SOCKET ? invalid_socket : static_cast<Socket>(static_cast<unsigned>(s));
}

sockaddr_in make_endpoint(std::uint32_t address, std::uint16_t port) {
  sockaddr_in endpoint;
  std::memset(&endpoint, 0, sizeof endpoint);
  endpoint.sin_family = AF_INET;
  endpoint.sin_addr.s_addr = htonl(address);
  endpoint.sin_port = htons(port);
  return endpoint;
}

in_addr make_in_addr(std::uint32_t address) {
  in_addr result;
  result.s_addr = htonl(address);
  return result;
}

Socket make_socket(int type, int protocol) {
  // Not inherited by programs started later, as SOCK_CLOEXEC on Linux.
  SOCKET s = WSASocketW(AF_INET, type, protocol, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    last_error = WSAGetLastError();
    return invalid_socket;
  }
  return wrap(s);
}

}  // namespace

bool socket_layer_start() {
  WSADATA data;
  const int error = WSAStartup(MAKEWORD(2, 2), &data);
  if (error != 0) {
    last_error = error;
    return false;
  }
  // Never cleaned up: the layer stays started until the process ends.
  if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
    last_error = WSAVERNOTSUPPORTED;
    return false;
  }
  return true;
}

Socket tcp_socket() { return make_socket(SOCK_STREAM, IPPROTO_TCP); }

Socket udp_socket() {
  const Socket s = make_socket(SOCK_DGRAM, IPPROTO_UDP);
  if (s == invalid_socket) return s;
  // Windows turns an ICMP "port unreachable" for an earlier datagram into a failed receive
  // (WSAECONNRESET); Linux reports nothing on an unconnected socket. Off, as there.
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(raw(s), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
           nullptr);
  return s;
}

namespace {

// Whether `port` is free on every address for a socket of the same type as `s`: an exclusive
// bind to the any-address is refused while any socket, of any program, holds the port.
bool port_free_everywhere(Socket s, std::uint16_t port) {
  int type = 0;
  int length = sizeof type;
  if (::getsockopt(raw(s), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) != 0) {
    return true;  // the bind itself reports what is wrong
  }
  const SOCKET probe = WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (probe == INVALID_SOCKET) return true;
  const BOOL on = TRUE;
  ::setsockopt(probe, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
  const sockaddr_in any = make_endpoint(0, port);
  const bool free = ::bind(probe, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
  const int error = WSAGetLastError();
  ::closesocket(probe);
  if (!free) last_error = error;
  return free;
}

}  // namespace

bool socket_bind(Socket s, std::uint32_t address, std::uint16_t port) {
  // Windows lets another socket share a port that Linux would refuse: an any-address bind
  // beside a specific one, and a later specific bind beside an any-address one, where the
  // specific socket then takes the datagrams. Exclusive use refuses both, so a port someone
  // else holds is skipped as on Linux. Not where sharing was asked for: the two options
  // exclude each other.
  BOOL reuse = FALSE;
  int length = sizeof reuse;
  if (::getsockopt(raw(s), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&reuse), &length) !=
      0) {
    return fail_bool();
  }
  if (!reuse) {
    const BOOL on = TRUE;
    if (::setsockopt(raw(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0) {
      return fail_bool();
    }
    // Even so, a specific bind beside the same user's any-address socket is let through; the
    // probe refuses it as Linux does (and also one beside a socket on another specific
    // address, which Linux allows: the caller then scans on to the next port).
    if (address != 0 && port != 0 && !port_free_everywhere(s, port)) return false;
  }
  const sockaddr_in endpoint = make_endpoint(address, port);
  if (::bind(raw(s), reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0) {
    return fail_bool();
  }
  return true;
}

bool socket_allow_address_reuse(Socket s) {
  const BOOL on = TRUE;
  if (::setsockopt(raw(s), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                   sizeof on) != 0) {
    return fail_bool();
  }
  return true;
}

bool socket_set_non_blocking(Socket s) {
  u_long on = 1;
  if (::ioctlsocket(raw(s), FIONBIO, &on) != 0) return fail_bool();
  return true;
}

bool socket_join_group(Socket s, std::uint32_t group, std::uint32_t interface_address) {
  ip_mreq membership;
  std::memset(&membership, 0, sizeof membership);
  membership.imr_multiaddr = make_in_addr(group);
  membership.imr_interface = make_in_addr(interface_address);
  if (::setsockopt(raw(s), IPPROTO_IP, IP_ADD_MEMBERSHIP,
                   reinterpret_cast<const char*>(&membership), sizeof membership) != 0) {
    return fail_bool();
  }
  return true;
}

bool socket_set_multicast_interface(Socket s, std::uint32_t interface_address) {
  const in_addr outgoing = make_in_addr(interface_address);
  if (::setsockopt(raw(s), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&outgoing),
                   sizeof outgoing) != 0) {
    return fail_bool();
  }
  return true;
}

bool socket_listen(Socket s, int backlog) {
  if (::listen(raw(s), backlog) != 0) return fail_bool();
  return true;
}

Socket socket_accept(Socket s, std::uint32_t* from_address, std::uint16_t* from_port) {
  sockaddr_in peer;
  std::memset(&peer, 0, sizeof peer);
  int length = sizeof peer;
  const SOCKET c = ::accept(raw(s), reinterpret_cast<sockaddr*>(&peer), &length);
  if (c == INVALID_SOCKET) {
    last_error = WSAGetLastError();
    return invalid_socket;
  }
  if (from_address != nullptr) *from_address = ntohl(peer.sin_addr.s_addr);
  if (from_port != nullptr) *from_port = ntohs(peer.sin_port);
  return wrap(c);
}

bool socket_connect(Socket s, std::uint32_t address, std::uint16_t port) {
  // A shutdown before the connect began has no effect, as on Linux.
  forget_shut(s);
  u_long on = 1;
  if (::ioctlsocket(raw(s), FIONBIO, &on) != 0) return fail_bool();
  const sockaddr_in endpoint = make_endpoint(address, port);
  bool connected = false;
  if (::connect(raw(s), reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) == 0) {
    connected = true;
  } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
    last_error = WSAGetLastError();
  } else {
    // Blocks until connected or failed, with the system's own time-out, as a blocking connect
    // would; a shutdown of the receive direction ends the wait.
    for (;;) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(raw(s), &writable);
      FD_SET(raw(s), &failed);
      timeval step{0, 10000};
      const int ready = ::select(0, nullptr, &writable, &failed, &step);
      if (ready == SOCKET_ERROR) {
        last_error = WSAGetLastError();
        break;
      }
      if (FD_ISSET(raw(s), &failed)) {
        int error = 0;
        int length = sizeof error;
        ::getsockopt(raw(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        last_error = error != 0 ? error : WSAECONNREFUSED;
        break;
      }
      if (FD_ISSET(raw(s), &writable)) {
        connected = true;
        break;
      }
      if (was_shut(s)) {
        last_error = WSAESHUTDOWN;
        break;
      }
    }
  }
  u_long off = 0;
  ::ioctlsocket(raw(s), FIONBIO, &off);
  return connected;
}

int socket_send(Socket s, const void* data, int length) {
  if (length < 0) return fail_count(WSAEINVAL);
  const int sent = ::send(raw(s), static_cast<const char*>(data), length, 0);
  return sent == SOCKET_ERROR ? fail() : sent;
}

int socket_receive(Socket s, void* buffer, int capacity) {
  // With no room, 0 would read as "peer closed".
  if (capacity <= 0) return fail_count(WSAEINVAL);
  // Winsock's receive shutdown affects only later receives; one already waiting would go on
  // waiting for the peer. So wait in steps, as socket_connect does, and read the shutdown as
  // the end, as Linux does.
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(raw(s), &readable);
    timeval step{0, 10000};
    const int ready = ::select(0, &readable, nullptr, nullptr, &step);
    if (ready == SOCKET_ERROR) return fail();
    if (ready > 0) break;
    if (was_shut(s)) return 0;
  }
  const int received = ::recv(raw(s), static_cast<char*>(buffer), capacity, 0);
  // After our own shutdown of the receive direction Linux reads the end (0); Windows fails.
  if (received == SOCKET_ERROR && WSAGetLastError() == WSAESHUTDOWN) return 0;
  return received == SOCKET_ERROR ? fail() : received;
}

int socket_send_to(Socket s, const void* data, int length, std::uint32_t address,
                   std::uint16_t port) {
  if (length < 0) return fail_count(WSAEINVAL);
  const sockaddr_in endpoint = make_endpoint(address, port);
  const int sent = ::sendto(raw(s), static_cast<const char*>(data), length, 0,
                            reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint);
  return sent == SOCKET_ERROR ? fail() : sent;
}

int socket_receive_from(Socket s, void* buffer, int capacity, std::uint32_t* from_address,
                        std::uint16_t* from_port) {
  if (capacity < 0) return fail_count(WSAEINVAL);
  sockaddr_in source;
  std::memset(&source, 0, sizeof source);
  int source_length = sizeof source;
  // A datagram longer than the buffer fails with WSAEMSGSIZE (its first part copied, the rest
  // gone), so a cut one never passes for a whole one.
  const int received = ::recvfrom(raw(s), static_cast<char*>(buffer), capacity, 0,
                                  reinterpret_cast<sockaddr*>(&source), &source_length);
  if (received == SOCKET_ERROR) return fail();
  const bool known_source =
      source_length >= static_cast<int>(sizeof source) && source.sin_family == AF_INET;
  if (from_address != nullptr) *from_address = known_source ? ntohl(source.sin_addr.s_addr) : 0;
  if (from_port != nullptr) *from_port = known_source ? ntohs(source.sin_port) : 0;
  return received;
}

bool socket_wait_readable_us(Socket s, long max_us) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(raw(s), &readable);
  const long us = max_us < 0 ? 0 : max_us;
  timeval limit{us / 1000000, us % 1000000};
  const int ready = ::select(0, &readable, nullptr, nullptr, &limit);
  if (ready == SOCKET_ERROR) return fail_bool();
  return ready > 0;
}

bool socket_wait_readable(Socket s, int max_ms) {
  return socket_wait_readable_us(s, max_ms < 0 ? 0 : static_cast<long>(max_ms) * 1000);
}

void socket_shutdown_receive(Socket s) {
  {
    std::lock_guard<std::mutex> hold(shut_lock);
    shut_sockets().insert(s);
  }
  if (::shutdown(raw(s), SD_RECEIVE) != 0) last_error = WSAGetLastError();
}

void socket_close(Socket s) {
  forget_shut(s);
  if (::closesocket(raw(s)) != 0) last_error = WSAGetLastError();
}

int socket_last_error() { return last_error; }

const int socket_error_would_block = WSAEWOULDBLOCK;
const int socket_error_too_long = WSAEMSGSIZE;

std::uint16_t socket_local_port(Socket s) {
  sockaddr_in local;
  std::memset(&local, 0, sizeof local);
  int length = sizeof local;
  if (::getsockname(raw(s), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    last_error = WSAGetLastError();
    return 0;
  }
  if (length < static_cast<int>(sizeof local) || local.sin_family != AF_INET) return 0;
  return ntohs(local.sin_port);
}

bool dotted_to_address(const char* text, std::uint32_t* address) {
  if (text == nullptr) return false;
  in_addr parsed;
  if (::inet_pton(AF_INET, text, &parsed) != 1) return false;
  if (address != nullptr) *address = ntohl(parsed.s_addr);
  return true;
}

}  // namespace vxt
