// Value files: arrays saved to and loaded from files, as plain text (one
// element per line) or as XML that keeps the shape of nested arrays and
// structures. The writers build the whole file in memory and it replaces
// the old one only once it is complete (written beside it, then renamed);
// the reader streams the file through one small buffer.
//
// The XML is exactly what the writer produces:
//
//   <TORVAN>                    every line ends with CR LF
//   <L>text</L>                 a plain element, its text escaped
//   <L>                         a nested array: its elements one level
//    <L>1</L>                   deeper (one blank per level)
//   </L>
//   <L>                         a structure: one entry per field
//    <F ID="NAME">x</F>
//   </L>
//   <E/>                        the content of an empty array
//   </TORVAN>
//
// Escaping turns "&" into "&amp;" first, then "<", ">", blank, CR and LF
// into "&lt;", "&gt;", "&#32;", "&#13;" and "&#10;"; a field name also has
// its double quotes written "&#34;". Nesting is limited (a deeper file is
// refused, a deeper array is not written) and an array that holds itself is
// not written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/formatting.h"

namespace torvan {

class TMemArr;
class TStruc;
class TCalcRefType;
struct TVar;

// Levels of nested arrays and structures below the root that value files
// hold at most.
constexpr int32_t kValueFileNesting = 1000;

// The inverse of XMLEscape (runtime/formatting.h); "&#34;" only in a
// quoted text.
std::string XMLDecode(std::string_view text, bool quoted);

// The XML being written: the content of arrays and structures appended to
// one text.
class TXMLWriter {
 public:
  std::string Out;

  // The whole file of elements first..last (1-based, within the array) of
  // `array`; nested arrays and structures in full.
  void WriteRoot(const TMemArr& array, int32_t first, int32_t last);
  // The content of an array (all its elements) or of a structure at `level`.
  void WriteArray(const TMemArr& array, int32_t first, int32_t last, int32_t level);
  void WriteValue(const TVar& value, std::string_view openTag, std::string_view closeTag,
                  int32_t level);
  void Line(int32_t level, std::string_view text);

  // Thrown for an array or structure that holds itself or that nests too
  // deeply.
  struct TFailure {};

 private:
  std::vector<const TCalcRefType*> open_; // the arrays and structures being written
};

// The streaming reader of the XML above. Every failure of the format
// raises TXMLRead::TFormatError.
class TXMLRead {
 public:
  struct TFormatError {};
  // Thrown when the file cannot be read on.
  struct TReadError {};

  enum TElementKind : uint8_t {
    ekRootStart,
    ekRootEnd,
    ekItemStart,  // <L>
    ekItemEnd,    // </L>
    ekFieldStart, // <F ID="...">
    ekFieldEnd,   // </F>
    ekEmpty,      // <E/>
    ekText,
    ekEndOfFile,
  };
  struct TNode {
    TElementKind Kind = ekEndOfFile;
    std::string ID;
    std::string Text;
  };

  TXMLRead() = default;
  ~TXMLRead() { CloseFile(); }
  TXMLRead(const TXMLRead&) = delete;
  TXMLRead& operator=(const TXMLRead&) = delete;

  bool OpenFile(const AnsiString& name);
  void CloseFile() noexcept;
  // The first token and the first element.
  void Start();
  void NextElement();
  const TNode& Current() const noexcept { return element_; }
  // True when the current element was an item start (a field start): `out`
  // is then the item's (the field's) value element, and the reader stands
  // on what follows it, or on the value itself when that is a nested array
  // or structure.
  bool ReadListItem(TNode& out);
  bool ReadField(TNode& out);
  void ExpectRoot();
  void ExpectRootEnd();
  void ExpectListEnd();
  void ExpectFieldEnd();

  // The nesting of the values being read; deeper than kValueFileNesting is
  // a format error.
  void EnterNesting();
  void LeaveNesting() noexcept { --nesting_; }

 private:
  enum TTokenKind : uint8_t {
    tkOpen,   // <
    tkClose,  // >
    tkSlash,  // /
    tkEquals, // =
    tkE,
    tkF,
    tkL,
    tkID,
    tkRoot,
    tkText,
    tkEndOfFile,
    tkUnknown,
  };
  static constexpr int kEndOfFile = -1;
  static constexpr int kNone = -2;

  int ReadChar();
  void NextToken();
  void Expect(TElementKind kind);
  [[noreturn]] static void Fail() { throw TFormatError{}; }

  char buffer_[2048];
  int32_t count_ = 0; // bytes in the buffer
  int32_t position_ = 0;
  int fd_ = -1;
  int pushedBack_ = kNone;
  TTokenKind token_ = tkEndOfFile;
  std::string tokenText_;
  TNode element_;
  bool insideTag_ = false;
  int32_t nesting_ = 0;
};

// Appends each element's text as one line (CR LF) to a text file, made
// when missing; "Failure to append in file (" name ")" when that fails.
void AppendToTextFile(const TMemArr& array, const AnsiString& name);

} // namespace torvan
