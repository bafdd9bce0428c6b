#include "app/single_instance.h"
#include "browser/client_log.h"

bool SingleInstance::Acquire() {
    mutex_.reset(::CreateMutexW(nullptr, FALSE, name_.c_str()));
    const DWORD code = ::GetLastError();
    if (!mutex_) {
        // Another user's client in this session holds the name.
        if (code == ERROR_ACCESS_DENIED) return false;
        ClientLog(L"the single-client check could not be made (error " + std::to_wstring(code) +
                  L"); starting anyway");
        return true;
    }
    if (code == ERROR_ALREADY_EXISTS) {
        mutex_.reset();
        return false;
    }
    return true;
}

HWND FindRunningLoginWindow(const wchar_t* window_class) {
    HWND candidate = nullptr;
    while ((candidate = ::FindWindowExW(nullptr, candidate, window_class, kLoginWindowCaption)) !=
           nullptr) {
        if (::GetWindow(candidate, GW_OWNER) == nullptr) return candidate;
    }
    return nullptr;
}

bool ShowRunningClient(DWORD wait_ms, const wchar_t* window_class) {
    const ULONGLONG deadline = ::GetTickCount64() + wait_ms;
    HWND login = FindRunningLoginWindow(window_class);
    while (login == nullptr && ::GetTickCount64() < deadline) {
        ::Sleep(100);
        login = FindRunningLoginWindow(window_class);
    }
    if (login == nullptr) return false;
    // Only a process that has the foreground may give it away; this one has
    // it, having just been started by the player.
    DWORD pid = 0;
    ::GetWindowThreadProcessId(login, &pid);
    ::AllowSetForegroundWindow(pid);
    ::PostMessageW(login, ShowRunningClientMessage(), 0, 0);
    return true;
}
