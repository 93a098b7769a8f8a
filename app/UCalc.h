// The application windows' chief header: the main window with its trees
// and commands, the problem dialog, the program's start and the seams the
// later windows plug into.
#pragma once

#include "app/main_actions.h"
#include "app/main_window.h"
#include "app/problem_dialog.h"
#include "app/program_start.h"
#include "app/qt_host.h"
#include "app/seams.h"
#include "app/signals.h"
#include "app/tree_model.h"
#include "app/tree_ops.h"
#include "app/tree_view.h"
