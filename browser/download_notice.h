// The words the game window's title band shows for a page's download, for
// a few seconds: the file saved into the Downloads folder, or refused. The
// file's name is the page's text: only its last part is shown, without the
// characters that could disguise it (controls, and the marks that reverse
// how text runs, which would show "harmless.txt" for "txt.exe"), and cut
// to a length the band holds.
#pragma once

#include <string>

namespace browser {

// Characters of a file name shown, at most (a longer one ends in "...").
inline constexpr size_t kMaxNoticeNameChars = 48;

enum class DownloadOutcome { kStarted, kSaved, kRefused };

// The file name as the notice shows it: the last part of `path_or_name`.
std::wstring NoticeFileName(const std::wstring& path_or_name);
// The notice for a download: "Downloading report.txt", "Saved to
// Downloads: report.txt", "Download refused: setup.exe".
std::wstring DownloadNotice(DownloadOutcome outcome, const std::wstring& path_or_name);

}  // namespace browser
