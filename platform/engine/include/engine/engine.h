// The whole engine API.
#pragma once

#include "engine/cef_app.h"
#include "engine/cef_base.h"
#include "engine/cef_browser.h"
#include "engine/cef_client.h"
#include "engine/cef_command_line.h"
#include "engine/cef_request_context.h"
#include "engine/cef_types.h"
