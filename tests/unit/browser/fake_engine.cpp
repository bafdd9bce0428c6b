#include "fake_engine.h"

#include <atomic>
#include <utility>

// The entry point normally defines this; the client only reads it.

namespace {
std::atomic<int> g_quit_requests{0};
std::function<void()> g_quit_hook;
}  // namespace

void CefQuitMessageLoop() {
    ++g_quit_requests;
    if (g_quit_hook) g_quit_hook();
}

int QuitRequests() { return g_quit_requests.load(); }
void ResetQuitRequests() {
    g_quit_requests = 0;
    g_quit_hook = nullptr;
}
void SetQuitHook(std::function<void()> hook) { g_quit_hook = std::move(hook); }
