// The whole window toolkit API.
#pragma once

#include "toolkit/dui_builder.h"
#include "toolkit/dui_controls.h"
#include "toolkit/dui_core.h"
#include "toolkit/dui_manager.h"
#include "toolkit/dui_string.h"
#include "toolkit/dui_window.h"
