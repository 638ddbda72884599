// Keeps two request calls apart. The check after the upload may begin while the upgrade
// command's call still runs (a device that holds that connection open), and both calls use
// http_buffer, digest, device_info and the random state without locks.
//
// Ownership: the shared state belongs to one attempt at a time, the holder. An attempt takes
// it before its worker starts (take_shared_state) and its call keeps it across the silent
// retry and the password window; the call lets it go when it returns on its own.
//
// A later call that finds an earlier call's attempt holding it:
//  - running: ends it. One compare-and-exchange on the attempt's state word decides between
//    the later call (running -> ended_by_later_call) and the worker's own end (running ->
//    finished, exchange_ends_on_its_own); both sides see the same outcome.
//  - ended by the later call: shuts the worker's socket down on every poll (a receive returns,
//    a pending connect fails), waits for the worker's end, then closes that socket and takes
//    the shared state. The worker never closes a socket of an ended exchange, so the number
//    is not reused while the later call may still shut it down.
//  - finished: the earlier call is still deciding; it either starts its next attempt, which
//    the later call then ends, or returns and lets go.
// An ended call returns at once, without a retry or a prompt and without touching the shared
// state. The later call waits on its own connecting window, so its thread keeps answering.
// It never waits on the device.
#pragma once

#include "platform/socket.h"
#include "platform/thread.h"

namespace vxt {

// One attempt's exchange. Records are never freed: the other call may look at one after its
// own call has returned. There is one per attempt, so a handful per process.
struct Exchange;
Exchange* new_exchange();

// The runner. One step of taking the shared state for `mine`, where `previous` is this call's
// earlier attempt (null for the first). False while another call's exchange is being ended or
// that call is still deciding: poll the connecting window and try again.
bool take_shared_state(Exchange* mine, Exchange* previous);
// The worker of `exchange` has started.
void exchange_worker_started(Exchange* exchange, Thread* worker);
// After its worker has ended: true when a later call ended the exchange; the call then
// returns at once, since that call owns the shared state now.
bool exchange_ended_by_later_call(Exchange* exchange);
// The call returns on its own: no attempt of it holds the shared state any longer.
void release_shared_state(Exchange* exchange);

// The worker, inside http_get. Its exchange is the holder: the holder changes only after the
// holding attempt's worker has ended. Outside a runner (no holder) these change nothing.
//
// The socket, published as soon as it exists so that a later call can shut it down.
void publish_exchange_socket(Socket s);
// Whether a later call has ended this exchange; then nothing more goes to the device.
bool exchange_was_ended();
// The worker's own end, decided once: true when its exchange was still running, and the
// worker closes its socket and reports its own failures; false when a later call ended it
// first, which closes the socket after this worker has ended.
bool exchange_ends_on_its_own();

// Test-only pause points where the steps of two calls can interleave. The hook is null in the
// program; a test sets it before any call starts and may block inside it.
enum class HandoverPoint {
  worker_begins,                   // a web worker, first thing
  worker_ends,                     // a web worker, last thing
  worker_connecting,               // a web worker, just before its blocking connect
  worker_connected,                // a web worker, its connect has returned (either way)
  worker_answered,                 // a web worker, its receive has ended (before any close)
  worker_started,                  // a runner, between starting its worker and noting it
  before_ending_earlier_exchange,  // a later call, about to end an earlier call's exchange
  waiting_for_earlier_worker,      // a later call, each poll while that exchange's worker runs
};
using HandoverHook = void (*)(HandoverPoint);
void set_handover_test_hook(HandoverHook hook);
void handover_pause(HandoverPoint point);

}  // namespace vxt
