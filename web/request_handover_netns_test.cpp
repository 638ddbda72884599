// Two request calls that would overlap: the simulated device answers the upgrade command and
// holds its connection open; a later call on another thread ends that exchange and waits for
// its worker before its own attempt. Then the interleavings that the hand-over must survive,
// each forced through the module's pause points against a scripted web peer.
#include "web/request_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/session_state.h"
#include "core/text.h"
#include "sim/device.h"
#include "testing/frontend_recording.h"
#include "testing/netns_guard.h"
#include "testing/scripted_http_peer.h"
#include "web/request_runner.h"

namespace vxt {
namespace {

using test::ScriptedHttpPeer;

constexpr std::uint32_t pc = 0x7F000001;      // 127.0.0.1
constexpr std::uint32_t device = 0x7F000002;  // 127.0.0.2

TEST(RequestHandover, ALaterCallEndsTheExchangeThatTheDeviceHoldsOpen) {
  if (!in_private_network_namespace()) GTEST_SKIP() << "run through tests/in_netns";
  ASSERT_TRUE(socket_layer_start());
  copy_text(session.device_label, "127.0.0.2");
  session.mode = 1;

  // The device fetches from 127.0.0.1:69 after the command; nobody answers it there, and its
  // long time-out keeps the command's connection held for the whole test.
  const Socket tftp_sink = udp_socket();
  ASSERT_TRUE(socket_bind(tftp_sink, pc, 69));
  sim::DeviceConfig config;
  config.web_faults.hold_upgrade_connection = true;
  config.tftp.timeout_ms = 600000;
  sim::Device sim(config);
  std::string error;
  ASSERT_TRUE(sim.start(&error)) << error;

  static char command_buffer[http_capacity + 1];
  auto command = std::async(std::launch::async, [] {
    return run_web_request(pc, 23456, device, 80, "/admin/upgrade?tftp://127.0.0.1:69/vxt1.bin",
                           command_buffer, http_capacity);
  });
  // The device has answered the command and started its transfer: the connection is held.
  ASSERT_TRUE(sim.wait_until(
      [](const sim::DeviceStatus& s) { return s.state == sim::DeviceState::transferring; },
      std::chrono::seconds(30)));
  ASSERT_EQ(command.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the command's exchange is still waiting for the device to close";

  const int page =
      run_web_request(pc, 23456, device, 80, "/admin/advanced", session.http_buffer, http_capacity);
  ASSERT_EQ(command.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the later call ended the held exchange";
  const int command_result = command.get();
  EXPECT_GT(command_result, 0) << "what the device had answered counts";
  EXPECT_NE(std::strstr(command_buffer, "200 OK"), nullptr);
  EXPECT_GT(page, 0);
  EXPECT_NE(std::strstr(session.http_buffer, "Software Version:"), nullptr);
  EXPECT_STREQ(session.device_info.product_name, "VXT-200");

  // Both requests reached the device, in order, each on a connection of its own.
  const std::vector<std::string> heads = sim.http_request_heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].rfind("GET /admin/upgrade?", 0), 0u);
  EXPECT_EQ(heads[1].rfind("GET /admin/advanced ", 0), 0u);
  sim.stop();
  socket_close(tftp_sink);
}

const std::string page = "HTTP/1.1 200 OK\r\n\r\n<tr><td>Product Name:</td><td>VXT-200</td></tr>";
constexpr const char* command_path = "/admin/upgrade?tftp://127.0.0.1:69/vxt1.bin";

bool eventually(const std::function<bool()>& done, double seconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A run_web_request on a thread of its own, as the main thread and the listener thread make
// them. Left running if a test fails with it stuck: the process ends it.
struct Call {
  std::atomic<bool> done{false};
  int result = -2;  // written before done

  void start(const char* path, char* buffer) {
    std::thread([this, path, buffer] {
      result = run_web_request(pc, 23456, device, 80, path, buffer, http_capacity);
      done.store(true);
    }).detach();
  }
  bool finished(double seconds = 20) {
    return eventually([this] { return done.load(); }, seconds);
  }
};

// The pause points dispatch to the running test's script; web workers are counted so that
// two exchanges at once show.
std::function<void(HandoverPoint)> script;  // set before a test's calls start
std::atomic<int> workers_running{0};
std::atomic<bool> workers_overlapped{false};

void at_point(HandoverPoint point) {
  if (point == HandoverPoint::worker_begins && workers_running.fetch_add(1) > 0)
    workers_overlapped = true;
  if (point == HandoverPoint::worker_ends) workers_running.fetch_sub(1);
  if (script) script(point);
}

class Interleaving : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_private_network_namespace()) GTEST_SKIP() << "run through tests/in_netns";
    ASSERT_TRUE(socket_layer_start());
    session.digest = DigestState{};
    copy_text(session.device_label, "127.0.0.2");
    session.mode = 1;
    workers_overlapped = false;
    set_handover_test_hook(at_point);
  }
  void TearDown() override {
    set_handover_test_hook(nullptr);
    script = nullptr;
  }
  static char command_buffer[http_capacity + 1];
};
char Interleaving::command_buffer[http_capacity + 1];

TEST_F(Interleaving, AnEarlierWorkerThatEndsByItselfAsTheLaterCallArrivesGivesWay) {
  // The earlier worker is refused under a fresh nonce just as the later call looks at it: it
  // closes its own socket and its call retries without asking. The later call must then leave
  // that finished attempt alone and end the retry instead. Had it taken the finished attempt
  // for one it ended, it would shut down and close that attempt's socket a second time; the
  // test's own socket, which got the freed number meanwhile, shows such a close.
  copy_text(session.digest.password, "pw");
  const std::string refusal =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"VXT\",nonce=\"fresh\"\r\n\r\n";
  ScriptedHttpPeer peer(device, 80,
                        {{ScriptedHttpPeer::Reply::when_released, refusal},
                         {ScriptedHttpPeer::Reply::at_once, page}});
  ASSERT_TRUE(peer.listening());
  std::atomic<int> workers_begun{0};
  std::atomic<bool> paused{false};
  std::atomic<bool> retry_began{false};
  std::atomic<bool> retry_ended_by_later_call{false};
  Socket bystander = invalid_socket;
  script = [&](HandoverPoint point) {
    if (point == HandoverPoint::worker_begins && workers_begun.fetch_add(1) == 1) {
      // The retry, held until the later call has ended its attempt, before it has a socket.
      retry_began = true;
      eventually([&] { return retry_ended_by_later_call.load(); });
      return;
    }
    if (point == HandoverPoint::waiting_for_earlier_worker) retry_ended_by_later_call = true;
    if (point != HandoverPoint::before_ending_earlier_exchange || paused.exchange(true)) return;
    peer.release(0);
    if (!eventually([&] { return retry_began.load(); })) return;
    // The refused attempt's socket is closed and nothing has been opened since: the lowest
    // free number, which a new socket takes, is the one it had.
    bystander = udp_socket();
    socket_bind(bystander, pc, 0);
  };
  Call earlier;
  earlier.start(command_path, command_buffer);
  ASSERT_TRUE(peer.wait_for_head(0));

  const int later =
      run_web_request(pc, 23456, device, 80, "/admin/advanced", session.http_buffer, http_capacity);
  EXPECT_TRUE(retry_began) << "the earlier call retried on its own";
  EXPECT_TRUE(retry_ended_by_later_call) << "the later call ended the retry";
  EXPECT_TRUE(earlier.finished()) << "the earlier call gave way and returned";
  EXPECT_FALSE(workers_overlapped) << "two exchanges ran at once";
  EXPECT_GT(later, 0);
  EXPECT_STREQ(session.device_info.product_name, "VXT-200");
  if (earlier.done) {
    EXPECT_EQ(earlier.result, 0) << "its retry never reached the device";
  }
  ASSERT_NE(bystander, invalid_socket);
  const std::uint16_t port = socket_local_port(bystander);
  EXPECT_NE(port, 0) << "the test's socket was closed by the hand-over";
  EXPECT_EQ(socket_send_to(bystander, "x", 1, pc, port), 1) << "the test's socket was closed";
  socket_close(bystander);
  const std::vector<std::string> heads = peer.heads();
  ASSERT_EQ(heads.size(), 2u) << "the refused attempt and the later call's";
  EXPECT_EQ(heads[1].rfind("GET /admin/advanced ", 0), 0u);
}

TEST_F(Interleaving, AWorkerStartedButNotYetNotedIsEndedByTheLaterCall) {
  // The later call begins while the earlier call has started its worker and not yet noted it;
  // that worker's exchange is held by the device. When the later call's shutdown ends the
  // worker's receive, the worker is held before it decides about its socket until the later
  // call either waits for it or has started a worker of its own: one that took the unnoted
  // worker for ended would now run a second exchange beside it, whose socket the earlier
  // worker, believing its exchange its own, would close.
  ScriptedHttpPeer peer(
      device, 80, {{ScriptedHttpPeer::Reply::never, ""}, {ScriptedHttpPeer::Reply::at_once, page}});
  ASSERT_TRUE(peer.listening());
  std::atomic<bool> paused{false};
  std::atomic<bool> answered{false};
  std::atomic<bool> later_waits{false};
  std::atomic<int> workers_begun{0};
  Call later;
  script = [&](HandoverPoint point) {
    if (point == HandoverPoint::worker_begins) ++workers_begun;
    if (point == HandoverPoint::waiting_for_earlier_worker) later_waits = true;
    if (point == HandoverPoint::worker_answered && !answered.exchange(true)) {
      eventually([&] { return later_waits.load() || workers_begun.load() > 1; });
      return;
    }
    if (point != HandoverPoint::worker_started || paused.exchange(true)) return;
    if (!peer.wait_for_head(0)) return;
    later.start("/admin/advanced", session.http_buffer);
    // Until the later call either waits for this worker or has gone ahead without it.
    eventually([&] { return later_waits.load() || workers_begun.load() > 1; });
  };
  Call earlier;
  earlier.start(command_path, command_buffer);

  EXPECT_TRUE(earlier.finished()) << "the later call ended the earlier exchange";
  EXPECT_TRUE(later.finished());
  EXPECT_TRUE(later_waits) << "the later call waited for the earlier worker";
  EXPECT_FALSE(workers_overlapped) << "two exchanges ran at once";
  EXPECT_TRUE(peer.wait_for_client_close(0)) << "the earlier exchange's socket was closed";
  if (earlier.done) {
    EXPECT_EQ(earlier.result, 0);
  }
  if (later.done) {
    EXPECT_GT(later.result, 0);
  }
  const std::vector<std::string> heads = peer.heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[1].rfind("GET /admin/advanced ", 0), 0u) << "the later request went through";
}

// The newest position given to the bar of the n-th connecting window shown (from 0), or -1.
int bar_of_connecting_window(const std::vector<recording::Note>& notes, int n) {
  int window = 0;
  int seen = 0;
  int position = -1;
  for (const recording::Note& note : notes) {
    if (note.kind == recording::Note::shown && note.snapshot.dialog == 105 && seen++ == n)
      window = note.window;
    if (window != 0 && note.window == window && note.kind == recording::Note::control_change &&
        note.control == 1010)
      position = note.value;
  }
  return position;
}

TEST_F(Interleaving, AWorkerStuckInItsConnectIsEndedWhileTheLaterCallsWindowStaysAlive) {
  // The device's accept queue is full: the earlier worker's connect waits for the kernel's
  // time-out. The later call ends that connect and keeps its own connecting window going
  // meanwhile.
  recording::clear();
  ScriptedHttpPeer peer(
      device, 80, {{ScriptedHttpPeer::Reply::never, ""}, {ScriptedHttpPeer::Reply::at_once, page}},
      /*backlog=*/0, /*serving=*/false);
  ASSERT_TRUE(peer.listening());
  const Socket filler = tcp_socket();
  ASSERT_TRUE(socket_connect(filler, device, 80));

  std::atomic<bool> connecting{false};
  std::atomic<bool> connect_returned{false};
  std::atomic<bool> later_window_alive{false};
  script = [&](HandoverPoint point) {
    if (point == HandoverPoint::worker_connecting) connecting = true;
    if (point != HandoverPoint::worker_connected || connect_returned.exchange(true)) return;
    // The earlier worker's connect has returned: hold the worker until the later call has
    // shown that it pumps its window while it waits.
    later_window_alive = recording::wait_for(
        [](const std::vector<recording::Note>& notes) {
          return bar_of_connecting_window(notes, 1) >= 2;
        },
        20);
  };
  Call earlier;
  earlier.start(command_path, command_buffer);
  ASSERT_TRUE(eventually([&] { return connecting.load(); }));
  Call later;
  later.start("/admin/advanced", session.http_buffer);

  EXPECT_TRUE(earlier.finished(30)) << "the later call ended the pending connect";
  EXPECT_TRUE(later_window_alive) << "the later call's window moved on while it waited";
  EXPECT_EQ(peer.accepted(), 0) << "the device never took a connection meanwhile";
  if (earlier.done) {
    EXPECT_EQ(earlier.result, 0);
  }

  // The device frees its queue: the later call's own attempt goes through.
  peer.serve();
  socket_close(filler);
  EXPECT_TRUE(later.finished(60));
  if (later.done) {
    EXPECT_GT(later.result, 0);
  }
  EXPECT_FALSE(workers_overlapped);
  const std::vector<std::string> heads = peer.heads();
  ASSERT_EQ(heads.size(), 1u) << "only the later call's request reached the device";
  EXPECT_EQ(heads[0].rfind("GET /admin/advanced ", 0), 0u);
}

}  // namespace
}  // namespace vxt
