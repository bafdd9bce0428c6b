/*
 * Holds the shared login window handle, null until it is set.
 */
#include "browser/app_messages.h"

HWND g_login_hwnd = nullptr;
