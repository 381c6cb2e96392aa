// For the Windows tests: types into a console as its user would, where Wine's
// console on a terminal cannot (the terminal's keys reach it only when
// standard input is that terminal, and no byte stands for Ctrl-Break).
//
//   console_typist TRIGGER ACTION RESULT PROGRAM
//
// Runs PROGRAM in this console, as a shell would; once the file TRIGGER
// exists, puts ACTION's key events into the console's input: "keys", the
// letters of "typed" and Enter, each pressed and released; "break",
// Ctrl-Break pressed and released, the key a console window makes of it;
// "close", the console's close event, as Windows tells a program that its
// window is being closed: a thread of the system's in the program, at
// CtrlRoutine with the event. Once PROGRAM has ended, writes to the file
// RESULT the console's input mode before PROGRAM, while it ran (just after
// ACTION) and after it, how many input events it left for the shell, and
// how many milliseconds it ran after ACTION; exits with PROGRAM's exit code.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

INPUT_RECORD KeyEvent(bool down, WORD virtualKey, wchar_t character, DWORD controls) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = controls;
  return record;
}

std::vector<INPUT_RECORD> ActionEvents(const std::wstring& action) {
  std::vector<INPUT_RECORD> events;
  if (action == L"break") {
    events.push_back(KeyEvent(true, VK_CANCEL, 0, LEFT_CTRL_PRESSED));
    events.push_back(KeyEvent(false, VK_CANCEL, 0, LEFT_CTRL_PRESSED));
    return events;
  }
  for (wchar_t c : std::wstring(L"typed\r")) {
    const WORD key = c == L'\r' ? VK_RETURN : static_cast<WORD>(towupper(c));
    events.push_back(KeyEvent(true, key, c, 0));
    events.push_back(KeyEvent(false, key, c, 0));
  }
  return events;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: console_typist TRIGGER ACTION RESULT PROGRAM\n");
    return 2;
  }
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  DWORD before = 0;
  GetConsoleMode(input, &before);

  // Standard input, output and error as this process has them (a file for
  // the answers, say), handed on.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE* slots[3] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  for (int i = 0; i < 3; ++i) {
    *slots[i] = GetStdHandle(standard[i]);
    SetHandleInformation(*slots[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  std::wstring command = L"\"" + std::wstring(argv[4]) + L"\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "console_typist: cannot start the program (error %lu)\n", GetLastError());
    return 2;
  }

  DWORD during = 0;
  bool acted = false;
  LARGE_INTEGER frequency{}, actedAt{}, endedAt{};
  QueryPerformanceFrequency(&frequency);
  while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    if (acted || GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) continue;
    QueryPerformanceCounter(&actedAt);
    if (std::wstring(argv[2]) == L"close") {
      // The system's own routine, at the same address in every process.
      const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
      HANDLE thread = routine == nullptr ? nullptr
                                         : CreateRemoteThread(process.hProcess, nullptr, 0, routine,
                                                              reinterpret_cast<void*>(CTRL_CLOSE_EVENT), 0, nullptr);
      if (thread == nullptr) {
        std::fprintf(stderr, "console_typist: cannot send the close event (error %lu)\n", GetLastError());
      } else {
        CloseHandle(thread);
      }
    } else {
      const std::vector<INPUT_RECORD> events = ActionEvents(argv[2]);
      DWORD written = 0;
      WriteConsoleInputW(input, events.data(), static_cast<DWORD>(events.size()), &written);
    }
    GetConsoleMode(input, &during);
    acted = true;
  }
  QueryPerformanceCounter(&endedAt);
  const long long ranMs = acted ? (endedAt.QuadPart - actedAt.QuadPart) * 1000 / frequency.QuadPart : -1;
  DWORD exitCode = 2;
  GetExitCodeProcess(process.hProcess, &exitCode);

  DWORD after = 0;
  DWORD left = 0;
  GetConsoleMode(input, &after);
  GetNumberOfConsoleInputEvents(input, &left);
  if (std::FILE* result = _wfopen(argv[3], L"w")) {
    std::fprintf(result, "before %lu\nduring %lu\nafter %lu\nleft %lu\nran_ms %lld\n", before, during, after, left,
                 ranMs);
    std::fclose(result);
  }
  return static_cast<int>(exitCode);
}
