/* For the Windows desktop tests under Wine: prints the text of a control of the window whose
   caption is given, as the person sees it, so a test can read what a screen shows.
     window-text.exe <caption> <control id>
   Exit status 1 when there is no such window or control. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HWND window = FindWindowW(NULL, argv[1]);
  if (window == NULL) return 1;
  HWND control = GetDlgItem(window, _wtoi(argv[2]));
  if (control == NULL) return 1;
  wchar_t text[512];
  /* WM_GETTEXT, not GetWindowText: the control belongs to another process. */
  SendMessageW(control, WM_GETTEXT, sizeof text / sizeof text[0], (LPARAM)text);
  printf("%ls\n", text);
  return 0;
}
