// The output opcodes on hand-built programs with the recording host: PRINT
// of values and of coloured text structures, runs without an output
// target, clearing, and formatted printing with an array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/host.h"
#include "runtime/live_counters.h"
#include "runtime/opcodes.h"
#include "runtime/struc.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"
#include "tests/support/recording_host.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;
using torvan::test::TRecordingHost;

namespace {

constexpr intptr_t kPane = 0x5150;
constexpr int32_t kRed = 255;

// The members are built in declaration order, so the recording host is in place before the two
// live counts are read. Those counts are the baseline of the test: its local assembler and
// variables are gone by the time TearDown runs, so a higher count there means a structure or array
// was left behind.
class OutputOps : public ::testing::Test {
 protected:
  TRecordingHost host;
  TScopedHost scoped{host};
  int32_t strucs = LiveCounters().Peek(lkStruc);
  int32_t arrays = LiveCounters().Peek(lkArray);

  // Only a target listed as alive receives output, so kPane has to be entered before any run;
  // another test relies on a handle that is not in the list.
  OutputOps() {
    host.AliveTargets.insert(kPane);
    VMStack.Reset();
  }
  // The stack check comes before the reset, which then keeps a leftover value from reaching the
  // next test.
  void TearDown() override {
    EXPECT_EQ(VMStack.Top, 0);
    VMStack.Reset();
    EXPECT_EQ(LiveCounters().Peek(lkStruc), strucs) << "every temporary structure is released";
    EXPECT_EQ(LiveCounters().Peek(lkArray), arrays) << "every temporary array is released";
  }

  // VCS(text, colour, style) into register `r`.
  static void Coloured(TAssembler& a, int r, const char* text, int32_t colour, const char* style) {
    a.Emit(opMAKECOLOURED, {a.Str(text), a.Int(colour), a.Str(style), a.Reg(r)});
  }
  // A temporary array of texts in register `r`.
  static TMemArr* TempArray(TAssembler& a, int r, std::initializer_list<const char*> values) {
    // The array is put into the register while the program is being assembled, not by an opcode,
    // so it has to survive until the run reads it.
    TMemArr* array = TMemArr::Create(*a.Reg(r), true);
    for (const char* v : values)
      array->AddString(v);
    return array;
  }
};

TEST_F(OutputOps, AColouredTextStructureHoldsItsTextColourAndStyle) {
  TAssembler a;
  TVar* r = a.Const(TVar()); // a run empties its registers when it ends
  // Text and colour are given in the other type on purpose: the number 12.5 must be stored as the
  // text "12.5" (kind 0) and the text "255" as the integer 255 (kind 2).
  a.Emit(opMAKECOLOURED, {a.Float(12.5), a.Str("255"), a.Str("bu"), r});
  a.Emit(opEND);
  a.Link().RunToText(nullptr, 0, 0);
  ASSERT_EQ(r->Kind, vkStruct);
  EXPECT_TRUE(r->IsTemporary());
  std::vector<std::string> fields;
  // Walking the linked nodes also fixes the field order, V then C then S.
  for (const TStruc::TNode* n = static_cast<TStruc*>(r->RefObject())->First(); n; n = n->Next)
    fields.push_back(n->Name->Name.str() + "=" + n->Value.GetString().str() + ":" +
                     std::to_string(n->Value.Kind));
  EXPECT_EQ(fields, (std::vector<std::string>{"V=12.5:0", "C=255:2", "S=bu:0"}));
  r->Clear();
}

TEST_F(OutputOps, PrintWritesValuesAndColouredTexts) {
  TAssembler a;
  Coloured(a, 1, "red", kRed, "b");
  // The second operand is the line-end flag. Only the third PRINT sets it, so "red12.5end" ends in
  // a single "\r\n".
  a.Emit(opPRINT, {a.Reg(1), 0});
  a.Emit(opPRINT, {a.Float(12.5), 0});
  a.Emit(opPRINT, {a.Str("end"), 1});
  a.Emit(opEND);
  a.Link().RunToText(nullptr, 0, kPane);
  ASSERT_EQ(host.Writes.size(), 3u);
  const TOutputPiece& red = host.Writes[0].Piece;
  EXPECT_EQ(red.Text, "red"); // only the V text
  EXPECT_EQ(red.ColourKind, ocRGB);
  EXPECT_EQ(red.RGB, 255u);
  EXPECT_FALSE(red.FontStyle);
  EXPECT_EQ(red.Style, osBold);
  EXPECT_FALSE(red.NewLine);
  const TOutputPiece& number = host.Writes[1].Piece;
  EXPECT_EQ(number.Text, "12.5");
  EXPECT_EQ(number.ColourKind, ocFontColour); // the default colour
  EXPECT_TRUE(number.FontStyle);              // and no style
  EXPECT_TRUE(host.Writes[2].Piece.NewLine);  // the line-end flag
  EXPECT_EQ(host.TextOf(kPane), "red12.5end\r\n");
  EXPECT_NE(a.Reg(1)->Kind, vkStruct) << "the temporary structure is released";
}

TEST_F(OutputOps, AColouredTextOfTheDefaultColourTakesThePanesColour) {
  TAssembler a;
  // This colour value selects the pane's own colour instead of an RGB one, and the empty style
  // text leaves the font style in force, the same outcome as printing a plain value.
  Coloured(a, 1, "plain", kPaneFontColour, "");
  a.Emit(opPRINT, {a.Reg(1), 1});
  a.Emit(opEND);
  a.Link().RunToText(nullptr, 0, kPane);
  ASSERT_EQ(host.Writes.size(), 1u);
  EXPECT_EQ(host.Writes[0].Piece.ColourKind, ocFontColour);
  EXPECT_TRUE(host.Writes[0].Piece.FontStyle);
}

TEST_F(OutputOps, WithoutAnOutputTargetNothingIsWrittenOrCleared) {
  for (intptr_t target : {kNoOutput, intptr_t{0x6666} /* a pane that is gone */}) {
    TAssembler a;
    Coloured(a, 1, "red", kRed, "b");
    a.Emit(opPRINT, {a.Reg(1), 1});
    // One value for the one "%" makes the format itself valid, so only the lack of a target can
    // keep the text from being written.
    TempArray(a, 2, {"1"});
    a.Emit(opPRINTFMT, {a.Str("a%"), a.Reg(2)});
    a.Emit(opCLEAROUTPUT);
    a.Emit(opRESULT, {a.Str("done")});
    a.Emit(opEND);
    EXPECT_EQ(a.Link().RunToText(nullptr, 0, target), "done");
  }
  EXPECT_TRUE(host.Writes.empty());
  EXPECT_TRUE(host.Cleared.empty());
}

TEST_F(OutputOps, ClearEmptiesTheTarget) {
  TAssembler a;
  a.Emit(opCLEAROUTPUT);
  a.Emit(opEND);
  // One linked program is run twice, so the order of the recorded handles shows that each run uses
  // the target it was given.
  TCodes& code = a.Link();
  code.RunToText(nullptr, 0, kPane);
  code.RunToText(nullptr, 0, kConsoleOutput);
  EXPECT_EQ(host.Cleared, (std::vector<intptr_t>{kPane, kConsoleOutput}));
}

TEST_F(OutputOps, FormattedPrintingWritesEachPieceInItsColour) {
  // opPRINTFMTTO takes one more operand in front, here 99, and the text still lands in kPane. Both
  // passes share the fixture's host, hence the clearing of its writes.
  for (int opcode : {opPRINTFMT, opPRINTFMTTO}) {
    host.Writes.clear();
    TAssembler a;
    TMemArr* values = TempArray(a, 2, {});
    TVar coloured;
    TStruc* s = TStruc::Create(coloured, true);
    s->SetFieldString("V", "x");
    s->SetFieldInt("C", kRed);
    s->SetFieldString("S", "i");
    values->AddValue(coloured); // moved in
    values->AddString("7");
    // The format splits into five pieces: "a", the coloured "x" for the first "%", "b", "7"
    // right-aligned to three characters as "  7", and "|". The line end shows in the pane's text
    // but not as a piece of its own.
    if (opcode == opPRINTFMT)
      a.Emit(opcode, {a.Str("a%b%[3R]|"), a.Reg(2)});
    else
      a.Emit(opcode, {a.Int(99), a.Str("a%b%[3R]|"), a.Reg(2)});
    a.Emit(opEND);
    a.Link().RunToText(nullptr, 0, kPane);
    EXPECT_EQ(host.TextOf(kPane), "axb  7|\r\n") << OpcodeInfo(opcode).Name;
    std::vector<std::string> pieces;
    for (const auto& w : host.Writes)
      pieces.push_back(w.Piece.Text.str() + (w.Piece.ColourKind == ocRGB ? "/red" : ""));
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "x/red", "b", "  7", "|"}))
        << OpcodeInfo(opcode).Name;
    EXPECT_NE(a.Reg(2)->Kind, vkArray) << "the temporary array is released";
  }
}

TEST_F(OutputOps, AFormatWithTooFewValuesFailsAndStillReleasesTheArray) {
  TAssembler a;
  // One value for two "%": the first becomes "1", " and " follows, and the second finds nothing.
  // What was written before the failure stays written.
  TempArray(a, 2, {"1"});
  a.Emit(opPRINTFMT, {a.Str("% and %"), a.Reg(2)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  EXPECT_EQ(MessageOf([&] { code.RunToText(nullptr, 0, kPane); }),
            "(RT) Not enough supplied values by array expression");
  EXPECT_EQ(host.TextOf(kPane), "1 and ");
  // The run was left by an exception, so the stack is emptied by hand before TearDown expects Top
  // to be 0.
  VMStack.Reset();
}

TEST_F(OutputOps, TheConsoleHostWritesPrintedTextToItsStream) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  {
    // The inner block ends the console host's use of the stream before the stream is closed.
    TConsoleHost console(stream);
    TScopedHost scope(console);
    TAssembler a;
    Coloured(a, 1, "red", kRed, "b");
    a.Emit(opPRINT, {a.Reg(1), 0});
    a.Emit(opPRINT, {a.Int(42), 1});
    a.Emit(opEND);
    a.Link().RunToText(nullptr, 0, kConsoleOutput);
  }
  // Closing must come before the read: a memory stream brings buffer and size up to date only on a
  // flush or close. The buffer then belongs to the caller, who frees it.
  std::fclose(stream);
  // The console gets a bare "\n" where the pane gets "\r\n", and neither colour nor style leaves a
  // trace in the text.
  EXPECT_EQ(std::string(buffer, size), "red42\n");
  std::free(buffer);
}

} // namespace
