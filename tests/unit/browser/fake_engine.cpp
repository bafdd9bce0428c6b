#include "fake_engine.h"

#include <atomic>

// The entry point normally defines this; the client only reads it.
HWND g_login_hwnd = nullptr;

namespace {
std::atomic<int> g_quit_requests{0};
}

void CefQuitMessageLoop() { ++g_quit_requests; }

int QuitRequests() { return g_quit_requests.load(); }
void ResetQuitRequests() { g_quit_requests = 0; }
