// The script run-time's chief header: values, their objects, record stores
// and symbol tables, and run-time errors.
#pragma once

#include "runtime/calc_objects.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/tokens.h"
#include "runtime/tvar.h"
