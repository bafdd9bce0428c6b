// Plain records of the engine API: settings, window descriptions, enums.
#pragma once

#include <windows.h>

#include "engine/cef_base.h"

#include <cstddef>
#include <cstdint>

using CefWindowHandle = HWND;

// STATE_DEFAULT is zero, so a zero-filled or untouched setting reads as "no choice made", which
// stays distinct from an explicit enable or disable.
enum cef_state_t {
    STATE_DEFAULT = 0,
    STATE_ENABLED,
    STATE_DISABLED,
};

// Chromium's net error numbers (net/base/net_error_list.h); 0 is no error.
enum cef_errorcode_t {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_INVALID_ARGUMENT = -4,
    ERR_INVALID_HANDLE = -5,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_FILE_TOO_BIG = -8,
    ERR_UNEXPECTED = -9,
    ERR_ACCESS_DENIED = -10,
    ERR_NOT_IMPLEMENTED = -11,
    ERR_CONNECTION_CLOSED = -100,
    ERR_CONNECTION_RESET = -101,
    ERR_CONNECTION_REFUSED = -102,
    ERR_CONNECTION_ABORTED = -103,
    ERR_CONNECTION_FAILED = -104,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_INTERNET_DISCONNECTED = -106,
    ERR_SSL_PROTOCOL_ERROR = -107,
    ERR_ADDRESS_INVALID = -108,
    ERR_ADDRESS_UNREACHABLE = -109,
    ERR_SSL_CLIENT_AUTH_CERT_NEEDED = -110,
    ERR_TUNNEL_CONNECTION_FAILED = -111,
    ERR_NO_SSL_VERSIONS_ENABLED = -112,
    ERR_SSL_VERSION_OR_CIPHER_MISMATCH = -113,
    ERR_SSL_RENEGOTIATION_REQUESTED = -114,
    // Certificate failures fill the -200s and run downwards, so a range test compares with <=
    // -200, not >=.
    ERR_CERT_COMMON_NAME_INVALID = -200,
    ERR_CERT_DATE_INVALID = -201,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_CERT_CONTAINS_ERRORS = -203,
    ERR_CERT_NO_REVOCATION_MECHANISM = -204,
    ERR_CERT_UNABLE_TO_CHECK_REVOCATION = -205,
    ERR_CERT_REVOKED = -206,
    ERR_CERT_INVALID = -207,
    ERR_CERT_END = -208,
    ERR_INVALID_URL = -300,
    ERR_DISALLOWED_URL_SCHEME = -301,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_TOO_MANY_REDIRECTS = -310,
    ERR_UNSAFE_REDIRECT = -311,
    ERR_UNSAFE_PORT = -312,
    ERR_INVALID_RESPONSE = -320,
    ERR_INVALID_CHUNKED_ENCODING = -321,
    ERR_METHOD_NOT_SUPPORTED = -322,
    ERR_UNEXPECTED_PROXY_AUTH = -323,
    ERR_EMPTY_RESPONSE = -324,
    ERR_RESPONSE_HEADERS_TOO_BIG = -325,
    ERR_CACHE_MISS = -400,
    ERR_INSECURE_RESPONSE = -501,
};

// The values count up from 0 to WOD_IGNORE_ACTION = 9. An enumerator inserted in the middle
// renumbers all that follow it, so code built against the old numbers would misread them.
enum cef_window_open_disposition_t {
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB,
    WOD_SINGLETON_TAB,
    WOD_NEW_FOREGROUND_TAB,
    WOD_NEW_BACKGROUND_TAB,
    WOD_NEW_POPUP,
    WOD_NEW_WINDOW,
    WOD_SAVE_TO_DISK,
    WOD_OFF_THE_RECORD,
    WOD_IGNORE_ACTION,
};

// Window features a page asked for with window.open.
struct CefPopupFeatures {
    // Zero is a legal coordinate, so a number alone cannot say whether the page gave it. Read each
    // one only when its Set flag below is true.
    int x = 0, y = 0, width = 0, height = 0;
    bool xSet = false, ySet = false, widthSet = false, heightSet = false;
};

// Describes the window a browser is created in: a child of `parent_window`.
class CefWindowInfo {
public:
    HWND parent_window = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    CefString window_name;

    // Turns edges into origin and size: a rect of left 10, top 20, right 810, bottom 620 gives x
    // 10, y 20, width 800, height 600. As for any Win32 child window, the origin counts from the
    // parent's client area. ex_style and window_name keep what they had.
    void SetAsChild(CefWindowHandle parent, RECT rect) {
        parent_window = parent;
        // Assigned, not merged: style bits set before this call are lost, so extra ones must be
        // added after it.
        style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
        x = rect.left;
        y = rect.top;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
};

struct CefBrowserSettings {
    // Holds the size the including code was compiled with, so it changes with the layout when
    // fields are added.
    size_t size = sizeof(CefBrowserSettings);
    cef_state_t file_access_from_file_urls = STATE_DEFAULT;
    cef_state_t universal_access_from_file_urls = STATE_DEFAULT;
    cef_state_t local_storage = STATE_DEFAULT;
    cef_state_t javascript = STATE_DEFAULT;
    cef_state_t plugins = STATE_DEFAULT;
};

// Process-wide engine settings. Fields left at their defaults select the
// engine's defaults.
struct CefSettings {
    size_t size = sizeof(CefSettings);
    // An int used as a flag, as is multi_threaded_message_loop: 0 means off.
    int no_sandbox = 0;
    int multi_threaded_message_loop = 0;
    CefString browser_subprocess_path;
    CefString cache_path;
    CefString locale;
    CefString log_file;
    int remote_debugging_port = 0;
};

class CefMainArgs {
public:
    CefMainArgs() = default;
    // Inside the initialiser's parentheses `instance` is the parameter, outside them the member.
    // Being explicit, it keeps a bare HINSTANCE from converting silently.
    explicit CefMainArgs(HINSTANCE instance) : instance(instance) {}
    HINSTANCE instance = nullptr;
};
