/*
 * Checks format_upgrade_command. The first cases show the local address printed with its first
 * octet taken from the high byte, ports up to 65535 printed in decimal, and the file name appended
 * with its own slash. The second test shows a command longer than a 24-byte buffer being cut,
 * terminated and reported as 23 characters.
 */
#include "wizard/upgrade_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vxt {
namespace {

TEST(UpgradeCommand, NamesThePcPortAndFile) {
  struct Case {
    std::uint32_t local_address;
    std::uint16_t port;
    const char* file_name;
    const char* expected;
  };
  const Case cases[] = {
      {0xC0A80164, 69, "/vxt1a2b.bin", "/admin/upgrade?tftp://192.168.1.100:69/vxt1a2b.bin"},
      {0xFFFFFFFF, 168, "/vxt7fff.bin", "/admin/upgrade?tftp://255.255.255.255:168/vxt7fff.bin"},
      {0x0A000001, 65535, "/vxt0.bin", "/admin/upgrade?tftp://10.0.0.1:65535/vxt0.bin"},
  };
  for (const Case& c : cases) {
    char path[128];
    const int n = format_upgrade_command(path, sizeof path, c.local_address, c.port, c.file_name);
    EXPECT_EQ(std::string(path), c.expected);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
  }
}

TEST(UpgradeCommand, ACommandLongerThanTheBufferIsCutAndTerminated) {
  char path[24];
  // Filling with 'x' first shows the terminator is really written, since std::string(path) would
  // read past an unterminated buffer.
  std::memset(path, 'x', sizeof path);
  const int n = format_upgrade_command(path, sizeof path, 0x7F000001, 69, "/vxt1.bin");
  EXPECT_EQ(n, 23);
  EXPECT_EQ(std::string(path), "/admin/upgrade?tftp://1");
}

}  // namespace
}  // namespace vxt
