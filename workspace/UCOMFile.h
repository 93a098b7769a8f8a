// The workspace's serializer is the platform's TCOMFile (the run-time's
// symbol tables stream through it too).
#pragma once

#include "platform/comfile.h"
