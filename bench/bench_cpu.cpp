/*
 * Adds up CPU time for this process through GetProcessTimes and for Chromium and the X server
 * through Linux's /proc, reached as Z:\proc. SampleCpu walks the process folders, sorts them by
 * command line and has LinuxCpuMs read the times. The totals are cumulative, so a run takes one
 * sample at each end and works with the difference. Where Z:\proc cannot be listed, the two Linux
 * figures stay 0.
 */
#include "bench_cpu.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {
namespace {

std::string ReadSmallFile(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // A process may end between being listed and being read; the empty text then matches nothing
    // in SampleCpu and counts as 0 ms in LinuxCpuMs.
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(f);
    return out;
}

// utime + stime of a Linux process in milliseconds (from /proc/PID/stat).
double LinuxCpuMs(const std::string& stat) {
    // The command name stands in parentheses and may hold spaces or a ')' itself, so counting
    // fields is reliable only after the last one.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // Fields after the command: state is field 3; utime 14, stime 15.
    const char* p = stat.c_str() + close + 2;
    long long utime = 0, stime = 0;
    int field = 3;
    while (*p && field < 16) {
        if (field == 14) utime = std::atoll(p);
        if (field == 15) stime = std::atoll(p);
        const char* space = std::strchr(p, ' ');
        if (!space) break;
        p = space + 1;
        ++field;
    }
    // A tick is 10 ms: utime 150 and stime 50 make 2000 ms.
    return static_cast<double>(utime + stime) * 10.0;  // USER_HZ is 100 on Linux
}

}  // namespace

int OwnNiceValue() {
    std::string stat = ReadSmallFile(L"Z:\\proc\\self\\stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    const char* p = stat.c_str() + close + 2;
    for (int field = 3; *p; ++field) {
        if (field == 19) return std::atoi(p);  // nice
        const char* space = std::strchr(p, ' ');
        if (!space) break;
        p = space + 1;
    }
    return 0;
}

CpuSample SampleCpu(const char* profile_marker) {
    CpuSample s;
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        auto ms = [](FILETIME t) {
            ULARGE_INTEGER u;
            u.LowPart = t.dwLowDateTime;
            u.HighPart = t.dwHighDateTime;
            // FILETIME counts units of 100 ns, 10,000 to the millisecond.
            return static_cast<double>(u.QuadPart) / 10000.0;
        };
        s.self_ms = ms(kernel) + ms(user);
    }
    char display[64] = {};
    GetEnvironmentVariableA("DISPLAY", display, sizeof display);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &fd);
    if (find == INVALID_HANDLE_VALUE) return s;
    do {
        if (fd.cFileName[0] < L'0' || fd.cFileName[0] > L'9') continue;
        std::wstring dir = std::wstring(L"Z:\\proc\\") + fd.cFileName;
        std::string cmdline = ReadSmallFile(dir + L"\\cmdline");
        // Arguments in cmdline are separated by NULs; as spaces they let the searches below match
        // whole arguments.
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        bool chromium = cmdline.find("chromium") != std::string::npos &&
                        cmdline.find(profile_marker) != std::string::npos;
        // The space after the display keeps :1 from matching an X server started for :10.
        bool xserver = display[0] && cmdline.rfind("Xvfb ", 0) == 0 &&
                       cmdline.find(std::string(display) + " ") != std::string::npos;
        if (!chromium && !xserver) continue;
        double ms = LinuxCpuMs(ReadSmallFile(dir + L"\\stat"));
        (chromium ? s.chromium_ms : s.xserver_ms) += ms;
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return s;
}

}  // namespace bench
