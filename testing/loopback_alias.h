// Tests whose peers live on a second loopback address (127.0.0.2) need datagrams sent from a
// socket bound there to carry that source. Linux and Windows do so; Wine binds a datagram
// socket to an address that no interface lists as the any-address, so its datagrams leave
// from 127.0.0.1 and such tests cannot run there.
#pragma once

namespace vxt::test {

// Tries it once: a datagram from a socket bound to 127.0.0.2 to one on 127.0.0.1.
bool loopback_alias_keeps_its_source();

}  // namespace vxt::test
