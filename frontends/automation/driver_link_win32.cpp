#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "frontends/automation/driver_link.h"

namespace vxt {

namespace {

// The id of the process that started us, or 0 when there is none to be found.
DWORD parent_process_id() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

ULONGLONG creation_time(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return static_cast<ULONGLONG>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

[[noreturn]] void end_now() {
  TerminateProcess(GetCurrentProcess(), 0);
  ExitProcess(0);
}

DWORD WINAPI wait_for_driver(void* driver) {
  WaitForSingleObject(static_cast<HANDLE>(driver), INFINITE);
  end_now();
}

}  // namespace

void link_to_driver() {
  // The protocol's bytes as they are: no "\r\n" for "\n", no end of input at a Ctrl-Z.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  // Windows keeps no parent link to wait on: the parent's id, held open, is the usual way.
  // Parent ids are not cleared when the parent ends and may be reused, so a process by that
  // id that started after us is not our driver.
  const DWORD driver_id = parent_process_id();
  // Started from outside Windows' own processes (Wine run from a Linux program): nothing here
  // to watch; that driver ends us itself.
  if (driver_id == 0) return;
  HANDLE driver = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, driver_id);
  if (driver == nullptr) end_now();  // gone already
  const ULONGLONG driver_started = creation_time(driver);
  const ULONGLONG we_started = creation_time(GetCurrentProcess());
  if (driver_started == 0 || we_started == 0 || driver_started > we_started ||
      WaitForSingleObject(driver, 0) == WAIT_OBJECT_0) {
    end_now();
  }
  HANDLE watcher = CreateThread(nullptr, 64 * 1024, wait_for_driver, driver, 0, nullptr);
  if (watcher != nullptr) CloseHandle(watcher);
}

bool write_to_driver(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t left = text.size() - done;
    const DWORD chunk = left > 65536 ? 65536 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(out, text.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

void idle_until_process_end() {
  for (;;) Sleep(INFINITE);
}

}  // namespace vxt
