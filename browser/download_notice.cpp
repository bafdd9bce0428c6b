#include "browser/download_notice.h"

namespace browser {

namespace {

bool IsHidden(wchar_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) ||
           // Marks that change how text runs, and invisible separators.
           (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::wstring NoticeFileName(const std::wstring& path_or_name) {
    const size_t slash = path_or_name.find_last_of(L"\\/");
    const std::wstring last =
        slash == std::wstring::npos ? path_or_name : path_or_name.substr(slash + 1);
    std::wstring shown;
    for (wchar_t c : last) {
        if (!IsHidden(c)) shown.push_back(c);
    }
    if (shown.size() > kMaxNoticeNameChars) {
        shown.resize(kMaxNoticeNameChars - 3);
        // Not half of a pair of UTF-16 units.
        if (!shown.empty() && shown.back() >= 0xD800 && shown.back() <= 0xDBFF) shown.pop_back();
        shown += L"...";
    }
    return shown.empty() ? std::wstring(L"a file") : shown;
}

std::wstring DownloadNotice(DownloadOutcome outcome, const std::wstring& path_or_name) {
    const std::wstring name = NoticeFileName(path_or_name);
    switch (outcome) {
        case DownloadOutcome::kStarted:
            return L"Downloading " + name;
        case DownloadOutcome::kSaved:
            return L"Saved to Downloads: " + name;
        case DownloadOutcome::kRefused:
            break;
    }
    return L"Download refused: " + name;
}

}  // namespace browser
