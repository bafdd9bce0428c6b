/*
 * Finds the module that holds this code by looking up the address of ThisModule itself; the handle
 * carries no added reference, so callers must not free it.
 */
#include "win32/module.h"

namespace win32 {

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

}  // namespace win32
