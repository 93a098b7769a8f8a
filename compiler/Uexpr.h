// The script compiler's chief header: what the rest of the system includes
// to reach the compiler (the standard symbols, token codes, the compiler
// state with its lexer, and the interfaces through which the compiler sees
// the workspace).
#pragma once

#include "compiler/compdata.h"
#include "compiler/compile.h"
#include "compiler/resolution.h"
#include "compiler/standard_symbols.h"
#include "compiler/symbol_marks.h"
#include "compiler/token_codes.h"
