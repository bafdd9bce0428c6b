/*
 * Runs the system's open-file dialog on a thread of its own and brings the answer back to the
 * engine thread. Show packs owner, request and callback into a State that the caller's object and
 * the dialog's thread hold jointly, so either may go first. Close and SetHidden only set flags
 * under the State's mutex; a timer on the dialog's thread reads them and acts on the dialog there.
 * FileDialogForInput prepares the request from the input's attributes and the page's address.
 */
#include "view/file_dialog.h"

#include <process.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <mutex>

#include "base/engine_thread.h"
#include "view/log.h"
#include "win32/com.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

#define VIEW_LOG_IF_FAILED(expr) WIN32_LOG_IF_FAILED(::engine::view::kViewLogPrefix, expr)

namespace engine::view {

// What the caller's object and the dialog's thread share.
struct FileDialog::State {
    // These three are set by Show before the thread starts and not written again, so the dialog's
    // thread reads them without the mutex.
    HWND owner = nullptr;
    FileDialogRequest request;
    OnAnswer on_answer;

    std::mutex mutex;
    bool closed = false;  // closed from outside: no answer
    bool hidden = false;
};

namespace {

using State = FileDialog::State;

// How often the dialog's thread looks at what the engine asked of it
// (closed, hidden) and whether its owner is still there: the dialog's own
// message loop runs meanwhile, and this thread's timer is the one thing of
// ours it dispatches.
constexpr UINT kCheckMs = 100;

// The dialog's thread only: what its timer acts on while the dialog shows.
struct Shown {
    // Both pointers are borrowed from RunDialog, which clears the record as soon as the dialog's
    // Show returns.
    State* state = nullptr;
    IFileOpenDialog* dialog = nullptr;
    bool hidden = false;
    bool closing = false;
};
// A timer callback gets no pointer of ours, so it finds its dialog through the thread; dialogs
// open at the same time each have their own record.
thread_local Shown t_shown;

BOOL CALLBACK CollectOwned(HWND hwnd, LPARAM param) {
    auto* windows = reinterpret_cast<std::vector<HWND>*>(param);
    windows->push_back(hwnd);
    return TRUE;
}

// The dialog's top-level windows: the dialog itself and what it opened.
std::vector<HWND> DialogWindows() {
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectOwned, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

void CALLBACK OnCheckTimer(HWND, UINT, UINT_PTR, DWORD) noexcept {
    try {
        Shown& shown = t_shown;
        if (!shown.state || !shown.dialog || shown.closing) return;
        bool closed = false, hidden = false;
        {
            // The flags are copied and the lock released before the dialog is called, so Close()
            // and SetHidden() do not wait for what the dialog does.
            std::lock_guard<std::mutex> lock(shown.state->mutex);
            closed = shown.state->closed;
            hidden = shown.state->hidden;
        }
        // An owner destroyed on its own thread does not take this dialog
        // with it.
        if (shown.state->owner && !::IsWindow(shown.state->owner)) closed = true;
        if (closed) {
            // The timer may fire again before Show returns; this keeps it from closing the dialog
            // twice.
            shown.closing = true;
            // This code comes back as the result of Show, where RunDialog treats it like the
            // player's Cancel.
            shown.dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
            return;
        }
        if (hidden == shown.hidden) return;
        shown.hidden = hidden;
        for (HWND w : DialogWindows()) {
            // Hiding takes every top-level window of the thread, but only those owned directly by
            // the owner come back: others may never have been visible.
            if (hidden) {
                ::ShowWindow(w, SW_HIDE);
            } else if (::GetWindow(w, GW_OWNER) == shown.state->owner) {
                // Back with its game: the keyboard comes to the dialog.
                ::ShowWindow(w, SW_SHOW);
                ::SetForegroundWindow(w);
            }
        }
    } catch (...) {
        ViewLog(L"file dialog: its timer failed");
    }
}

void Configure(IFileOpenDialog* dialog, const FileDialogRequest& r) {
    FILEOPENDIALOGOPTIONS options = 0;
    VIEW_LOG_IF_FAILED(dialog->GetOptions(&options));
    // Added to the dialog's own defaults. Only file system items can be chosen, as ChosenPaths
    // needs real paths, and the process keeps its current directory.
    options |= FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
    if (r.multiple) options |= FOS_ALLOWMULTISELECT;
    VIEW_LOG_IF_FAILED(dialog->SetOptions(options));
    std::vector<COMDLG_FILTERSPEC> types;
    // The specs point into the strings of `r.filters`, which must stay unchanged until
    // SetFileTypes has returned.
    for (const FileFilter& f : r.filters) types.push_back({f.name.c_str(), f.patterns.c_str()});
    if (!types.empty()) {
        VIEW_LOG_IF_FAILED(dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data()));
        // The index counts from 1, so this selects the first filter.
        VIEW_LOG_IF_FAILED(dialog->SetFileTypeIndex(1));
    }
    if (!r.title.empty()) VIEW_LOG_IF_FAILED(dialog->SetTitle(r.title.c_str()));
}

std::vector<std::wstring> ChosenPaths(IFileOpenDialog* dialog) {
    std::vector<std::wstring> paths;
    win32::ComPtr<IShellItemArray> items;
    DWORD count = 0;
    if (FAILED(VIEW_LOG_IF_FAILED(dialog->GetResults(items.put()))) ||
        FAILED(VIEW_LOG_IF_FAILED(items->GetCount(&count))))
        return paths;
    count = std::min<DWORD>(count, kMaxChosenFiles);
    for (DWORD i = 0; i < count; ++i) {
        win32::ComPtr<IShellItem> item;
        PWSTR path = nullptr;
        // An item without a file system path is skipped, so the list may be shorter than `count`.
        if (FAILED(items->GetItemAt(i, item.put())) ||
            FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path)
            continue;
        paths.emplace_back(path);
        ::CoTaskMemFree(path);
    }
    return paths;
}

FileDialogAnswer RunDialog(State& s) {
    FileDialogAnswer answer;
    // Shell dialogs need a single-threaded apartment. Declared before `dialog`, so that pointer is
    // released before the scope ends.
    const win32::ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    win32::ComPtr<IFileOpenDialog> dialog;
    if (FAILED(VIEW_LOG_IF_FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr,
                                                     CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                                     dialog.put_void()))))
        return answer;
    Configure(dialog.get(), s.request);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Close() may have come while the dialog was being created; it is then not shown at all.
        if (s.closed) return answer;
        t_shown = Shown{&s, dialog.get(), false, false};
    }
    // Without a window the timer belongs to this thread, and the modal loop inside Show dispatches
    // it.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, kCheckMs, &OnCheckTimer);
    const HRESULT shown = dialog->Show(s.owner);
    if (timer) ::KillTimer(nullptr, timer);
    t_shown = Shown{};
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return answer;
    if (FAILED(shown)) {
        ViewLog(L"the file dialog did not show (hr 0x%08lX): nothing chosen",
                static_cast<unsigned long>(shown));
        return answer;
    }
    answer.paths = ChosenPaths(dialog.get());
    answer.chosen = !answer.paths.empty();
    return answer;
}

unsigned __stdcall DialogThread(void* arg) noexcept {
    // Takes over the heap copy of the shared pointer made by Show, so it is freed however the
    // thread ends.
    std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(arg));
    std::shared_ptr<State> s = *owned;
    try {
        FileDialogAnswer answer = RunDialog(*s);
        {
            // Checking and setting `closed` under one lock settles the race with Close(): if that
            // came first, the answer is dropped.
            std::lock_guard<std::mutex> lock(s->mutex);
            if (s->closed) return 0;
            s->closed = true;
        }
        // The task holds the State itself, so the callback still exists when it runs, even if the
        // FileDialog object has gone.
        PostEngineTask([s, answer] { s->on_answer(answer); });
    } catch (...) {
        ViewLog(L"file dialog failed");
    }
    return 0;
}

std::wstring HostOf(const std::string& url) {
    if (url.empty()) return {};
    wchar_t host[256] = {};
    DWORD size = ARRAYSIZE(host);
    if (FAILED(::UrlGetPartW(win32::Widen(url).c_str(), host, &size, URL_PART_HOSTNAME, 0)))
        return {};
    return host;
}

}  // namespace

FileDialogRequest FileDialogForInput(const std::string& mode, const nlohmann::json& attributes,
                                     const std::string& page_url) {
    FileDialogRequest r;
    r.multiple = mode == "selectMultiple";
    std::string accept;
    if (attributes.is_array()) {
        // Names sit at even places, each followed by its value: in ["type", "file", "accept",
        // ".png"], i = 2 finds ".png". The bound leaves out a last name without a value.
        for (size_t i = 0; i + 1 < attributes.size(); i += 2) {
            if (attributes[i] == "accept" && attributes[i + 1].is_string())
                accept = attributes[i + 1].get<std::string>();
        }
    }
    r.filters = FileDialogFilters(accept);
    const std::wstring host = HostOf(page_url);
    const wchar_t* what = r.multiple ? L" asks for files" : L" asks for a file";
    r.title =
        host.empty() ? std::wstring(r.multiple ? L"Choose files" : L"Choose a file") : host + what;
    return r;
}

std::unique_ptr<FileDialog> FileDialog::Show(HWND owner, FileDialogRequest request,
                                             OnAnswer on_answer) {
    auto state = std::make_shared<State>();
    state->owner = owner;
    state->request = std::move(request);
    state->on_answer = std::move(on_answer);
    auto arg = std::make_unique<std::shared_ptr<State>>(state);
    const uintptr_t thread = _beginthreadex(nullptr, 0, &DialogThread, arg.get(), 0, nullptr);
    // On failure `arg` still owns the copy and frees it; it is released only once the thread has
    // it.
    if (!thread) return nullptr;
    arg.release();  // the thread's now
    // The thread ends with its dialog; nobody waits for it.
    const win32::UniqueKernelHandle detached(reinterpret_cast<HANDLE>(thread));
    return std::unique_ptr<FileDialog>(new FileDialog(std::move(state)));
}

FileDialog::~FileDialog() { Close(); }

void FileDialog::Close() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Does not wait: an open dialog closes at its thread's next timer tick, normally within
    // kCheckMs.
    state_->closed = true;
}

void FileDialog::SetHidden(bool hidden) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->hidden = hidden;
}

}  // namespace engine::view
