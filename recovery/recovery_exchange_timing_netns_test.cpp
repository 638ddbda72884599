// The recovery exchange's schedule in virtual time: every wait goes through a sleep hook that
// only advances a virtual clock, and the test writes down each send, failed send and wait with
// the virtual time it happened at. Runs inside a private network namespace (tests/in_netns),
// where only this process sends datagrams. The PC address is 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"
#include "recovery/recovery_socket.h"
#include "testing/frontend_recording.h"
#include "testing/netns_guard.h"

namespace vxt {
namespace {

constexpr std::uint32_t pc_address = 0x7F000001;

// Datagrams sent so far in this namespace. The kernel counts a send before the call returns,
// so unlike a receiver this never lags behind the exchange.
long udp_datagrams_sent() {
  std::ifstream snmp("/proc/net/snmp");
  std::string line;
  std::string names;
  while (std::getline(snmp, line)) {
    if (line.rfind("Udp: ", 0) != 0) continue;
    if (names.empty()) {
      names = line;
      continue;
    }
    std::istringstream name_fields(names);
    std::istringstream value_fields(line);
    std::string name;
    std::string value;
    while (name_fields >> name && value_fields >> value)
      if (name == "OutDatagrams") return std::stol(value);
  }
  return -1;
}

// Bytes waiting on the socket bound to port 4811 (the recovery socket), -1 when there is none.
long bytes_queued_on_port_4811() {
  std::ifstream udp("/proc/net/udp");
  std::string line;
  std::getline(udp, line);  // column names
  while (std::getline(udp, line)) {
    std::istringstream fields(line);
    std::string slot;
    std::string local;
    std::string remote;
    std::string state;
    std::string queues;  // tx:rx in hexadecimal
    fields >> slot >> local >> remote >> state >> queues;
    if (local.size() > 5 && local.compare(local.size() - 5, 5, ":12CB") == 0)
      return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return -1;
}

struct Timeline {
  std::mutex mutex;
  std::vector<std::string> events;
  unsigned now = 0;            // virtual milliseconds since the exchange began
  long sends_noted = 0;        // the namespace's send count already written down
  int waits = 0;               // waits so far
  int reply_during_wait = -1;  // the device answers during this wait (from 0); -1: never
  Socket device = invalid_socket;
};
Timeline timeline;

std::string at(const char* what) {
  return std::string(what) + " at " + std::to_string(timeline.now);
}

// With the mutex held: the exchange's sends since the last look, at the current virtual time.
void note_sends() {
  const long sent = udp_datagrams_sent();
  for (; timeline.sends_noted < sent; ++timeline.sends_noted) timeline.events.push_back(at("send"));
}

// The device's 100-byte answer, queued on the recovery socket before the wait ends.
void queue_reply() {
  const unsigned char reply[100] = {0x42};
  ASSERT_EQ(socket_send_to(timeline.device, reply, sizeof reply, pc_address, 4811), 100);
  timeline.sends_noted = udp_datagrams_sent();  // that one was the device's, not the exchange's
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (bytes_queued_on_port_4811() <= 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void virtual_sleep(unsigned ms) {
  std::lock_guard<std::mutex> lock(timeline.mutex);
  note_sends();
  timeline.events.push_back(at(("wait " + std::to_string(ms)).c_str()));
  timeline.now += ms;
  if (timeline.waits++ == timeline.reply_during_wait) queue_reply();
}

// One attempt that got its request out at `start` and polled `polls` times.
void add_attempt(std::vector<std::string>* events, unsigned start, int polls) {
  events->push_back("send at " + std::to_string(start));
  for (int i = 0; i < polls; ++i)
    events->push_back("wait 500 at " + std::to_string(start + 500u * static_cast<unsigned>(i)));
}

// The device's answer is already queued when the exchange begins.
constexpr int answer_before_the_send = -2;

struct Case {
  const char* name;
  int failing_sends;      // the first sends fail (the network is down meanwhile)
  int reply_during_wait;  // as Timeline's, or answer_before_the_send
  std::vector<std::string> expected;
};

std::vector<Case> cases() {
  std::vector<Case> out;

  Case none{"no device: five requests 2.5 s apart, five 500 ms waits after each", 0, -1, {}};
  for (unsigned i = 0; i < 5; ++i) add_attempt(&none.expected, 2500u * i, 5);
  none.expected.push_back("returned false at 12500");
  out.push_back(none);

  Case at_once{"an answer there before the send is still taken only after a 500 ms wait",
               0,
               answer_before_the_send,
               {}};
  add_attempt(&at_once.expected, 0, 1);
  at_once.expected.push_back("returned true at 500");
  out.push_back(at_once);

  Case after_failures{"failed sends use up attempts without waiting", 2, 6, {}};
  after_failures.expected = {"failed send at 0", "failed send at 0"};
  add_attempt(&after_failures.expected, 0, 5);
  add_attempt(&after_failures.expected, 2500, 2);
  after_failures.expected.push_back("returned true at 3500");
  out.push_back(after_failures);

  Case all_fail{"every send fails: five failures and no wait at all", 5, -1, {}};
  for (int i = 0; i < 5; ++i) all_fail.expected.push_back("failed send at 0");
  all_fail.expected.push_back("returned false at 0");
  out.push_back(all_fail);
  return out;
}

TEST(RecoveryExchangeTiming, SendsWaitsAndPollsFollowTheFixedScheduleInVirtualTime) {
  ASSERT_TRUE(in_private_network_namespace()) << "run it through tests/in_netns";
  ASSERT_GE(udp_datagrams_sent(), 0);
  timeline.device = udp_socket();
  ASSERT_NE(timeline.device, invalid_socket);
  ASSERT_TRUE(socket_bind(timeline.device, 0x7F000002, 4810));
  std::set<int> dismissed;

  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    recording::clear();
    dismissed.clear();
    {
      std::lock_guard<std::mutex> lock(timeline.mutex);
      timeline.events.clear();
      timeline.now = 0;
      timeline.waits = 0;
      timeline.reply_during_wait = c.reply_during_wait;
      timeline.sends_noted = udp_datagrams_sent();
    }
    if (c.reply_during_wait == answer_before_the_send) {
      std::lock_guard<std::mutex> lock(timeline.mutex);
      queue_reply();
    }
    if (c.failing_sends > 0) {
      ASSERT_EQ(std::system("ip link set lo down"), 0);
    }
    set_sleep_hook(virtual_sleep);
    auto result = std::async(std::launch::async, [] {
      unsigned char reply[100];
      return recovery_exchange(make_search_request("VX0001"), reply, pc_address);
    });
    for (int i = 0; i < c.failing_sends; ++i) {
      MessageSnapshot m;
      recording::wait_for([&](const std::vector<recording::Note>& notes) {
        for (const recording::Note& n : notes)
          if (n.kind == recording::Note::message_open && dismissed.count(n.message.number) == 0) {
            m = n.message;
            return true;
          }
        return false;
      });
      ASSERT_NE(m.number, 0) << "no message for failed send " << i;
      EXPECT_EQ(m.text, "Sending error");
      {
        std::lock_guard<std::mutex> lock(timeline.mutex);
        note_sends();
        timeline.events.push_back(at("failed send"));
      }
      // The exchange waits for the person here, so the next send finds the network back.
      if (i == c.failing_sends - 1) {
        ASSERT_EQ(std::system("ip link set lo up && ip route add 224.0.0.0/4 dev lo"), 0);
      }
      dismissed.insert(m.number);
      ASSERT_TRUE(gesture::dismiss(m.number, nullptr));
    }
    const bool answered = result.get();
    set_sleep_hook(nullptr);
    {
      std::lock_guard<std::mutex> lock(timeline.mutex);
      note_sends();
      timeline.events.push_back(at(answered ? "returned true" : "returned false"));
      EXPECT_EQ(timeline.events, c.expected);
    }
    EXPECT_EQ(bytes_queued_on_port_4811(), 0) << "the reply was taken, nothing else came";
  }
  socket_close(timeline.device);
}

}  // namespace
}  // namespace vxt
