// Whether this process runs under Wine, for the few places where Wine and
// Windows must be treated apart (its window manager, its paths, its trace).
#pragma once

namespace win32 {

// Whether this process runs under Wine (ntdll exports wine_get_version).
// Asked once; the answer never changes.
bool RunningUnderWine();

}  // namespace win32
