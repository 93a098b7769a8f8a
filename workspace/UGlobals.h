// The workspace model's chief header: items and their lists, expressions
// and library functions, problems and their rows, the calculation sheet's
// names and the workspace document.
#pragma once

#include "workspace/calc_list.h"
#include "workspace/calc_sheet.h"
#include "workspace/calculations.h"
#include "workspace/expressions.h"
#include "workspace/user_messages.h"
#include "workspace/workspace.h"
