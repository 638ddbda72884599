#include "frontends/support/echo_filter.h"

#include <gtest/gtest.h>

namespace vxt {
namespace {

TEST(EchoFilter, EchoesOfTypingPassAndOtherTextsReplace) {
  EchoFilter filter;
  // Typed "1", "12", "123" quickly; the echo of "1" comes while "123" is shown.
  filter.sent("1");
  filter.sent("12");
  filter.sent("123");
  EXPECT_TRUE(filter.is_echo("1"));
  EXPECT_TRUE(filter.is_echo("123"));  // skips "12": older typing is forgotten with it
  EXPECT_FALSE(filter.is_echo("12"));  // so a late "12" is the wizard's own
  // The wizard clears the box: shown, and the typing still waiting is forgotten.
  filter.sent("9");
  EXPECT_FALSE(filter.is_echo(""));
  EXPECT_FALSE(filter.is_echo("9"));
}

TEST(EchoFilter, ARefusedGestureHasNoEcho) {
  EchoFilter filter;
  filter.sent("a");
  filter.sent("ab");
  filter.refused();
  EXPECT_FALSE(filter.is_echo("ab"));
  filter.sent("a");
  EXPECT_TRUE(filter.is_echo("a"));
}

TEST(EchoFilter, KeepsABoundedHistory) {
  EchoFilter filter;
  for (int i = 0; i < 100; ++i) filter.sent(std::to_string(i));
  EXPECT_FALSE(filter.is_echo("0"));  // long forgotten
  for (int i = 0; i < 100; ++i) filter.sent(std::to_string(i));
  EXPECT_TRUE(filter.is_echo("99"));
}

}  // namespace
}  // namespace vxt
