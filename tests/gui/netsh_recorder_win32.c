/* Stands in for netsh.exe in the Wine prefix of the installer test (Wine's own netsh does
   nothing with firewall rules): appends its command line to the file named by VXT_NETSH_LOG,
   so the test sees which rules the installer and the uninstaller ask the firewall for. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int main(void) {
  wchar_t path[MAX_PATH];
  if (GetEnvironmentVariableW(L"VXT_NETSH_LOG", path, MAX_PATH) == 0) return 1;
  FILE* log = _wfopen(path, L"a");
  if (log == NULL) return 1;
  fprintf(log, "%ls\n", GetCommandLineW());
  fclose(log);
  return 0;
}
