// The workspace model's chief header: items and their lists, expressions
// and library functions, constants and applications, problems and their
// rows, the calculation sheet's names, the settings, the workspace document
// and the services around script runs and the program's life.
#pragma once

#include "workspace/applications.h"
#include "workspace/calc_list.h"
#include "workspace/calc_sheet.h"
#include "workspace/calculations.h"
#include "workspace/constants.h"
#include "workspace/debug_run.h"
#include "workspace/expressions.h"
#include "workspace/settings.h"
#include "workspace/startup.h"
#include "workspace/trees.h"
#include "workspace/user_messages.h"
#include "workspace/watcher.h"
#include "workspace/window_sections.h"
#include "workspace/workspace.h"
