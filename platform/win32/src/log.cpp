#include "win32/log.h"

#include <cstdio>
#include <string>

#include "win32/log_file.h"
#include "win32/text.h"
#include "win32/wine.h"

namespace win32 {
namespace {

// A sink takes each finished line, newline included. Lines are written from
// window procedures, thread entries and engine callbacks, on any thread, so
// a sink never throws and keeps what it shares behind its own lock.
using LineSink = void (*)(const std::wstring& line) noexcept;

// The debugger's output, by the rule at the top of log.h.
void ToDebugOutput(const std::wstring& line) noexcept {
    if (!RunningUnderWine()) {
        ::OutputDebugStringW(line.c_str());
        return;
    }
    try {
        ::OutputDebugStringA(Narrow(line).c_str());
    } catch (...) {
        // No memory for the UTF-8 copy: this line is lost, nothing else.
    }
}

// The log file's queue (log_file.h): the line as it is, stamped here, on the
// caller's thread, with when and where it was written; the writer masks it.
void ToLogFile(const std::wstring& line) noexcept {
    try {
        log_detail::ProcessQueue()->Push(log_detail::Stamp() + line);
    } catch (...) {
        // No memory for the stamped copy: the file misses this line.
    }
}

// Every sink a debug line goes to; another one is added here and nowhere
// else.
constexpr LineSink kSinks[] = {&ToDebugOutput, &ToLogFile};

}  // namespace

void DebugLine(std::wstring_view prefix, std::wstring_view text) {
    std::wstring line(prefix);
    line.append(text);
    line.push_back(L'\n');
    for (LineSink sink : kSinks) sink(line);
}

void DebugLineUtf8(std::wstring_view prefix, std::string_view text) {
    DebugLine(prefix, Widen(text));
}

void StartPhaseLine(std::wstring_view prefix, std::wstring_view phase) {
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    ::GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const ULONGLONG since = ticks(now) > ticks(created) ? (ticks(now) - ticks(created)) / 10000 : 0;
    std::wstring text = L"start-up: ";
    text.append(phase);
    text += L" at " + std::to_wstring(since) + L" ms";
    DebugLine(prefix, text);
}

HRESULT LogIfFailed(HRESULT hr, std::wstring_view prefix, const char* expression, const char* file,
                    int line) {
    if (SUCCEEDED(hr)) return hr;
    char text[64];
    std::snprintf(text, sizeof text, " failed (hr 0x%08lX) at ", static_cast<unsigned long>(hr));
    DebugLineUtf8(prefix, std::string(expression) + text + file + ":" + std::to_string(line));
    return hr;
}

}  // namespace win32
