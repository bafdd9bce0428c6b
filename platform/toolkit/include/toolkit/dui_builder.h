// The skin builder: a skin file (XML) to a control tree.
#pragma once

#include "toolkit/dui_core.h"
#include "toolkit/dui_manager.h"
#include "toolkit/dui_string.h"

// Builds a control tree from a skin file. Elements of classes the toolkit
// does not know are offered to the callback; when it returns null they are
// skipped (with their children) and reported in the debug output.
class CDialogBuilder {
public:
    // `file` is relative to the resource path. Returns the root control, or
    // null when the file is missing or malformed; Error() then says why.
    CControlUI* Create(const wchar_t* file, IDialogBuilderCallback* callback,
                       CPaintManagerUI* manager);
    // The same from XML text in memory (used by tests).
    CControlUI* CreateFromString(const wchar_t* xml, IDialogBuilderCallback* callback,
                                 CPaintManagerUI* manager);
    const CDuiString& Error() const { return m_error; }

private:
    CDuiString m_error;
};
