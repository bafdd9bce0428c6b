/*
 * Turns a file input's `accept` text into the filters of an open-file dialog. FileDialogFilters
 * cuts the text at commas, trims and lowercases each piece and collects extensions: a piece with a
 * leading dot is one itself, others are looked up in the MIME table. Both ways end in
 * AddExtension, which refuses unplain and repeated ones. So ".PNG, image/jpeg" becomes
 * "*.png;*.jpg;*.jpeg", followed by the filter for all files.
 */
#include "view/file_filters.h"

#include <algorithm>
#include <cctype>

#include "win32/log.h"
#include "win32/text.h"

namespace engine::view {

namespace {

constexpr size_t kMaxExtensionChars = 16;

// One row of the lookup table. Types arrive lowercased and are compared exactly, so `mime` must be
// lower case; the extensions are separated by single spaces.
struct MimeExtensions {
    const char* mime;  // a type, or "group/*"
    const char* extensions;
};

// The types pages ask for most, as the extensions files of them have.
constexpr MimeExtensions kMimeTable[] = {
    {"image/*", "png jpg jpeg gif webp bmp svg ico avif"},
    {"audio/*", "mp3 wav ogg oga flac m4a aac opus weba"},
    {"video/*", "mp4 webm ogv mov mkv avi m4v"},
    {"text/*", "txt csv htm html css js json xml md"},
    {"image/png", "png"},
    {"image/jpeg", "jpg jpeg"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
    {"image/bmp", "bmp"},
    {"image/svg+xml", "svg"},
    {"image/avif", "avif"},
    {"image/x-icon", "ico"},
    {"audio/mpeg", "mp3"},
    {"audio/wav", "wav"},
    {"audio/ogg", "ogg oga"},
    {"video/mp4", "mp4 m4v"},
    {"video/webm", "webm"},
    {"text/plain", "txt"},
    {"text/csv", "csv"},
    {"text/html", "htm html"},
    {"application/json", "json"},
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/xml", "xml"},
};

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An extension as the dialog may show it: letters, digits, '-' and '_'
// only, so nothing of the page's text can make a pattern of its own.
bool IsPlainExtension(const std::string& ext) {
    // A lone "." in the attribute arrives here as an empty extension.
    if (ext.empty() || ext.size() > kMaxExtensionChars) return false;
    return std::all_of(ext.begin(), ext.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

void AddExtension(std::vector<std::string>& out, const std::string& ext) {
    if (IsPlainExtension(ext) && std::find(out.begin(), out.end(), ext) == out.end())
        out.push_back(ext);
}

void AddMime(std::vector<std::string>& out, const std::string& mime) {
    for (const MimeExtensions& m : kMimeTable) {
        if (mime != m.mime) continue;
        std::string ext;
        for (const char* p = m.extensions;; ++p) {
            // The end of the string closes an extension just as a space does, so the last one is
            // added before the loop ends.
            if (*p == ' ' || *p == '\0') {
                AddExtension(out, ext);
                ext.clear();
                if (*p == '\0') break;
            } else {
                ext.push_back(*p);
            }
        }
        return;
    }
}

}  // namespace

std::vector<FileFilter> FileDialogFilters(const std::string& accept) {
    std::vector<std::string> extensions;
    const std::string text = accept.substr(0, kMaxAcceptChars);
    size_t types = 0, start = 0;
    // With ".png" the first comma is taken at 4, the text's end, and `start` becomes 5, which ends
    // the loop.
    while (start <= text.size() && types < kMaxAcceptTypes) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string type = Lower(Trimmed(text.substr(start, comma - start)));
        start = comma + 1;
        // Empty pieces, as in "a,,b", do not count towards kMaxAcceptTypes.
        if (type.empty()) continue;
        ++types;
        if (type[0] == '.') {
            AddExtension(extensions, type.substr(1));
        } else {
            AddMime(extensions, type);
        }
    }
    std::vector<FileFilter> filters;
    if (!extensions.empty()) {
        std::wstring patterns;
        for (const std::string& ext : extensions) {
            if (!patterns.empty()) patterns += L';';
            patterns += L"*." + win32::Widen(ext);
        }
        filters.push_back({L"Accepted files (" + patterns + L")", patterns});
    }
    filters.push_back({L"All files (*.*)", L"*.*"});
    return filters;
}

}  // namespace engine::view
