// recorder: stands in for the shell's web-address handler in end-to-end
// tests. It appends its whole command line, as one UTF-8 line, to the file
// named by TESSARIND_RECORDER_OUT, or to recorder.log beside itself, and exits.
// It has no window and no console.
#include <windows.h>

#include <string>

#include "driver_util.h"

namespace {

using unique_file = win32::UniqueFile;

std::wstring output_path() {
    wchar_t buffer[MAX_PATH * 4] = {};
    DWORD n = GetEnvironmentVariableW(L"TESSARIND_RECORDER_OUT", buffer, MAX_PATH * 4);
    if (n > 0 && n < MAX_PATH * 4) {
        return std::wstring(buffer, n);
    }
    n = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    std::wstring path(buffer, n);
    size_t slash = path.find_last_of(L"\\/");
    path = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    return path + L"recorder.log";
}

bool append_line(const std::wstring& path, const std::string& line) {
    // Several handlers may run at once: append with a shared-write open so
    // every line lands whole.
    unique_file file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    DWORD written = 0;
    return WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::string line = driver::to_utf8(GetCommandLineW());
    // One record per line, whatever the command line holds.
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    line += "\n";
    return append_line(output_path(), line) ? 0 : 1;
}
