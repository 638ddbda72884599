/* For the Windows desktop tests under Wine: where the keyboard focus is in the window whose
   caption is given, as the person sees it.
     focus-state.exe <caption>
   prints "focus <control id>", and for an edit box "selection <start> <end>" and
   "first-line <first line in view>". Exit status 1 when there is no such window, or the focus
   is not in it. */
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HWND window = FindWindowW(NULL, argv[1]);
  if (window == NULL) return 1;
  GUITHREADINFO info = {sizeof info};
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info)) return 1;
  HWND focus = info.hwndFocus;
  if (focus == NULL || (focus != window && !IsChild(window, focus))) return 1;
  printf("focus %d\n", GetDlgCtrlID(focus));
  wchar_t class_name[16] = {0};
  GetClassNameW(focus, class_name, 16);
  if (lstrcmpiW(class_name, L"Edit") == 0) {
    DWORD start = 0, end = 0;
    /* The positions come back in the result too: no pointers across processes. */
    DWORD both = (DWORD)SendMessageW(focus, EM_GETSEL, 0, 0);
    start = LOWORD(both);
    end = HIWORD(both);
    printf("selection %lu %lu\n", (unsigned long)start, (unsigned long)end);
    printf("first-line %ld\n", (long)SendMessageW(focus, EM_GETFIRSTVISIBLELINE, 0, 0));
  }
  return 0;
}
