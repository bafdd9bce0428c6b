#include "ui/title_notice.h"

#include "toolkit/toolkit.h"

void TitleNotice::Attach(HWND hwnd, CControlUI* label) {
    m_hWnd = hwnd;
    m_pLabel = label;
}

void TitleNotice::Show(const std::wstring& text) {
    if (text.empty() || m_pLabel == nullptr) return;
    // The text alone changes: only the label is drawn again, never the
    // page's part of the window (title_notice.h).
    m_pLabel->SetText(text.c_str());
    m_bShowing = true;
    // A second notice within the time restarts it.
    ::SetTimer(m_hWnd, kTimer, kShowMs, nullptr);
}

void TitleNotice::OnTimer() {
    ::KillTimer(m_hWnd, kTimer);
    if (m_pLabel == nullptr || !m_bShowing) return;
    m_bShowing = false;
    m_pLabel->SetText(L"");
}
