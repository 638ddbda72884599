#include "web/request_handover.h"

#include <atomic>

namespace vxt {

namespace {
enum ExchangeState : int { running, finished, ended_by_later_call };
}  // namespace

struct Exchange {
  std::atomic<int> state{running};
  std::atomic<Socket> socket{invalid_socket};
  std::atomic<Thread*> worker{nullptr};
  Exchange* older = nullptr;  // the list of every record, below
};

namespace {

std::atomic<Exchange*> holder{nullptr};
// Every record ever made, newest first: they live as long as the process, and stay reachable.
std::atomic<Exchange*> all_exchanges{nullptr};
std::atomic<HandoverHook> test_hook{nullptr};

}  // namespace

Exchange* new_exchange() {
  auto* exchange = new Exchange;
  exchange->older = all_exchanges.load();
  while (!all_exchanges.compare_exchange_weak(exchange->older, exchange)) {
  }
  return exchange;
}

bool take_shared_state(Exchange* mine, Exchange* previous) {
  Exchange* held = holder.load();
  if (held == previous) return holder.compare_exchange_strong(held, mine);

  int state = held->state.load();
  if (state == running) {
    handover_pause(HandoverPoint::before_ending_earlier_exchange);
    if (held->state.compare_exchange_strong(state, ended_by_later_call))
      state = ended_by_later_call;
  }
  // Ended by itself: its call decides on its own and starts another attempt or lets go.
  if (state != ended_by_later_call) return false;

  // Again on every poll: a shutdown that lands just before the connect begins leaves that
  // connect waiting. The worker does not close this socket, so the number stays ours.
  const Socket s = held->socket.load();
  if (s != invalid_socket) socket_shutdown_receive(s);
  Thread* worker = held->worker.load();
  if (worker == nullptr || !thread_ended(worker, nullptr)) {
    handover_pause(HandoverPoint::waiting_for_earlier_worker);
    return false;
  }
  const Socket left = held->socket.exchange(invalid_socket);
  if (left != invalid_socket) socket_close(left);
  return holder.compare_exchange_strong(held, mine);
}

void exchange_worker_started(Exchange* exchange, Thread* worker) { exchange->worker.store(worker); }

bool exchange_ended_by_later_call(Exchange* exchange) {
  // A worker that ended without deciding is decided here, under the same rule.
  int state = running;
  exchange->state.compare_exchange_strong(state, finished);
  return state == ended_by_later_call;
}

void release_shared_state(Exchange* exchange) {
  Exchange* expected = exchange;
  holder.compare_exchange_strong(expected, nullptr);
}

void publish_exchange_socket(Socket s) {
  if (Exchange* e = holder.load()) e->socket.store(s);
}

bool exchange_was_ended() {
  const Exchange* e = holder.load();
  return e != nullptr && e->state.load() == ended_by_later_call;
}

bool exchange_ends_on_its_own() {
  Exchange* e = holder.load();
  if (e == nullptr) return true;
  int state = running;
  return e->state.compare_exchange_strong(state, finished) || state == finished;
}

void set_handover_test_hook(HandoverHook hook) { test_hook.store(hook); }

void handover_pause(HandoverPoint point) {
  if (const HandoverHook hook = test_hook.load()) hook(point);
}

}  // namespace vxt
