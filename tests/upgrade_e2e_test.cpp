// Whole upgrades through the scripted wizard against the strict simulated device, in a private
// network namespace (tests/in_netns): the PC on 127.0.0.1, the device on 127.0.0.2. The
// ~50 s wait after the upload is fast-forwarded with advance_clock once the device is back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/device.h"
#include "sim/udp_socket.h"
#include "testing/netns_guard.h"
#include "tests/scripted_wizard.h"

namespace vxt::test {
namespace {

using nlohmann::json;
using sim::WireEntry;
using sim::WireKind;

// The PC's address in host order. htonl converts it for sockets, and WireEndpoint values compare
// with it directly.
constexpr std::uint32_t pc = 0x7F000001;  // 127.0.0.1
constexpr std::uint32_t image_size = 761368;
// Compared verbatim with each failure message's title, spelling included.
constexpr const char* failure_title = "VXT Firwmare Upgrade Error";

// Reads the whole image file as bytes for comparison with what the device received. A missing file
// yields an empty vector.
std::vector<std::uint8_t> embedded_image() {
  std::ifstream in(VXT_EMBEDDED_IMAGE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Choices for walk_to_confirm: the PC addresses sent in the start line, the index selected among
// them, the password, and an optional starting clock.
struct Walk {
  std::vector<std::string> addresses = {"127.0.0.1"};
  int chosen = 0;
  std::string password;  // typed when the password window opens
  std::optional<std::uint32_t> clock;
};

// A UDP socket of the test's own bound to address:port; -1 when the port is taken.
int bind_udp(std::uint32_t address, std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(address);
  // Both a socket failure and a taken port return -1, and any socket made is closed.
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) return s;
  if (s >= 0) ::close(s);
  return -1;
}

// The ports from 69 to 168 that UDP sockets of process `pid` are bound to, on any address:
// its socket descriptors matched against its network namespace's UDP table.
std::vector<int> tftp_ports_held_by(pid_t pid) {
  namespace fs = std::filesystem;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::set<std::string> inodes;
  std::error_code error;
  // Each entry under /proc/<pid>/fd that is a socket links to "socket:[inode]". Stripping the
  // 8-character prefix and the closing bracket leaves the inode as text, which matches the table's
  // inode column.
  for (fs::directory_iterator it(proc + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code link_error;
    const std::string target = fs::read_symlink(it->path(), link_error).string();
    if (!link_error && target.rfind("socket:[", 0) == 0)
      inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<int> ports;
  // The per-process UDP table shows the process's own network namespace. Local addresses are hex
  // address:port.
  std::ifstream table(proc + "/net/udp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    // Parses the part after the colon in base 16, so ":0045" gives 69.
    const int port = std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
    // Counts only sockets the process owns, and only ports in the range the wizard tries.
    if (inodes.count(inode) != 0 && port >= 69 && port <= 168) ports.push_back(port);
  }
  return ports;
}

// Searches every event read so far, including those an expect has already passed over.
bool opened(const std::vector<json>& events, int dialog) {
  for (const json& e : events)
    if (e["event"] == "open" && e["dialog"] == dialog) return true;
  return false;
}

sim::DeviceConfig device_config() {
  sim::DeviceConfig config;
  // A short restart delay brings the device back soon after the upload ends.
  config.restart_delay_ms = 200;
  config.tftp.retries = 100;  // a device that keeps listening while the PC retransmits
  return config;
}

class Upgrade : public ::testing::Test {
 protected:
  // The tests bind fixed ports and extra loopback addresses, so they run only inside the private
  // namespace.
  void SetUp() override {
    if (!in_private_network_namespace()) GTEST_SKIP() << "run through tests/in_netns";
  }
  void TearDown() override {
    if (device_) device_->stop();
  }

  void start_device(const sim::DeviceConfig& config) {
    // Stops any earlier device first so that a case loop, or a mid-test replacement, can reuse the
    // same addresses and ports.
    if (device_) device_->stop();
    device_ = std::make_unique<sim::Device>(config);
    std::string error;
    ASSERT_TRUE(device_->start(&error)) << error;
  }

  // From the start line to the confirm screen, open.
  void walk_to_confirm(ScriptedWizard& w, const Walk& walk) {
    // The addresses and screen size go in the start line. The clock field is added only when the
    // walk sets one.
    json start = {
        {"action", "start"}, {"addresses", walk.addresses}, {"screen", {{"w", 1024}, {"h", 768}}}};
    if (walk.clock) start["clock"] = *walk.clock;
    w.send(start);
    // Each step waits for the next dialog to open before acting on it, so no action targets a
    // window that does not exist yet.
    w.expect_open(141);
    w.send({{"action", "press"}, {"dialog", 141}, {"control", 1028}});
    w.expect_open(139);
    w.send({{"action", "press"}, {"dialog", 139}, {"control", 1}});
    w.expect_open(101);
    // The select, type and press go out back to back because they all act on dialog 101. The typed
    // text is the device's address.
    w.send({{"action", "select"}, {"dialog", 101}, {"control", 1017}, {"index", walk.chosen}});
    w.send({{"action", "type"}, {"dialog", 101}, {"control", 1000}, {"text", "127.0.0.2"}});
    w.send({{"action", "press"}, {"dialog", 101}, {"control", 1}});
    // Dialog 104 is awaited only when the walk carries a password, which the tests set to match
    // the device's. Without one, the walk goes straight to dialog 103.
    if (!walk.password.empty()) {
      w.expect_open(104);
      w.send({{"action", "type"}, {"dialog", 104}, {"control", 1005}, {"text", walk.password}});
      w.send({{"action", "press"}, {"dialog", 104}, {"control", 1}});
    }
    w.expect_open(103);
  }

  // From the start line to the press of "Upgrade" on the confirm screen.
  void walk_to_upgrade(ScriptedWizard& w, const Walk& walk) {
    walk_to_confirm(w, walk);
    w.send({{"action", "press"}, {"dialog", 103}, {"control", 1}});
  }

  // Waits for the settle wait to begin, for the device to be back, then lets the clock jump.
  void fast_forward_settle_wait(ScriptedWizard& w, bool device_returns = true) {
    // Matches by prefix so the caption is found whatever address it names, then checks the exact
    // text. The 60 s guard also covers the whole upload before this caption.
    const json settling = w.expect(
        [](const json& e) {
          return e["event"] == "caption" &&
                 e["text"].get<std::string>().rfind("Updating Firmware to VXT@", 0) == 0;
        },
        "the settle wait's caption", 60);
    EXPECT_EQ(settling["text"], "Updating Firmware to VXT@127.0.0.2");
    if (device_returns) {
      // The clock is advanced only after the restarted device serves again, so the check after the
      // wait finds it up. Callers whose device does not restart pass false and skip this.
      ASSERT_TRUE(device_->wait_until(
          [](const sim::DeviceStatus& s) {
            return s.counters.restarts >= 1 && s.state == sim::DeviceState::serving;
          },
          std::chrono::seconds(30)));
    }
    // 50000 ms covers the roughly 50 s settle wait in one jump.
    w.send({{"action", "advance_clock"}, {"ms", 50000}});
  }

  // The failure message, dismissed, then exit status 0.
  void expect_failure(ScriptedWizard& w, const std::string& text, double seconds = 60) {
    const json m = w.expect_event("message", seconds);
    // A null json means the message never came, and ASSERT stops the helper here.
    ASSERT_TRUE(m.is_object()) << "no failure message";
    EXPECT_EQ(m["title"], failure_title);
    EXPECT_EQ(m["text"], text);
    // The message must be task modal with no owner window. Dismissing it must then lead to an exit
    // event with status 0 and a process exit code of 0.
    EXPECT_EQ(m["task_modal"], true);
    EXPECT_TRUE(m["owner"].is_null());
    w.send({{"action", "dismiss"}, {"window", m["window"]}});
    EXPECT_EQ(w.expect_event("exit")["status"], 0);
    EXPECT_EQ(w.wait_exit(), 0);
  }

  // Window 111, its texts, OK, exit status 0.
  void expect_success(ScriptedWizard& w) {
    const json success = w.expect_open(111, 60);
    // The caption and control texts are compared exactly, CR LF breaks included. Pressing control
    // 1 must then produce the exit event with status 0.
    EXPECT_EQ(success["caption"], "VXT@127.0.0.2 Upgrade Successful!");
    EXPECT_EQ(control_text(success, 1004), "3.1.8-standin");
    EXPECT_EQ(control_text(success, 1009), "http://127.0.0.2/");
    EXPECT_EQ(control_text(success, 1007),
              "Your VXT has been successfully\r\nupgraded to the version shown\r\nbelow.");
    w.send({{"action", "press"}, {"window", success["window"]}, {"control", 1}});
    EXPECT_EQ(w.expect_event("exit")["status"], 0);
    EXPECT_EQ(w.wait_exit(), 0);
  }

  std::vector<WireEntry> record(WireKind kind) const { return device_->record(kind); }

  // The file name of the device's last read request.
  std::string requested_name() const {
    const auto requests = device_->record(WireKind::tftp_read_request);
    if (requests.empty()) return "<none>";
    const std::string& b = requests.back().bytes;
    return b.size() > 2 ? std::string(b.c_str() + 2) : "";
  }

  // Checks what the device received over TFTP: the option acknowledgement, every block once,
  // everything from `server`.
  void expect_clean_transfer(const sim::WireEndpoint& server) {
    const auto oack = record(WireKind::tftp_option_ack);
    ASSERT_EQ(oack.size(), 1u);
    // The explicit length 25 is needed because the literal holds NULs: 2 leading bytes, then
    // "tsize\0" (6), "761368\0" (7), "timeout\0" (8) and "5\0" (2).
    EXPECT_EQ(oack[0].bytes, std::string("\0\6tsize\0"
                                         "761368\0timeout\0"
                                         "5\0",
                                         25));
    EXPECT_EQ(oack[0].from, server);
    const auto data = record(WireKind::tftp_data);
    // 761368 bytes in 512-byte blocks: 1487 full blocks make 761344, leaving 24 bytes for block
    // 1488. Every block but the last is therefore 512 long.
    ASSERT_EQ(data.size(), 1488u);
    for (std::size_t i = 0; i < data.size(); ++i) {
      EXPECT_EQ(data[i].block, i + 1);
      EXPECT_EQ(data[i].length, i + 1 < data.size() ? 512u : 24u);
      EXPECT_EQ(data[i].from, server) << "block " << i + 1;
    }
    EXPECT_EQ(device_->received_image(), embedded_image());
    // front() is evaluated only inside the failure message, which gtest builds only when the
    // expectation fails, that is, when the list is not empty.
    EXPECT_TRUE(device_->violations().empty()) << sim::describe(device_->violations().front());
  }

  std::unique_ptr<sim::Device> device_;
};

TEST_F(Upgrade, AWorkingDeviceIsUpgradedEndToEnd) {
  struct Case {
    const char* what;
    std::string password;
    bool hold_command_connection;
  } cases[] = {{"no password", "", false},
               {"with a password", "admin", false},
               {"the device holds the command's connection open", "", true}};
  // Each case starts a fresh device and wizard, and SCOPED_TRACE labels any failure with the case
  // name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DeviceConfig config = device_config();
    config.auth.password = c.password;
    // In the third case the device keeps the command's connection open, and the upgrade must still
    // reach the success window.
    config.web_faults.hold_upgrade_connection = c.hold_command_connection;
    start_device(config);
    ScriptedWizard w;
    Walk walk;
    walk.password = c.password;
    walk_to_upgrade(w, walk);

    const json waiting = w.expect_open(114);
    EXPECT_EQ(waiting["caption"], "Waiting For Firmware Download Request From VXT");
    const json instructions =
        w.expect([](const json& e) { return e["event"] == "text" && e["control"] == 1032; },
                 "the waiting window's instructions");
    EXPECT_EQ(instructions["text"],
              "Firmware upload will begin when the VXT is idle, where the VXT will request to "
              "download the firmware from this PC using TFTP at the first available UDP port "
              "starting at port number 69.\r\n\r\nIf firmware download does not start, please "
              "check that you have done the following: a) Hangup properly all the phones "
              "attached to the VXT, b) Disable any firewall software (such as Internet "
              "Connection Firewall) on this PC, and c) Make sure that this PC and the VXT are "
              "on the same LAN subnet; it will not work for example if this PC is behind a "
              "router while the VXT is in front of it.");
    // The 60 s guard covers the device's restart of contact and its read request before window 110
    // opens.
    const json uploading = w.expect_open(110, 60);
    EXPECT_EQ(uploading["caption"], "Uploading Firmware To VXT");
    fast_forward_settle_wait(w);
    expect_success(w);

    // The command names the PC's address, the listener's port and the requested file.
    const std::vector<std::string> heads = device_->http_request_heads();
    std::string command;
    for (const std::string& h : heads)
      if (h.rfind("GET /admin/upgrade?", 0) == 0) command = h;
    const std::string name = requested_name();
    // The requested name must be a slash, "vxt", lowercase hex digits and ".bin".
    EXPECT_TRUE(std::regex_match(name, std::regex("/vxt[0-9a-f]+\\.bin"))) << name;
    // Only the request line is compared. It must name the PC's address, port 69 and the same file
    // the device then requested.
    EXPECT_EQ(command.substr(0, command.find("\r\n")),
              "GET /admin/upgrade?tftp://127.0.0.1:69" + name + " HTTP/1.1");
    expect_clean_transfer({pc, 69});
    EXPECT_TRUE(record(WireKind::tftp_retransmission).empty());

    // Captions as acknowledgements arrived: block 0 shows 0 bytes, the last the whole image.
    std::vector<std::string> captions;
    std::vector<json> settle_progress;
    for (const json& e : w.events()) {
      // Only events of the upload window are collected: its captions, and its progress events
      // whose max is 1562.
      if (e["event"] == "caption" && e["window"] == uploading["window"])
        captions.push_back(e["text"]);
      if (e["event"] == "progress" && e["window"] == uploading["window"] && e["max"] == 1562)
        settle_progress.push_back(e);
    }
    // Indexes 0 to 1488 hold the caption for block 0 and one for each of the 1488 blocks, so a
    // count of 1490 leaves exactly one caption beyond them.
    ASSERT_EQ(captions.size(), 1490u);
    EXPECT_EQ(captions[0], "Uploading Firmware to VXT@127.0.0.2 0/761368 Bytes");
    EXPECT_EQ(captions[1], "Uploading Firmware to VXT@127.0.0.2 512/761368 Bytes");
    // The last caption shows the true size, 761368, not 1488 × 512 = 761856.
    EXPECT_EQ(captions[1488], "Uploading Firmware to VXT@127.0.0.2 761368/761368 Bytes");
    // Progress lines a slow driver has not read yet are replaced by newer ones, so only the
    // range, a start short of its end and the end are sure to be seen.
    ASSERT_FALSE(settle_progress.empty());
    EXPECT_EQ(settle_progress.front()["min"], 0);
    EXPECT_LT(settle_progress.front()["pos"].get<int>(), 1562);
    EXPECT_GE(settle_progress.back()["pos"].get<int>(), 1562);
  }
}

TEST_F(Upgrade, TheSecondPcAddressChosenCarriesTheCommandAndEveryPacket) {
  if (wizard_runs_under_wine()) {
    GTEST_SKIP() << "Wine binds the TFTP socket on 127.0.0.3 as the any-address: its packets "
                    "leave from 127.0.0.1";
  }
  start_device(device_config());
  ScriptedWizard w;
  Walk walk;
  // The second address is selected, so every HTTP request and every TFTP packet must come from
  // 127.0.0.3.
  walk.addresses = {"127.0.0.1", "127.0.0.3"};
  walk.chosen = 1;
  walk_to_upgrade(w, walk);
  w.expect_open(110, 60);
  fast_forward_settle_wait(w);
  expect_success(w);
  for (const WireEntry& e : record(WireKind::http_request))
    EXPECT_EQ(e.from.address, 0x7F000003u) << "every request from the chosen address";
  // heads[0] is the information page, so heads[1] is the upgrade command.
  const std::string command = device_->http_request_heads()[1];
  EXPECT_EQ(command.rfind("GET /admin/upgrade?tftp://127.0.0.3:69" + requested_name() + " ", 0), 0u)
      << command;
  expect_clean_transfer({0x7F000003, 69});
}

TEST_F(Upgrade, WithPort69TakenTheListenerAndTheCommandUse70) {
  // Holding port 69 on the PC's address forces the listener onto the next port, 70, which the
  // command must name.
  const int taken = bind_udp(pc, 69);
  ASSERT_GE(taken, 0);
  start_device(device_config());
  ScriptedWizard w;
  walk_to_upgrade(w, Walk{});
  w.expect_open(110, 60);
  fast_forward_settle_wait(w);
  expect_success(w);
  EXPECT_EQ(device_->http_request_heads()[1].rfind(
                "GET /admin/upgrade?tftp://127.0.0.1:70" + requested_name() + " ", 0),
            0u);
  expect_clean_transfer({pc, 70});
  ::close(taken);
}

TEST_F(Upgrade, WithPorts69To168AllTakenTheListenerFailsAndNoCommandGoesOut) {
  std::vector<sim::UniqueFd> taken;  // released however the test ends
  // Occupies all 100 ports the wizard tries, so the listener fails before any command is sent.
  for (int port = 69; port <= 168; ++port) {
    taken.emplace_back(bind_udp(pc, static_cast<std::uint16_t>(port)));
    ASSERT_TRUE(taken.back().valid()) << port;
  }
  start_device(device_config());
  ScriptedWizard w;
  walk_to_upgrade(w, Walk{});
  expect_failure(w, "Upgrade Failed: Can't bind TFTP listener socket");
  EXPECT_FALSE(opened(w.events(), 114)) << "no waiting window";
  const std::vector<std::string> heads = device_->http_request_heads();
  ASSERT_EQ(heads.size(), 1u) << "the information page only, no upgrade command";
  EXPECT_EQ(heads[0].rfind("GET /admin/advanced HTTP/1.1\r\n", 0), 0u) << heads[0];
}

TEST_F(Upgrade, CancelOnTheConfirmScreenOpensNoTftpPortAndSendsNoCommand) {
  const json cancel_button = {{"action", "press"}, {"dialog", 103}, {"control", 2}};
  const json escape_key = {{"action", "key"}, {"dialog", 103}, {"key", "escape"}};
  const json close_box = {{"action", "close"}, {"dialog", 103}};
  // Each of the three ways of declining on dialog 103 must end in the same User Abort message and
  // exit.
  for (const json& gesture : {cancel_button, escape_key, close_box}) {
    SCOPED_TRACE(gesture.dump());
    start_device(device_config());
    ScriptedWizard w;
    walk_to_confirm(w, Walk{});
    // Checked while dialog 103 is still open, before any answer is given.
    EXPECT_EQ(tftp_ports_held_by(w.pid()), std::vector<int>{})
        << "nothing listens before the answer";
    w.send(gesture);
    const json m = w.expect_event("message");
    EXPECT_EQ(m["title"], failure_title);
    EXPECT_EQ(m["text"], "Upgrade Failed: User Abort");
    // Still running, the message up: the answer opened no port either.
    EXPECT_EQ(tftp_ports_held_by(w.pid()), std::vector<int>{}) << "nothing listens after Cancel";
    w.send({{"action", "dismiss"}, {"window", m["window"]}});
    EXPECT_EQ(w.expect_event("exit")["status"], 0);
    EXPECT_EQ(w.wait_exit(), 0);
    EXPECT_FALSE(opened(w.events(), 114)) << "no waiting window";
    const std::vector<std::string> heads = device_->http_request_heads();
    ASSERT_EQ(heads.size(), 1u) << "the information page only, no upgrade command";
    EXPECT_EQ(heads[0].rfind("GET /admin/advanced HTTP/1.1\r\n", 0), 0u) << heads[0];
  }
}

TEST_F(Upgrade, AnUpgradeCommandTurnedDownLeavesTheListenerWaiting) {
  struct Case {
    const char* what;
    int error_status;
    bool close_without_response;
  } cases[] = {{"answered 500", 500, false},
               {"answered 404", 404, false},
               {"closed without a reply", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DeviceConfig config = device_config();
    // The third case sends no status and closes the connection without a reply, so its recorded
    // status is expected to be 0.
    config.web_faults.upgrade_error_status = c.error_status;
    config.web_faults.upgrade_close_without_response = c.close_without_response;
    start_device(config);
    ScriptedWizard w;
    walk_to_upgrade(w, Walk{});

    // The command's connecting window opens and goes once the device has answered or closed.
    const json command_window = w.expect_open(105);
    // The command window's destroy shows that the device's reply or close has been handled.
    w.expect(
        [&](const json& e) {
          return e["event"] == "destroy" && e["window"] == command_window["window"];
        },
        "the end of the command's exchange");
    // The waiting window may have opened before that destroy event, and expect would then have
    // moved past it, so events() is checked first.
    if (!opened(w.events(), 114)) w.expect_open(114);
    json waiting;
    // The last open of dialog 114 gives the waiting window's id.
    for (const json& e : w.events())
      if (e["event"] == "open" && e["dialog"] == 114) waiting = e;
    // The listener goes on: its bar still creeps after the answer, and the port stays bound.
    w.expect(
        [&](const json& e) { return e["event"] == "progress" && e["window"] == waiting["window"]; },
        "the waiting window's bar after the answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for a wrong reaction
    // The listener must still hold exactly port 69.
    EXPECT_EQ(tftp_ports_held_by(w.pid()), std::vector<int>{69});
    std::vector<std::string> messages;
    for (const json& e : w.events()) {
      if (e["event"] == "message") messages.push_back(e["text"]);
      // No message may have appeared, and the waiting window must never have been destroyed.
      EXPECT_FALSE(e["event"] == "destroy" && e["window"] == waiting["window"]) << e.dump();
    }
    EXPECT_EQ(messages, std::vector<std::string>{});

    // The wire: the page, then the command exactly, with the same Host line; no download.
    const auto requests = record(WireKind::http_request);
    ASSERT_EQ(requests.size(), 2u);
    const std::string& command = requests[1].bytes;
    const std::size_t line_end = command.find("\r\n");
    EXPECT_TRUE(std::regex_match(
        command.substr(0, line_end),
        std::regex("GET /admin/upgrade\\?tftp://127\\.0\\.0\\.1:69/vxt[0-9a-f]+\\.bin HTTP/1\\.1")))
        << command;
    const std::string& page = requests[0].bytes;
    // Everything after the request line, including the Host line and the closing empty line, must
    // equal the page request's.
    EXPECT_EQ(command.substr(line_end), page.substr(page.find("\r\n"))) << "Host line, empty line";
    EXPECT_EQ(requests[1].status, c.error_status) << "0: closed without a status";
    // The device never asked for the file, because the command was turned down.
    EXPECT_TRUE(record(WireKind::tftp_read_request).empty());
    EXPECT_TRUE(device_->violations().empty());

    // Only the user ends the wait.
    w.send({{"action", "press"}, {"window", waiting["window"]}, {"control", 2}});
    expect_failure(w, "Upgrade Failed: User Abort");
  }
}

TEST_F(Upgrade, AcknowledgementFaultsTheTransferRidesOut) {
  struct Case {
    const char* what;
    std::map<std::uint32_t, sim::AckFault> faults;
    std::vector<std::uint16_t> retransmitted;  // blocks the device saw twice
  } cases[] = {
      {"duplicated and stale acknowledgements are drained",
       {{0, sim::AckFault::duplicate},
        {5, sim::AckFault::duplicate},
        {9, sim::AckFault::stale},
        {1488, sim::AckFault::stale}},
       {}},
      {"an acknowledgement from another port is ignored", {{7, sim::AckFault::foreign_port}}, {7}},
      {"a lost acknowledgement", {{1000, sim::AckFault::lose}}, {1000}},
  };
  // Duplicate and stale acknowledgements must cause no resend. A foreign-port or lost
  // acknowledgement must make the PC send exactly that block again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DeviceConfig config = device_config();
    config.tftp.ack_faults = c.faults;
    start_device(config);
    ScriptedWizard w;
    walk_to_upgrade(w, Walk{});
    w.expect_open(110, 60);
    fast_forward_settle_wait(w);
    expect_success(w);
    EXPECT_EQ(device_->received_image(), embedded_image());
    std::vector<std::uint16_t> again;
    for (const WireEntry& e : record(WireKind::tftp_retransmission)) again.push_back(e.block);
    // The retransmitted block numbers, in order, must equal the case's list.
    EXPECT_EQ(again, c.retransmitted);
    EXPECT_TRUE(device_->violations().empty());
  }
}

TEST_F(Upgrade, ADeviceThatStopsAcknowledgingGetsEachPacket30TimesThenTheUploadFails) {
  struct Case {
    const char* what;
    std::uint32_t block;
    sim::AckFault fault;
  } cases[] = {{"silent from the option acknowledgement", 0, sim::AckFault::stop},
               {"silent from block 10", 10, sim::AckFault::stop},
               {"an ERROR packet instead of an acknowledgement", 3, sim::AckFault::error}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DeviceConfig config = device_config();
    // One fault at one block: stop silences the device from there on, and error answers with an
    // ERROR packet instead.
    config.tftp.ack_faults = {{c.block, c.fault}};
    start_device(config);
    ScriptedWizard w;
    walk_to_upgrade(w, Walk{});
    w.expect_open(110, 60);
    // false skips waiting for a restarted device, since the transfer never completes in these
    // cases.
    fast_forward_settle_wait(w, false);
    expect_failure(w, "Upgrade Failed: Firmware Upload Incomplete");
    // The error case is checked only through the message. For stop, the first send plus its
    // retransmissions must total 30.
    if (c.fault == sim::AckFault::stop) {
      int copies = 0;
      // Block 0 is the option acknowledgement, so its copies are counted among option
      // acknowledgements rather than data packets.
      for (const WireEntry& e :
           record(c.block == 0 ? WireKind::tftp_option_ack : WireKind::tftp_data))
        if (e.block == c.block) ++copies;
      for (const WireEntry& e : record(WireKind::tftp_retransmission))
        if (e.block == c.block) ++copies;
      EXPECT_EQ(copies, 30);
    }
  }
}

TEST_F(Upgrade, ADeviceThatComesBackSilentOrNotAtAll) {
  struct Case {
    const char* what;
    bool never_returns;
    const char* message;
  } cases[] = {
      {"answers without a byte", false, "Upgrade Failed: VXT not responding after firmware upload"},
      {"never comes back", true, "Upgrade Failed: Can't connect to VXT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DeviceConfig config = device_config();
    config.never_returns = c.never_returns;
    start_device(config);
    ScriptedWizard w;
    walk_to_upgrade(w, Walk{});
    w.expect_open(110, 60);
    w.expect(
        [](const json& e) {
          return e["event"] == "caption" &&
                 e["text"].get<std::string>().rfind("Updating Firmware", 0) == 0;
        },
        "the settle wait", 60);
    // The whole image must have arrived before the device is replaced, so the failure comes from
    // the device's return and not from the upload.
    ASSERT_TRUE(device_->wait_until(
        [](const sim::DeviceStatus& s) { return s.counters.transfers_completed >= 1; },
        std::chrono::seconds(30)));
    EXPECT_EQ(device_->received_image(), embedded_image());
    // Replaces the device with one that closes every connection unanswered. In the other case the
    // original device, set never to return, stays.
    if (!c.never_returns) {
      // The restarted device accepts connections and closes them without an answer.
      sim::DeviceConfig silent = device_config();
      silent.web_faults.close_without_response = true;
      start_device(silent);
    }
    // The jump comes only after the replacement, so the check after the wait meets the replaced
    // device.
    w.send({{"action", "advance_clock"}, {"ms", 50000}});
    expect_failure(w, c.message);
  }
}

TEST_F(Upgrade, ReadRequestVariants) {
  struct Case {
    const char* what;
    sim::ReadRequestConfig request;
  } cases[] = {
      {"another name first", {true, "octet", false, "/vxt0.bin", {}}},
      {"netascii", {true, "netascii", false, "", {}}},
      {"no options", {false, "octet", false, "", {}}},
      {"write request, DATA, acknowledgement and ERROR first",
       {true, "octet", false, "", {2, 3, 4, 5}}},
  };
  // Each variant of the device's read request must still end in the same clean transfer from port
  // 69.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DeviceConfig config = device_config();
    config.tftp.read_request = c.request;
    start_device(config);
    ScriptedWizard w;
    walk_to_upgrade(w, Walk{});
    w.expect_open(110, 60);
    fast_forward_settle_wait(w);
    expect_success(w);
    expect_clean_transfer({pc, 69});
  }
}

TEST_F(Upgrade, CancelEndsTheUpgradeWhileWaitingUploadingOrSettling) {
  struct Case {
    const char* what;
    int dialog;
    bool swap_name_case;
    bool during_settle;
  } cases[] = {
      {"window 114, the request in the wrong letter case ignored", 114, true, false},
      {"window 110 while the device is silent", 110, false, false},
      {"during the settle wait", 110, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DeviceConfig config = device_config();
    config.tftp.read_request.swap_name_case = c.swap_name_case;
    // For the uploading window outside the settle wait, the device stops acknowledging at block 4,
    // which keeps the upload unfinished until Cancel.
    if (c.dialog == 110 && !c.during_settle) config.tftp.ack_faults = {{4, sim::AckFault::stop}};
    start_device(config);
    ScriptedWizard w;
    walk_to_upgrade(w, Walk{});
    const json window = w.expect_open(c.dialog, 60);
    // The request with swapped letter case must go unanswered: after it arrives, 300 ms pass
    // without any option acknowledgement.
    if (c.swap_name_case) {
      ASSERT_TRUE(device_->wait_for_record(
          [](const std::vector<WireEntry>& r) {
            return !sim::entries_of(r, WireKind::tftp_read_request).empty();
          },
          std::chrono::seconds(30)));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(record(WireKind::tftp_option_ack).empty()) << "no answer to the wrong case";
    }
    // In the settle case, Cancel is pressed only after the settle wait's caption appears.
    if (c.during_settle) {
      w.expect(
          [](const json& e) {
            return e["event"] == "caption" &&
                   e["text"].get<std::string>().rfind("Updating Firmware", 0) == 0;
          },
          "the settle wait", 60);
    }
    // Control 2 on whichever window is open must end the upgrade in every case.
    w.send({{"action", "press"}, {"window", window["window"]}, {"control", 2}});
    expect_failure(w, "Upgrade Failed: User Abort");
  }
}

TEST_F(Upgrade, TheClockWrappingDuringTheWaitChangesNothing) {
  start_device(device_config());
  ScriptedWizard w;
  Walk walk;
  walk.clock = 0xFFFFFFFFu - 20000;  // wraps when the wait is fast-forwarded
  walk_to_upgrade(w, walk);
  w.expect_open(110, 60);
  // The start leaves 20000 ms before the 32-bit clock wraps, well under the 50000 ms jump.
  fast_forward_settle_wait(w);
  expect_success(w);
}

TEST_F(Upgrade, TheNonceKeptOrForgottenAcrossTheRestart) {
  struct Case {
    const char* what;
    bool kept;
  } cases[] = {{"kept: the check goes on with the next nc", true},
               {"forgotten: one silent retry under the new nonce", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DeviceConfig config = device_config();
    config.auth.password = "admin";
    config.auth.keep_nonce_across_restart = c.kept;
    start_device(config);
    ScriptedWizard w;
    Walk walk;
    walk.password = "admin";
    walk_to_upgrade(w, walk);
    w.expect_open(110, 60);
    fast_forward_settle_wait(w);
    expect_success(w);
    // The password window must open only once, during the walk.
    int password_windows = 0;
    for (const json& e : w.events())
      if (e["event"] == "open" && e["dialog"] == 104) ++password_windows;
    EXPECT_EQ(password_windows, 1) << "the check never asks again";
    const std::vector<std::string> heads = device_->http_request_heads();
    // Refused, the page, the command, then the check (refused once when the nonce is gone).
    ASSERT_EQ(heads.size(), c.kept ? 4u : 5u);
    const auto nonce_of = [](const std::string& h) {
      std::smatch m;
      return std::regex_search(h, m, std::regex("nonce=\"([^\"]*)\"")) ? m[1].str() : "";
    };
    // heads[3], the check, must carry nc 3 and the same nonce as heads[1], the page.
    EXPECT_NE(heads[3].find(",nc=000000003,"), std::string::npos) << heads[3];
    EXPECT_EQ(nonce_of(heads[3]), nonce_of(heads[1]));
    if (!c.kept) {
      // When the nonce is forgotten, the retry must use a fresh nonce, starting again at nc 1.
      EXPECT_NE(heads[4].find(",nc=000000001,"), std::string::npos) << heads[4];
      EXPECT_NE(nonce_of(heads[4]), nonce_of(heads[3]));
    }
  }
}

TEST_F(Upgrade, AFloodOfJunkFromOtherPortsDoesNotSpoilTheTransfer) {
  start_device(device_config());
  ScriptedWizard w;
  walk_to_upgrade(w, Walk{});
  w.expect_open(110, 60);
  std::atomic<bool> done{false};
  // For the whole upload, a thread sends malformed datagrams from the device's address to the PC's
  // port 69.
  std::thread junk([&] {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000002);
    ::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(69);
    to.sin_addr.s_addr = htonl(pc);
    // The first two bytes stay fixed, and bytes 2 and 3 carry i, high byte first. The lengths
    // cycle through 0, 1, 2, 3, 4 and 1100.
    unsigned char packet[1100] = {0, 4};
    const int sizes[] = {0, 1, 2, 3, 4, 1100};
    for (int i = 0; !done; ++i) {
      packet[2] = static_cast<unsigned char>(i >> 8);
      packet[3] = static_cast<unsigned char>(i);
      ::sendto(s, packet, sizes[i % 6], 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::close(s);
  });
  fast_forward_settle_wait(w);
  // The flood stops only after the fast-forward, so it spans the whole transfer. The join comes
  // before expect_success so the socket is closed first.
  done = true;
  junk.join();
  expect_success(w);
  EXPECT_EQ(device_->received_image(), embedded_image());
  EXPECT_TRUE(device_->violations().empty());
}

}  // namespace
}  // namespace vxt::test
