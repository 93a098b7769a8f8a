// FILE-variable programs: the input is read as a list of operations on
// three FILE variables, two of them bound to the same file, with hostile
// offsets, counts, record sizes and access types; some operations cut or
// grow the file from outside the program (as another process would) at a
// loop head. Raw fills and moves aim at the views and the page around
// them. Every run ends in a result or a known message, with the stack
// balanced and every view and FILE object gone afterwards.
#include <unistd.h>

#include <string>

#include "compiler/compile.h"
#include "fuzz/targets/source_checks.h"
#include "runtime/live_counters.h"
#include "runtime/memory_blocks.h"
#include "runtime/stop.h"
#include "runtime/vmstack.h"

using namespace torvan;

namespace {

class TReader {
 public:
  TReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Offsets and counts: small, at page edges, negative, beyond 32 bits.
  std::string Offset() {
    static const char* const kValues[] = {
        "0",     "1",     "2",          "3",           "4",          "7",
        "8",     "-1",    "-2",         "100",         "4095",       "4096",
        "4097",  "8191",  "65535",      "65536",       "99999",      "100000",
        "-4096", "20000", "2147483647", "-2147483648", "2147483648", "4294967296",
        "1E15",  "-1E15", "1E300",      "0.5",         "1E19"};
    const uint8_t b = Byte();
    if (b < 200) return kValues[b % (sizeof kValues / sizeof *kValues)];
    return std::to_string(static_cast<int>(Byte()) * 256 + Byte() - 16384);
  }
  // Sizes and record counts that grow a file: bounded, or refused whole.
  std::string Amount() {
    static const char* const kValues[] = {
        "0",    "1",     "2",  "3",  "4",          "7",          "100",         "4095", "4096",
        "4097", "20000", "-1", "-2", "2147483648", "4294967296", "-2147483648", "1E15", "-1E300"};
    return kValues[Byte() % (sizeof kValues / sizeof *kValues)];
  }
  std::string Type() {
    static const char* const kValues[] = {
        "atBYTE", "atWORD", "atSHORT", "atINT", "atDWORD", "atINT64", "atFLOAT", "atPOINTER",
        "atCHAR", "atBUF",  "3",       "0",     "-6",      "99",      "-11",     "1"};
    return kValues[Byte() % (sizeof kValues / sizeof *kValues)];
  }
  std::string RecordSize() {
    static const char* const kValues[] = {"1", "2", "3", "4", "7", "8", "13", "64", "0", "-5"};
    return kValues[Byte() % (sizeof kValues / sizeof *kValues)];
  }
  std::string Variable() {
    static const char* const kValues[] = {"f", "g", "h"};
    return kValues[Byte() % 3];
  }
  // An address near a view: a share of its size and a few bytes either side.
  std::string Near(const std::string& v) {
    const int share = Byte();
    const int off = static_cast<int>(Byte() % 129) - 64;
    return "(&" + v + " + SIZE(" + v + ") * " + std::to_string(share) + " div 256 + " +
           std::to_string(off) + ")";
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::string sharedPath, otherPath;
// Lengths the file is cut or grown to from outside, one per loop head.
std::vector<int64_t> cuts;
size_t nextCut = 0;
int passes = 0;

void AtLoopHead() {
  if (nextCut < cuts.size()) {
    if (truncate(sharedPath.c_str(), static_cast<off_t>(cuts[nextCut])) != 0) {
      // A missing file has nothing to cut.
    }
    ++nextCut;
  }
  StopRequest.Post(++passes >= 20000 ? smTerminate : smPumpMessages);
}

std::string Program(TReader& in) {
  std::string p = "SET f := FILE('" + sharedPath + "', 0, " + std::to_string(1 + in.Byte() * 97) +
                  "); SET g := FILE('" + sharedPath + "', " + std::to_string(in.Byte() % 2) +
                  ", 1); SET h := FILE('" + otherPath + "', 0, 64);\n";
  for (int ops = 0; in.More() && ops < 200; ++ops) {
    const std::string v = in.Variable();
    switch (in.Byte() % 20) {
    case 0: p += "x := " + v + "(" + in.Offset() + ");\n"; break;
    case 1: p += "x := " + v + "(" + in.Offset() + ", " + in.Type() + ");\n"; break;
    case 2: {
      const std::string at = in.Offset(), type = in.Type();
      p += v + "(" + at + ", " + type + ") := " + in.Offset() + ";\n";
      break;
    }
    case 3: p += "SetFileSize(" + v + ", " + in.Amount() + ");\n"; break;
    case 4: p += "FileAdd(" + v + ", " + in.Amount() + ");\n"; break;
    case 5: {
      const std::string record = in.Offset(), count = in.Amount();
      p += "FileIns(" + v + ", " + record + ", " + count + ", " + std::to_string(in.Byte() % 2) +
           ");\n";
      break;
    }
    case 6: {
      const std::string record = in.Offset(), count = in.Offset();
      p += "FileDel(" + v + ", " + record + ", " + count + ", " + std::to_string(in.Byte() % 2) +
           ");\n";
      break;
    }
    case 7: {
      const std::string size = in.RecordSize();
      p += "FileRecDef(" + v + ", " + size + ", " + in.Type() + ");\n";
      break;
    }
    case 8: {
      const std::string off = in.Offset(), type = in.Type();
      p += "x := SUM(READFile(" + v + ", " + off + ", " + type + ", " + in.Offset() + "));\n";
      break;
    }
    case 9: {
      const std::string off = in.Offset();
      p += "x := LEN(FileCopyStr(" + v + ", " + off + ", " + in.Offset() + "));\n";
      break;
    }
    case 10: {
      const std::string length = in.Offset();
      p += "x := SIZE(FileSearch(" + v + ", " + (in.Byte() % 2 ? "[0, 0]" : "'ab'") + ", " +
           length + ", " + in.Offset() + "));\n";
      break;
    }
    case 11: {
      const std::string w = in.Variable(), length = in.Offset(), a = in.Offset();
      p += "x := SIZE(FileCompare(" + v + ", " + w + ", " + length + ", " + a + ", " + in.Offset() +
           "));\n";
      break;
    }
    case 12: {
      const std::string w = in.Variable(), a = in.Offset(), b = in.Offset();
      p += "FileToFile(" + v + ", " + w + ", " + a + ", " + b + ", " + in.Offset() + ");\n";
      break;
    }
    case 13: {
      const std::string path = in.Byte() % 4 ? sharedPath : otherPath;
      const std::string readOnly = std::to_string(in.Byte() % 2);
      p += "SET " + v + " := FILE('" + path + "', " + readOnly + ", " + in.Amount() + ");\n";
      break;
    }
    case 14: p += "x := SIZE(" + v + ") + FileRecs(" + v + ");\n"; break;
    case 15: {
      static const int64_t kCuts[] = {0, 1, 10, 4095, 4096, 4097, 8192, 65536, 200000};
      cuts.push_back(kCuts[in.Byte() % (sizeof kCuts / sizeof *kCuts)]);
      p += "FOR (i, 1, 1); END;\n";
      break;
    }
    case 16: {
      const std::string at = in.Near(v);
      p += "MemFill(" + at + ", " + std::to_string(in.Byte()) + ", " + std::to_string(in.Byte()) +
           ");\n";
      break;
    }
    case 17: {
      const std::string w = in.Variable();
      const std::string from = in.Near(v), to = in.Near(w);
      p += "MovMem(" + from + ", " + to + ", " + std::to_string(in.Byte()) + ");\n";
      break;
    }
    case 18: p += "SET " + v + " := FILE;\n"; break;
    default: p += "FileRecDef(" + v + ");\n"; break;
    }
  }
  return p + "x";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (sharedPath.empty()) {
    sharedPath = fuzz::ScratchFolder() + "/shared.bin";
    otherPath = fuzz::ScratchFolder() + "/other.bin";
  }
  unlink(sharedPath.c_str());
  unlink(otherPath.c_str());
  cuts.clear();
  nextCut = 0;
  passes = 0;
  TReader in(data, size);
  const std::string source = Program(in);
  const size_t blocks = MemoryBlocks().Count();
  TakeFileVarCount();
  HostHooks().PumpMessages = AtLoopHead;
  StopRequest.Reset();
  StopRequest.Post(smPumpMessages);
  const TRunOutcome outcome = EvaluateExpressionText(source, nullptr, 0);
  StopRequest.Reset();
  HostHooks().PumpMessages = nullptr;
  fuzz::CheckOutcome(outcome, source);
  fuzz::Check(VMStack.Top == 0 && VMStack.FrameBase == 0, "a run left the stack unbalanced",
              source + "\n" + outcome.Text.str());
  VMStack.Reset();
  fuzz::Check(TakeFileVarCount() == 0, "a FILE object outlived its run", source);
  fuzz::Check(MemoryBlocks().Count() == blocks, "a view or buffer stayed registered", source);
  return 0;
}
