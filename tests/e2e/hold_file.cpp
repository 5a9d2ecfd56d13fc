// Holds a file open as a virus scanner or a sync client would, sharing reads
// only, for the end-to-end tests.
//
// Usage: hold_file PATH MILLISECONDS|input open|replace|backup [write]
//                  [share-write]
//   input        (for MILLISECONDS) holds until its standard input ends;
//   open         holds from now;
//   replace      holds until a temporary file of the tool (.saveconv-*)
//                appears beside PATH, then for MILLISECONDS more, so that the
//                tool's replacement of PATH meets the hold;
//   backup       holds until the backup folder Backup01 appears beside PATH,
//                then for MILLISECONDS more, so that the copy of PATH meets it;
//   write        opens for writing too, which also refuses other readers;
//   share-write  shares writes as well as reads (a game that keeps its save
//                open so), but still not its deletion.
// Prints "held" once the file is open and "letting go" just before it lets
// go; exits 2 when it cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const std::wstring path = argv[1];
  const bool untilInputEnds = std::wstring(argv[2]) == L"input";
  const DWORD ms = std::wcstoul(argv[2], nullptr, 10);
  const std::wstring mode = argv[3];
  bool write = false;
  bool shareWrite = false;
  for (int i = 4; i < argc; ++i) {
    write = write || std::wstring(argv[i]) == L"write";
    shareWrite = shareWrite || std::wstring(argv[i]) == L"share-write";
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0),
                            FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0), nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  std::puts("held");
  std::fflush(stdout);
  if (mode != L"open") {
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring pattern = (slash == std::wstring::npos ? L"" : path.substr(0, slash + 1)) +
                                 (mode == L"backup" ? L"Backup01" : L".saveconv-*");
    for (int waited = 0; waited < 60000; ++waited) {
      WIN32_FIND_DATAW entry;
      HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
      if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        break;
      }
      Sleep(1);
    }
  }
  if (untilInputEnds) {
    char byte;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
    }
  } else {
    Sleep(ms);
  }
  std::puts("letting go");
  std::fflush(stdout);
  CloseHandle(file);
  return 0;
}
