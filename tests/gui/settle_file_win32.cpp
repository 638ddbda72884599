// Linked only into the Windows desktop tests' copy of the program: when the file named by
// VXT_SETTLE_FILE appears, the clock jumps 50 s forward (and the file is removed), as SIGUSR1
// does for the Linux copy, so that a test which has seen the device come back need not wait
// out the settle time for real. Windows has no such signal; a file works under Wine as well.
#include <windows.h>

#include <string>
#include <thread>

#include "platform/clock.h"

namespace {

[[maybe_unused]] const bool watching = [] {
  const DWORD length = GetEnvironmentVariableW(L"VXT_SETTLE_FILE", nullptr, 0);
  if (length == 0) return false;
  std::wstring path(length, L'\0');
  path.resize(GetEnvironmentVariableW(L"VXT_SETTLE_FILE", path.data(), length));
  std::thread([path] {
    for (;;) {
      Sleep(100);
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
      DeleteFileW(path.c_str());
      vxt::advance_clock(50000);
    }
  }).detach();
  return true;
}();

}  // namespace
