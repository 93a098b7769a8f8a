// The stand-alone run of a "CODE" blob: what the companion library does
// for a runner. It reads the blob's library items into an empty
// workspace, compiles the program as the test compile of the build did
// and runs it with the runner's arguments in PARAMS.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace torvan {

class TWorkspace;
struct TRunRecord;

// Sets PARAMS to the texts, byte for byte, one element each.
void SetProgramArguments(const std::vector<std::string>& arguments);

// What every stand-alone run does before compiling: sets the process's
// stand-alone flag and the standard symbols, reads the blob's library
// items into `workspace` (an empty one) and its run record into `run`,
// applies the stored date format ("!" date literals are read in it) and
// charset, and fills PARAMS. False, with nothing else done, when the blob
// cannot be read.
bool PrepareStandAloneRun(std::span<const uint8_t> blob, const std::vector<std::string>& arguments,
                          TWorkspace& workspace, TRunRecord& run);

// Runs the blob on the console: the program's output, then "= " and a
// non-empty result, or the error's message, each on a line of `out`. An
// unreadable blob is "Error loading Torvan code". The exit status: 0, or
// 1 after any of these errors. Never raises.
int RunStandAloneConsole(std::span<const uint8_t> blob, const std::vector<std::string>& arguments,
                         std::FILE* out);

} // namespace torvan
