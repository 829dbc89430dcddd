// The other programs a batch meets on a Windows desktop, as small as they can be, for
// windows_handles_test.sh to run beside kelvoran-pack.exe:
//   other-program save FILE STATE_A STATE_B STOP_FILE
//       a CAD program saving FILE in place over and over, STATE_A's and STATE_B's bytes in
//       turn, now by CREATE_ALWAYS and now by SetEndOfFile, each sharing everything, until
//       STOP_FILE exists; exits 1 if any save failed
//   other-program hold MS READY_FILE FILE...
//       a program holding the files open without sharing delete for MS milliseconds;
//       READY_FILE is made once all are open
//   other-program scan FOLDER STOP_FILE
//       a virus scanner or indexer: opens every new or changed file in FOLDER without
//       sharing delete, for 50 to 500 ms (at random) each, until STOP_FILE exists
//   other-program read-only FILE...
//       marks the files read-only
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

std::string Contents(const wchar_t* path) {
  std::string bytes;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size;
  GetFileSizeEx(file, &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  for (size_t at = 0; at < bytes.size(); at += got)
    if (!ReadFile(file, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &got, nullptr) || got == 0) break;
  CloseHandle(file);
  return bytes;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
  DWORD put = 0;
  for (size_t at = 0; at < bytes.size(); at += put)
    if (!WriteFile(file, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &put, nullptr)) return false;
  return true;
}

// The two ways a program saves over the file it has open, both sharing everything as a
// careful program does; neither takes a new name.
bool SaveInPlace(const wchar_t* path, const std::string& bytes, bool truncate) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, share, nullptr, truncate ? OPEN_EXISTING : CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool saved = !truncate || SetEndOfFile(file);
  saved = saved && WriteAll(file, bytes) && SetEndOfFile(file);
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return saved;
}

int Save(wchar_t** args) {
  const std::string states[] = {Contents(args[1]), Contents(args[2])};
  int saves = 0, failed = 0;
  for (; !Exists(args[3]); ++saves) {
    if (!SaveInPlace(args[0], states[saves % 2], saves % 4 >= 2)) {
      std::printf("save %d failed: error %lu\n", saves, GetLastError());
      ++failed;
    }
    Sleep(rand() % 20);
  }
  std::printf("%d saves, %d failed\n", saves, failed);
  return failed == 0 && saves > 0 ? 0 : 1;
}

HANDLE OpenWithoutDeleteSharing(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

int Hold(int count, wchar_t** args) {
  const DWORD ms = static_cast<DWORD>(_wtoi(args[0]));
  std::vector<HANDLE> held;
  for (int i = 2; i < count; ++i) {
    held.push_back(OpenWithoutDeleteSharing(args[i]));
    if (held.back() == INVALID_HANDLE_VALUE) {
      std::printf("cannot open argument %d: error %lu\n", i, GetLastError());
      return 1;
    }
  }
  CloseHandle(CreateFileW(args[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  Sleep(ms);
  for (HANDLE h : held) CloseHandle(h);
  return 0;
}

int Scan(wchar_t** args) {
  const std::wstring folder = args[0];
  std::map<std::wstring, std::pair<uint64_t, uint64_t>> seen;  // name: size, last write
  std::vector<std::pair<HANDLE, ULONGLONG>> held;              // until then
  int opened = 0;
  srand(GetCurrentProcessId());
  while (!Exists(args[1])) {
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (listing != INVALID_HANDLE_VALUE) {
      do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::pair<uint64_t, uint64_t> now{
            (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow,
            (uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime};
        auto [at, added] = seen.emplace(found.cFileName, now);
        if (!added && at->second == now) continue;
        at->second = now;
        HANDLE file = OpenWithoutDeleteSharing(folder + L"\\" + found.cFileName);
        if (file == INVALID_HANDLE_VALUE) continue;  // a writer's own temporary file, or gone
        held.emplace_back(file, GetTickCount64() + 50 + rand() % 451);
        ++opened;
      } while (FindNextFileW(listing, &found));
      FindClose(listing);
    }
    const ULONGLONG now = GetTickCount64();
    for (size_t i = 0; i < held.size();) {
      if (held[i].second > now) {
        ++i;
        continue;
      }
      CloseHandle(held[i].first);
      held[i] = held.back();
      held.pop_back();
    }
    Sleep(2);
  }
  for (auto& h : held) CloseHandle(h.first);
  std::printf("held %d files\n", opened);
  return 0;
}

int ReadOnly(int count, wchar_t** args) {
  for (int i = 0; i < count; ++i)
    if (!SetFileAttributesW(args[i], GetFileAttributesW(args[i]) | FILE_ATTRIBUTE_READONLY)) return 1;
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"save" && argc == 6) return Save(argv + 2);
  if (mode == L"hold" && argc >= 5) return Hold(argc - 2, argv + 2);
  if (mode == L"scan" && argc == 4) return Scan(argv + 2);
  if (mode == L"read-only" && argc >= 3) return ReadOnly(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: other-program save|hold|scan|read-only ...\n");
  return 2;
}
