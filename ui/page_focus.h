// The keyboard belongs to the page: the client's windows hand it to the
// browser window they hold whenever they are activated or get the focus.
#pragma once

#include <windows.h>

#include "browser/browser_client.h"

namespace page_focus {

// The browser window of `client`'s page, or null before the engine has
// reported the browser (and after it closed).
HWND PageWindow(SimpleHandler* client);

// A dialog the page has open (alert, confirm, prompt): its window is
// disabled until the dialog is answered, and the dialog, owned by the
// page's top-level window, is what takes the keyboard. Null when none.
HWND OpenPageDialog(HWND page);

// Gives the keyboard to that window, or to the page's open dialog. False
// when there is no page yet.
bool FocusPage(SimpleHandler* client);

// Reloads `client`'s page; false when it has no browser.
bool ReloadPage(SimpleHandler* client);

// Whether a WM_KEYDOWN asks for a reload (F5, or Ctrl+R), as in a browser.
bool IsReloadKey(WPARAM vk);

}  // namespace page_focus
