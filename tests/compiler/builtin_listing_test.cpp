// How every built-in function compiles: the instruction, the order of its
// operands and the defaults of left-out arguments, read from the listing.
// Listings are compiled for reading only, so forms whose instructions this
// run-time cannot run yet (files, dialogs, forms) are listed too.
#include <gtest/gtest.h>

#include <string>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "runtime/codes.h"
#include "runtime/disassembler.h"
#include "runtime/errors.h"

using namespace torvan;

namespace {

// The listing without positions, constants written as their values.
std::string Listing(const std::string& source) {
  // A source that does not compile throws TError from here, before there is any code to dispose
  // of; both tests catch it around their call of Listing.
  TCodes* code = CompileForListing(source, "Listing", nullptr);
  std::string text = Disassemble(*code, true);
  // The text is a string of its own, so the code can go before the lines are taken apart.
  TCodes::Dispose(code);
  std::string out;
  size_t at = 0;
  // Counts on a newline after every line, the last one included, so that the step past it reaches
  // the end of the text and stops the loop.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // Cuts the four-digit position and its blank. For "0000 opRESULT C0" and its newline, at is 0
    // and end is 16, so 11 characters from 5 on remain: "opRESULT C0".
    out += text.substr(at + 5, end - at - 5) + "\n";
    at = end + 1;
  }
  return out;
}

// The second test uses the same pair for sources that must fail; there Lines is the whole error
// message.
struct ListingCase {
  const char* Source;
  const char* Lines; // consecutive lines the listing must hold
};

// The expected text is searched for anywhere in the listing, so a row leaves out the code around
// it. A newline at its end also pins the last operand; the BINSEARCH row over an array stops after
// "opSEARCH " and leaves the operands open.
TEST(BuiltinListing, OpcodesOperandsAndDefaults) {
  // A left-out argument shows up as a written operand: MID without a length gets 2147483647, the
  // largest 32-bit integer. LEFT is MID from 1, and the four file functions share opFILEOP, told
  // apart by the number pushed last. The last operand of opRUNCODE counts the further variables: 2
  // for y and a, 0 for none. The folded sum is 4 + 65 + 2 = 71.
  const ListingCase cases[] = {
      {"x := MID('abc', 2)", "opMID 'abc', 2, 2147483647, T0\n"},
      {"x := LEFT('abc', 2)", "opMID 'abc', 1, 2, T0\n"},
      {"x := RIGHT('abc', 2)", "opFROM 'abc', 2, T0\n"},
      {"x := LOG(8)", "opLOGN 8, 10, T0\n"},
      {"x := VCS('a')", "opMAKECOLOURED 'a', 536870911, '', T0\n"},
      {"x := FIND('abc', 'b')", "opPOS 'b', 'abc', 1, T0\n"},
      {"x := TRIM('a')", "opTRIM 'a', ' ', T0\n"},
      {"x := PARTSCOUNT('a')", "opPARTCOUNT 'a', '', T0\n"},
      {"x := LADJ('a', 3)", "opPUSH 'a'\nopPUSH 3\nopPUSH ' '\nopPUSH 'L'\nopPAD\nopRESTORE T0\n"},
      {"x := DATE(1, 2, 2000)", "opPUSH 1\nopPUSH 2\nopPUSH 2000\nopENCODEDATE\nopRESTORE T0\n"},
      {"SET a := [1]; x := 0 + SEARCH(a, 'x')",
       "opPUSH 'x'\nopPUSH -1\nopPUSH -1\nopFINDSUB R0\nopRESTORE T0\n"},
      {"SET a := [1]; x := BINSEARCH(a, 1)",
       "opPUSH 1\nopPUSH 0\nopPUSH 3\nopPUSH -1\nopPUSH -1\nopSEARCH "},
      {"FUNCTION k(i); i; END; x := BINSEARCH(k, 10, 'x')",
       "opPUSH 10\nopPUSH 'x'\nopPUSH 0\nopPUSH 3\nopSEARCHCB 1\nopRESTORE T0\n"},
      {"x := TIME", "opNOW T0\n"},
      {"x := TODAY", "opTODAY T0\n"},
      {"x := EXEPATH", "opAPPDIR\nopRESTORE T0\n"},
      {"x := GETFILE('a')", "opPUSH 'a'\nopPUSH 1\nopFILEOP\nopRESTORE T0\n"},
      {"x := GETPATH('a')", "opPUSH 'a'\nopPUSH 2\nopFILEOP\n"},
      {"x := FILEEXISTS('a')", "opPUSH 'a'\nopPUSH 3\nopFILEOP\n"},
      {"x := DIREXISTS('a')", "opPUSH 'a'\nopPUSH 4\nopFILEOP\n"},
      {"x := SELECTFILE('*.txt')", "opOPENDIALOG '', '*.txt', 0, T0\n"},
      {"x := GETSAVEFILE('*.txt', 'dir', 1)", "opSAVEDIALOG 'dir', '*.txt', 1, T0\n"},
      {"x := SIZE('BUF')", "opBUFSIZE 'BUF', T0\n"},
      {"SET a := [1]; x := SIZE(a)", "opCOUNT R0, T0\n"},
      {"FUNCTION g(FILE f); FILERECS(f) & SIZE(f) & FILECOPYSTR(f, 0, 4); END; 0",
       "opRECCOUNT R1, T0\nopFILESIZE R1, T1\n"},
      {"FUNCTION g(FILE f); FILECOPYSTR(f, 0, 4); END; 0", "opFILESTR R1, 0, 4, T0\n"},
      {"FUNCTION g(BUF b); SIZE(b); END; 0", "opSIZEOF R1, T0\n"},
      {"FUNCTION g(FORM w); GETWINHANDLE(w, 'b') & GETWINHANDLE(w); END; 0",
       "opHANDLE R1, 'b', T0\nopHANDLE R1, '', T1\n"},
      // EXECCODE: the further variables by reference, then their EXTERN list.
      {"r := 0; y := 1; SET a := [1]; x := EXECCODE('y + 1', r, y, a)",
       "opPUSHREF R1\nopPUSHREF R2\nopPUSH 'extern(y,arr a);'\nopRUNCODE R0, 'y + 1', T0, 2\n"},
      {"r := 0; `my var` := 1; x := EXECCODE('1', r, `my var`)", "opPUSH 'extern(`my var`);'\n"},
      {"r := 0; x := EXECCODE('1', r)", "opRUNCODE R0, '1', T0, 0\n"},
      {"x := STR(1, 'a')", "opPUSH ''\nopAPPENDTOP 1\nopAPPENDTOP 'a'\nopRESTORE T0\n"},
      {"SET a := [1]; x := STRF('%', a)", "opFORMATARR '%', R0, T0\n"},
      // Folded on constants: no instruction at all.
      {"x := SQRT(16) + ASC('A') + ABS(-2)", "opCOPY R0, 71, 1\n"},
      {"x := CHR(66)", "opCOPY R0, 'B', 1\n"},
  };
  for (const ListingCase& c : cases) {
    std::string listing;
    try {
      listing = Listing(c.Source);
    } catch (const TError& e) {
      ADD_FAILURE() << c.Source << ": " << e.what();
      // Goes on with the next row; searching the empty listing would only report the same row
      // twice.
      continue;
    }
    EXPECT_NE(listing.find(c.Lines), std::string::npos) << c.Source << "\n" << listing;
  }
  // The folded rows above show only that the constant is there; this shows that the instruction is
  // gone.
  EXPECT_EQ(Listing("x := SQRT(16)").find("opSQRT"), std::string::npos);
}

// MID('abc') fails because only its third argument has a default, and DATE needs all three.
TEST(BuiltinListing, ArgumentsOfTheWrongKind) {
  const ListingCase errors[] = {
      {"y := 1; x := FILERECS(y)", "expected ( FILE variable )"},
      {"y := 1; x := FILECOPYSTR(y, 1, 2)", "expected ( FILE variable )"},
      {"SET a := [1]; x := GETWINHANDLE(a)", "expected ( FORM variable )"},
      {"x := ASC('')", "No character to convert"},
      {"r := 0; x := EXECCODE('1', r, 5)", "Variable type not supported"},
      {"x := MID('abc')", "expected ( , )"},
      {"x := DATE(1, 2)", "expected ( , )"},
  };
  for (const ListingCase& c : errors) {
    try {
      Listing(c.Source);
      ADD_FAILURE() << c.Source << " compiled";
    } catch (const TError& e) {
      // Made a string so that the texts are compared, not the pointers; the message must match in
      // full, unlike the listings above.
      EXPECT_EQ(std::string(e.what()), c.Lines) << c.Source;
    }
  }
}

} // namespace
