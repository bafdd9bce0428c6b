/*
 * Takes one screenshot from the key press to the finished file in stages: Take starts a capture,
 * the engine's callback posts kCaptured, OnCaptured starts a writer thread, the writer posts
 * kWritten, and OnWritten ends the run. The callback and the writer touch no member of the tool;
 * they leave results in the Inbox, under its lock, and post WM_SCREENSHOT. The message carries the
 * capture's serial, so an answer to an earlier capture is dropped. OnTimer ends a capture that
 * gets no answer, and Failed is the shared way back to idle when a step goes wrong.
 */
#include "ui/screenshot.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "browser/client_log.h"
#include "browser/window_messages.h"
#include "engine/cef_browser.h"
#include "toolkit/dui_controls.h"
#include "toolkit/dui_manager.h"
#include "ui/screenshot_files.h"
#include "win32/gdi.h"

namespace {

shortcut::Shortcut DefaultKey() { return *shortcut::Parse(settings::kDefaultScreenshotKey); }

// Only the difference between two results means anything. Multiplying by 1000.0 first moves to
// floating point, so fractions stay: 25000 ticks at 10000000 per second give 2.5.
double NowMs() {
    LARGE_INTEGER now{}, frequency{};
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart > 0 ? now.QuadPart * 1000.0 / frequency.QuadPart : 0.0;
}

std::wstring Ms(double ms) {
    wchar_t text[32] = {};
    ::swprintf(text, 32, L"%.1f", ms);
    return text;
}

// The picture's size from its header (IHDR: width, height, big-endian).
std::wstring PngSize(const std::vector<uint8_t>& png) {
    if (png.size() < 24) return L"?";
    auto at = [&](size_t i) {
        return (uint32_t{png[i]} << 24) | (uint32_t{png[i + 1]} << 16) |
               (uint32_t{png[i + 2]} << 8) | png[i + 3];
    };
    return std::to_wstring(at(16)) + L"x" + std::to_wstring(at(20));
}

}  // namespace

// The serial is the gate: Take sets it, and OnWritten and OnTimer put it back to 0, after which a
// late answer is discarded. m_serial is raised before its first use, so a running capture does not
// have the number 0.
struct ScreenshotTool::Inbox {
    std::mutex lock;
    // The capture whose answers are taken; 0: none.
    LPARAM serial = 0;
    std::vector<uint8_t> png;
    std::wstring error;
    screenshot::Saved saved;
    double captured_ms = 0;
    double written_ms = 0;
};

namespace {

// The engine's answer, handed to the window. It answers once, also when the
// engine lets it go without a word.
class CaptureAnswer : public CefScreenshotCallback {
public:
    CaptureAnswer(std::shared_ptr<ScreenshotTool::Inbox> inbox, HWND hwnd, LPARAM serial)
        : inbox_(std::move(inbox)), hwnd_(hwnd), serial_(serial) {}
    ~CaptureAnswer() override { Deliver({}, L"the picture was lost"); }

    void OnScreenshotCaptured(std::vector<uint8_t> png, const CefString& error) override {
        Deliver(std::move(png), error.ToWString());
    }

private:
    void Deliver(std::vector<uint8_t> png, const std::wstring& error) noexcept {
        // The first caller gets false and goes on; a later one, such as the destructor after a
        // normal answer, gets true and leaves.
        if (delivered_.exchange(true)) return;
        try {
            std::lock_guard<std::mutex> hold(inbox_->lock);
            // Given up on or replaced by a newer capture: nothing is stored and no message is
            // posted.
            if (inbox_->serial != serial_) return;
            inbox_->png = std::move(png);
            inbox_->error = error.empty() && inbox_->png.empty() ? L"no picture" : error;
            inbox_->captured_ms = NowMs();
        } catch (...) {
            // The message below is still posted, so OnCaptured finds no picture and ends the
            // capture without waiting for the timer.
            ClientLog(L"the screenshot's answer could not be kept");
        }
        ::PostMessageW(hwnd_, WM_SCREENSHOT, ScreenshotTool::kCaptured, serial_);
    }

    // Shared ownership keeps the inbox valid if the engine holds this callback longer than the
    // tool lives.
    std::shared_ptr<ScreenshotTool::Inbox> inbox_;
    const HWND hwnd_;
    const LPARAM serial_;
    std::atomic<bool> delivered_{false};
    IMPLEMENT_REFCOUNTING(CaptureAnswer);
};

}  // namespace

ScreenshotTool::ScreenshotTool() : m_key(DefaultKey()), m_inbox(std::make_shared<Inbox>()) {}

ScreenshotTool::~ScreenshotTool() {
    // A file being written takes milliseconds: it is finished, not cut off.
    if (m_writer.joinable()) m_writer.join();
}

void ScreenshotTool::Configure(const settings::Values* values) {
    // The default goes in first, so each early return below leaves it in force. The folder is set
    // before them too and is kept when the key is refused.
    m_key = DefaultKey();
    m_folder = screenshot::ChooseFolder(values != nullptr ? values->screenshot_folder : L"");
    if (values == nullptr) return;
    const std::optional<shortcut::Shortcut> parsed = shortcut::Parse(values->screenshot_key);
    if (!parsed || shortcut::Unusable(*parsed)) return;
    // Comparing the texts is enough for keys read from the file, because settings::Parse stores
    // them in the one spelling shortcut::Format gives.
    if (values->screenshot_key == values->boss_key || values->screenshot_key == values->mute_key) {
        ClientLog(L"the screenshot key " + values->screenshot_key + L" is another tool's; " +
                  settings::kDefaultScreenshotKey + L" takes screenshots");
        return;
    }
    m_key = *parsed;
}

// Call it after Configure: the tooltip is built from m_key here, and Configure does not refresh
// it. The controls are not owned.
void ScreenshotTool::Attach(HWND hwnd, CControlUI* button, CControlUI* notice) {
    m_hWnd = hwnd;
    m_pButton = button;
    m_pNotice = notice;
    ShowTooltip();
}

void ScreenshotTool::ShowTooltip() {
    if (m_pButton == nullptr) return;
    m_pButton->SetAttribute(L"tooltip", (L"Screenshot (" + shortcut::Format(m_key) + L")").c_str());
}

bool ScreenshotTool::IsShortcutKey(WPARAM vk, LPARAM lParam) const {
    constexpr LPARAM kRepeat = 1 << 30;
    // Bit 30 of a WM_KEYDOWN's lParam is set when the key was already down.
    if ((lParam & kRepeat) != 0) return false;
    return shortcut::Matches(m_key, vk, shortcut::HeldModifiers());
}

std::wstring ScreenshotTool::Take(SimpleHandler* client) {
    if (Busy()) {
        // Mashed or held: one line per screenshot, not one per press.
        if (!m_bNotedBusy) ClientLog(L"a screenshot is on its way; presses meanwhile take none");
        m_bNotedBusy = true;
        return L"";
    }
    CefRefPtr<CefBrowser> browser = client != nullptr ? client->GetBrowser() : nullptr;
    CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
    if (!host) return Failed(L"the game has not started");
    ++m_serial;
    m_stage = Stage::kCapturing;
    m_bNotedBusy = false;
    m_savedNotice.clear();
    ::GetLocalTime(&m_pressedAt);
    m_pressedMs = NowMs();
    {
        std::lock_guard<std::mutex> hold(m_inbox->lock);
        // Has to be set before CaptureScreenshot: the answer may come on another thread before
        // that call returns, and Deliver drops it when the serial differs.
        m_inbox->serial = m_serial;
        m_inbox->png.clear();
        m_inbox->error.clear();
    }
    ::SetTimer(m_hWnd, kTimer, kGiveUpMs, nullptr);
    host->CaptureScreenshot(new CaptureAnswer(m_inbox, m_hWnd, m_serial));
    return L"";
}

std::wstring ScreenshotTool::OnMessage(WPARAM stage, LPARAM serial) {
    // Another program's message, or one of a capture given up on.
    if (serial != m_serial) return L"";
    // The serial alone is not enough: after a timeout m_serial is still the same, and a kCaptured
    // already in the queue must not start a write.
    if (stage == kCaptured && m_stage == Stage::kCapturing) return OnCaptured();
    if (stage == kWritten && m_stage == Stage::kWriting) return OnWritten();
    return L"";
}

std::wstring ScreenshotTool::OnCaptured() {
    ::KillTimer(m_hWnd, kTimer);
    std::vector<uint8_t> png;
    std::wstring error;
    {
        std::lock_guard<std::mutex> hold(m_inbox->lock);
        png = std::move(m_inbox->png);
        error = m_inbox->error;
    }
    if (png.empty()) return Failed(error.empty() ? L"no picture" : error);
    m_stage = Stage::kWriting;
    // The second capture of process 4321 gives 4321002, which keeps the temporary files of clients
    // running side by side apart.
    const DWORD unique = ::GetCurrentProcessId() * 1000u + static_cast<DWORD>(m_serial);
    try {
        // The disk may be slow (a network folder, a busy drive): neither the
        // window nor the engine waits for it.
        m_writer =
            std::thread([inbox = m_inbox, folder = m_folder, at = m_pressedAt, png = std::move(png),
                         hwnd = m_hWnd, serial = m_serial, unique]() noexcept {
                screenshot::Saved saved;
                // The lambda is noexcept, so an exception leaving it would end the program; the
                // saving and the handing back each have their own try.
                try {
                    screenshot::DiskFolder disk(folder);
                    saved = screenshot::Save(disk, at, png, unique);
                } catch (...) {
                    saved = screenshot::Saved{L"", L"the file could not be written"};
                }
                try {
                    std::lock_guard<std::mutex> hold(inbox->lock);
                    inbox->saved = std::move(saved);
                    inbox->written_ms = NowMs();
                } catch (...) {
                }
                ::PostMessageW(hwnd, WM_SCREENSHOT, kWritten, serial);
            });
    } catch (...) {
        // The stage is kWriting by now. Failed takes it back to idle; otherwise the next press
        // would find the tool still busy.
        return Failed(L"no thread to write it");
    }
    return L"";
}

std::wstring ScreenshotTool::OnWritten() {
    // The post was the thread's last act, so the wait is short. The join must come before the next
    // capture: assigning to a joinable std::thread ends the program.
    if (m_writer.joinable()) m_writer.join();
    screenshot::Saved saved;
    double captured = 0, written = 0;
    {
        std::lock_guard<std::mutex> hold(m_inbox->lock);
        saved = std::move(m_inbox->saved);
        captured = m_inbox->captured_ms - m_pressedMs;
        written = m_inbox->written_ms - m_pressedMs;
        m_inbox->serial = 0;
    }
    if (saved.name.empty()) return Failed(saved.error);
    m_stage = Stage::kIdle;
    ClientLog(L"screenshot saved: " + m_folder + L"\\" + saved.name + L" (picture after " +
              Ms(captured) + L" ms, file after " + Ms(written) + L" ms)");
    m_savedNotice = L"Saved " + saved.name;
    return m_savedNotice;
}

std::wstring ScreenshotTool::OnTimer() {
    ::KillTimer(m_hWnd, kTimer);
    // KillTimer does not remove a WM_TIMER already queued, so one can still arrive after the
    // picture did.
    if (m_stage != Stage::kCapturing) return L"";
    {
        // Should the picture come after all, nobody takes it.
        std::lock_guard<std::mutex> hold(m_inbox->lock);
        m_inbox->serial = 0;
    }
    return Failed(L"the page gave no picture");
}

std::wstring ScreenshotTool::Failed(const std::wstring& why) {
    m_stage = Stage::kIdle;
    m_savedNotice.clear();
    ClientLog(L"screenshot not saved: " + why + L" (folder " + m_folder + L")");
    return L"Screenshot not saved: " + why;
}

bool ScreenshotTool::NoticeAt(POINT client) const {
    if (m_savedNotice.empty() || m_pNotice == nullptr) return false;
    // A newer notice replaced it, or its time is over.
    if (m_savedNotice != m_pNotice->GetText().str()) return false;
    const RECT rc = m_pNotice->GetPos();
    if (client.y < rc.top || client.y >= rc.bottom || client.x < rc.left) return false;
    // Only over its text: the rest of the band still moves the window.
    win32::WindowDc dc(m_hWnd);
    CPaintManagerUI* manager = m_pNotice->GetManager();
    if (!dc || manager == nullptr) return client.x < rc.right;
    win32::SelectedObject font(dc.get(), manager->GetFont(-1));
    SIZE text{};
    ::GetTextExtentPoint32W(dc.get(), m_savedNotice.c_str(), static_cast<int>(m_savedNotice.size()),
                            &text);
    // Both limits count: a label from 10 to 150 with a text 200 wide is hit up to 149, where the
    // visible text ends.
    return client.x < rc.left + text.cx && client.x < rc.right;
}

void ScreenshotTool::OpenFolder() const {
    // Only a folder: a settings value naming a program opens nothing.
    const DWORD attributes = ::GetFileAttributesW(m_folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return;
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(m_hWnd, L"open", m_folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    ClientLog(L"the screenshot folder is opened: " + m_folder +
              (result > 32 ? L"" : L" (the shell refused: " + std::to_wstring(result) + L")"));
}
