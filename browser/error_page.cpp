#include "browser/error_page.h"

namespace browser {

std::wstring EscapeForMarkup(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'"':
                out += L"&quot;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::wstring BuildErrorPage(int error_code, std::wstring_view error_text,
                            std::wstring_view failed_url) {
    std::wstring page = L"<html><body bgcolor=\"white\"><h2>Failed to load URL ";
    page += EscapeForMarkup(failed_url);
    page += L" with error ";
    page += EscapeForMarkup(error_text);
    page += L" (";
    page += std::to_wstring(error_code);
    page += L").</h2></body></html>";
    return page;
}

}  // namespace browser
