/*
 * Moves arrays between memory and files, as plain lines or as nested XML. Saving walks the
 * elements recursively into one string and only then writes the file; structures join in by
 * calling back into the writer for their fields. Loading works in layers that pull from each
 * other: characters from a buffer, tokens, then whole tags or texts as elements, from which
 * recursive functions fill arrays and structures. A reader must be opened, then started, before
 * elements are taken; from then on it holds one current element and the token after it. Format and
 * nesting failures travel as exceptions and become run-time errors in the save and load methods.
 */
#include "runtime/value_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/struc.h"
#include "runtime/tvar.h"

namespace torvan {

namespace {

constexpr const char* kCrLf = "\r\n";

[[noreturn]] void FailedToRead(const AnsiString& name) {
  RaiseRuntimeError("failure to read file (" + name.str() + ")");
}

[[noreturn]] void FailedToWrite(const AnsiString& name) {
  RaiseRuntimeError("failure to write in file (" + name.str() + ")");
}

// The name a saver writes to: the one given, else the remembered one.
AnsiString SaveName(const AnsiString& given, const AnsiString& remembered) {
  const AnsiString& name = given.empty() ? remembered : given;
  if (name.empty()) RaiseRuntimeError("File name is not defined");
  return name;
}

// Follows one reference only; a reference without a target is returned as it stands.
const TVar& Followed(const TVar& v) noexcept {
  return v.Kind == vkRef && v.Referred() ? *v.Referred() : v;
}

void ReadValue(TXMLRead& reader, const TXMLRead::TNode& node, TVar& slot);

// The list loop: items until the current element is no item start.
void ReadList(TXMLRead& reader, TMemArr& array) {
  TXMLRead::TNode item;
  while (reader.ReadListItem(item)) {
    // The new slot is the last one, so Count() is its 1-based position. ReadValue must leave the
    // reader on the closing tag, which ExpectListEnd then consumes.
    array.Grow(1);
    ReadValue(reader, item, array.Element(array.Count()));
    reader.ExpectListEnd();
  }
}

// One value from a returned element into `slot`, which holds an empty text.
void ReadValue(TXMLRead& reader, const TXMLRead::TNode& node, TVar& slot) {
  switch (node.Kind) {
  case TXMLRead::ekText: slot.SetString(node.Text); return;
  case TXMLRead::ekEmpty: TMemArr::Create(slot, false); return;
  // The inner item start is still the current element here, so ReadList finds it as its own first
  // item. An array is thus recognised by its first child being an item, a structure by its first
  // child being a field.
  case TXMLRead::ekItemStart: {
    reader.EnterNesting();
    TMemArr* array = TMemArr::Create(slot, false);
    ReadList(reader, *array);
    reader.LeaveNesting();
    return;
  }
  case TXMLRead::ekFieldStart: {
    reader.EnterNesting();
    TStruc::Create(slot, false)->ReadXML(reader);
    reader.LeaveNesting();
    return;
  }
  default: throw TXMLRead::TFormatError{};
  }
}

} // namespace

// ---- escaping --------------------------------------------------------------------

std::string XMLDecode(std::string_view text, bool quoted) {
  // One pass: no entity decodes into a "&", so this gives what decoding
  // the other entities first and "&amp;" last gives.
  struct TEntity {
    std::string_view Text;
    char Character;
  };
  static constexpr TEntity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'},   {"&gt;", '>'},
                                          {"&#32;", ' '}, {"&#13;", '\r'}, {"&#10;", '\n'},
                                          {"&#34;", '"'}};
  std::string out;
  out.reserve(text.size());
  // "&amp;lt;" shows why one pass matters: "&amp;" gives "&", the scan goes on at "lt;" and the
  // result is "&lt;", not "<".
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      bool decoded = false;
      for (const TEntity& e : kEntities) {
        if (e.Character == '"' && !quoted) continue;
        if (text.substr(i, e.Text.size()) == e.Text) {
          out += e.Character;
          i += e.Text.size();
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    // A "&" that starts no known entity is kept as an ordinary character, as is "&#34;" in
    // unquoted text.
    out += text[i++];
  }
  return out;
}

// ---- writing ------------------------------------------------------------------------

void TXMLWriter::Line(int32_t level, std::string_view text) {
  Out.append(static_cast<size_t>(level), ' ');
  Out += text;
  Out += kCrLf;
}

void TXMLWriter::WriteRoot(const TMemArr& array, int32_t first, int32_t last) {
  Out = "<TORVAN>\r\n";
  // The root counts as open from the start, so an element leading back to it is caught. Assigning
  // also drops entries that an earlier failed write left behind.
  open_.assign(1, &array);
  WriteArray(array, first, last, 0);
  Out += "</TORVAN>\r\n";
}

void TXMLWriter::WriteArray(const TMemArr& array, int32_t first, int32_t last, int32_t level) {
  // The explicit mark lets a nested empty array be told from an empty text, which is written as
  // "<L></L>".
  if (first > last) {
    Line(level, "<E/>");
    return;
  }
  for (int32_t i = first; i <= last; ++i)
    WriteValue(array.Element(i), "<L>", "</L>", level);
}

void TXMLWriter::WriteValue(const TVar& element, std::string_view openTag,
                            std::string_view closeTag, int32_t level) {
  const TVar& value = Followed(element);
  const bool isArray = value.Kind == vkArray && value.V1;
  const bool isStructure = value.Kind == vkStruct && value.V1;
  if (!isArray && !isStructure) {
    // Tags and text stay on one line because the reader takes everything up to the next "<" as
    // text: a line end before the closing tag would become part of the value.
    Out.append(static_cast<size_t>(level), ' ');
    Out += openTag;
    Out += XMLEscape(value.GetString().view()).str();
    Out += closeTag;
    Out += kCrLf;
    return;
  }
  const TCalcRefType* object = value.RefObject();
  // The list holds just the containers on the current path, so an array reached twice side by side
  // is written twice, while one inside itself fails. A container at level 999 is the deepest
  // accepted, which matches the reader's count of 1000.
  if (level + 1 > kValueFileNesting || std::find(open_.begin(), open_.end(), object) != open_.end())
    throw TFailure{};
  open_.push_back(object);
  Line(level, openTag);
  if (isArray) {
    const auto& array = *static_cast<const TMemArr*>(object);
    WriteArray(array, 1, array.Count(), level + 1);
  } else {
    static_cast<const TStruc*>(object)->WriteXML(*this, level + 1);
  }
  Line(level, closeTag);
  open_.pop_back();
}

void TStruc::WriteXML(TXMLWriter& file, int32_t level) const {
  for (const TNode* node = First(); node; node = node->Next) {
    // The name is escaped as quoted text, since a bare double quote in it would end the ID early.
    const std::string open = "<F ID=\"" + XMLEscape(node->Name->Name.view(), true).str() + "\">";
    file.WriteValue(node->Value, open, "</F>", level);
  }
}

void TMemArr::SaveToXMLFile(const AnsiString& name, int32_t first, int32_t last) {
  const AnsiString file = SaveName(name, FileName);
  TXMLWriter writer;
  try {
    writer.WriteRoot(*this, first, last);
  } catch (const TXMLWriter::TFailure&) {
    FailedToWrite(file);
  }
  if (!WriteFileReplacing(file.view(), writer.Out)) FailedToWrite(file);
  // The name is remembered only after a successful write, so a failed save leaves the old one in
  // place.
  FileName = file;
}

void TMemArr::SaveToTextFile(const AnsiString& name, int32_t first, int32_t last) {
  const AnsiString file = SaveName(name, FileName);
  std::string text;
  // Elements go out unescaped, so one that contains a line break comes back as several elements. A
  // range with first above last gives an empty file.
  for (int32_t i = first; i <= last; ++i) {
    text += GetString(i).view();
    text += kCrLf;
  }
  if (!WriteFileReplacing(file.view(), text)) FailedToWrite(file);
  FileName = file;
}

void AppendToTextFile(const TMemArr& array, const AnsiString& name) {
  std::string text;
  for (int32_t i = 1; i <= array.Count(); ++i) {
    text += array.GetString(i).view();
    text += kCrLf;
  }
  if (!AppendToFile(name.view(), text))
    RaiseRuntimeError("Failure to append in file (" + name.str() + ")");
}

// ---- loading ------------------------------------------------------------------------

void TMemArr::LoadFromTextFile(const AnsiString& name) {
  // The name is taken over and the old content dropped before the file is opened: after a failed
  // load the array is empty and bears the new name.
  FileName = name;
  Clear();
  std::string text;
  if (!ReadWholeFile(name.view(), text)) FailedToRead(name);
  // Lines end with CR LF, LF or CR; the storage is made once for them all.
  const auto lineEnds =
      std::count(text.begin(), text.end(), '\r') + std::count(text.begin(), text.end(), '\n');
  // The count is an upper bound, as CR LF counts twice: "a\r\nb" has two line-end characters, so
  // room for three lines, though it holds two.
  Reserve(std::min<int64_t>(lineEnds, INT32_MAX - kDefaultGrowth) + 1 + kDefaultGrowth);
  const char* at = text.data();
  const char* const end = at + text.size();
  // The next CR and the next LF, each found once.
  auto next = [end](const char* from, char c) {
    const void* found = std::memchr(from, c, static_cast<size_t>(end - from));
    return found ? static_cast<const char*>(found) : end;
  };
  const char* cr = next(at, '\r');
  const char* lf = next(at, '\n');
  while (at < end) {
    // A position is searched again only once the scan has passed it. In a file without CR, cr
    // stays at the end and the text is not searched for it on every line.
    if (cr < at) cr = next(at, '\r');
    if (lf < at) lf = next(at, '\n');
    const char* lineEnd = cr < lf ? cr : lf;
    AddString(std::string_view(at, static_cast<size_t>(lineEnd - at)));
    // A last line without a line end is still added, while a line end closing the file adds no
    // empty line: "a\r\n\nb" and "a\r\n\nb\n" both give "a", "" and "b".
    if (lineEnd == end) break;
    at = lineEnd + 1;
    if (*lineEnd == '\r' && at < end && *at == '\n') ++at;
  }
}

void TMemArr::LoadFromXMLFile(const AnsiString& name) {
  FileName = name;
  Clear();
  TXMLRead reader;
  if (!reader.OpenFile(name)) FailedToRead(name);
  try {
    reader.Start();
    reader.ExpectRoot();
    // An empty array's file holds only "<E/>" under the root.
    if (reader.Current().Kind == TXMLRead::ekEmpty)
      reader.NextElement();
    else
      ReadList(reader, *this);
    reader.ExpectRootEnd();
  } catch (const TXMLRead::TFormatError&) {
    // Elements read before the error are dropped, so a load gives the whole file or an empty
    // array.
    Clear();
    RaiseRuntimeError("Wrong XML format");
  } catch (const TXMLRead::TReadError&) {
    Clear();
    FailedToRead(name);
  } catch (...) {
    Clear();
    throw;
  }
}

void TStruc::ReadXML(TXMLRead& reader) {
  TXMLRead::TNode field;
  while (reader.ReadField(field)) {
    TVar& value = FieldValue(FindOrAddVarField(field.ID), false);
    // A name given twice: the later value wins.
    value.Clear();
    // ReadValue expects a slot holding an empty text, so the cleared field is made one first.
    value.SetString(AnsiString());
    ReadValue(reader, field, value);
    reader.ExpectFieldEnd();
  }
}

// ---- the reader ----------------------------------------------------------------------

bool TXMLRead::OpenFile(const AnsiString& name) {
  CloseFile();
  fd_ = open(ScriptPath(name.view()).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat info;
  // Opening a directory for reading succeeds on POSIX systems, so it has to be refused here.
  if (fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    CloseFile();
    return false;
  }
  count_ = position_ = 0;
  pushedBack_ = kNone;
  insideTag_ = false;
  nesting_ = 0;
  return true;
}

void TXMLRead::CloseFile() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int TXMLRead::ReadChar() {
  // The end of the file can be pushed back too, which is why "nothing pushed back" has a value of
  // its own, -2 beside -1.
  if (pushedBack_ != kNone) {
    const int c = pushedBack_;
    pushedBack_ = kNone;
    return c;
  }
  if (position_ >= count_) {
    ssize_t n;
    do
      n = read(fd_, buffer_, sizeof buffer_);
    while (n < 0 && errno == EINTR);
    if (n < 0) throw TReadError{};
    if (n == 0) return kEndOfFile;
    count_ = static_cast<int32_t>(n);
    position_ = 0;
  }
  // Without the cast a byte 0xFF could turn into -1 where char is signed, and pass for the end of
  // the file.
  return static_cast<unsigned char>(buffer_[position_++]);
}

void TXMLRead::NextToken() {
  int c;
  // Blanks and line ends before a token are layout. A text's own leading blanks survive because
  // the writer escapes them as "&#32;".
  do
    c = ReadChar();
  while (c == ' ' || c == '\r' || c == '\n');
  tokenText_.clear();
  if (c == kEndOfFile) {
    token_ = tkEndOfFile;
    return;
  }
  if (c == '<') {
    insideTag_ = true;
    token_ = tkOpen;
    return;
  }
  if (c == '>') {
    insideTag_ = false;
    token_ = tkClose;
    return;
  }
  if (!insideTag_) {
    // A text runs to the next "<" or to the end.
    std::string raw(1, static_cast<char>(c));
    for (;;) {
      c = ReadChar();
      if (c == kEndOfFile) break;
      if (c == '<') {
        // The "<" goes back so that the next call returns it as a token and enters the tag.
        pushedBack_ = c;
        break;
      }
      raw += static_cast<char>(c);
    }
    tokenText_ = XMLDecode(raw, false);
    token_ = tkText;
    return;
  }
  // E, F and L are complete tokens by themselves, without looking at what follows; longer words
  // are collected only when they start with another capital letter.
  switch (c) {
  case 'E': token_ = tkE; return;
  case 'F': token_ = tkF; return;
  case 'L': token_ = tkL; return;
  case '/': token_ = tkSlash; return;
  case '=': token_ = tkEquals; return;
  case '"': {
    std::string raw;
    for (;;) {
      c = ReadChar();
      // An unclosed quote is a format error, whereas unquoted text may simply end with the file.
      if (c == kEndOfFile) Fail();
      if (c == '"') break;
      raw += static_cast<char>(c);
    }
    tokenText_ = XMLDecode(raw, true);
    token_ = tkText;
    return;
  }
  default: break;
  }
  if (c < 'A' || c > 'Z') {
    token_ = tkUnknown;
    return;
  }
  std::string word(1, static_cast<char>(c));
  for (;;) {
    c = ReadChar();
    if (c < 'A' || c > 'Z') {
      pushedBack_ = c;
      break;
    }
    word += static_cast<char>(c);
  }
  token_ = word == "ID" ? tkID : word == "TORVAN" ? tkRoot : tkUnknown;
}

void TXMLRead::Start() {
  NextToken();
  NextElement();
}

// On entry token_ is the first token of the element to read; on return it is the first token of
// the one after. At the end of the file nothing advances, so further calls give the end again.
void TXMLRead::NextElement() {
  auto need = [this](TTokenKind kind) {
    NextToken();
    if (token_ != kind) Fail();
  };
  switch (token_) {
  case tkText:
    element_ = {ekText, {}, tokenText_};
    NextToken();
    return;
  case tkEndOfFile: element_ = {ekEndOfFile, {}, {}}; return;
  case tkOpen: break;
  default: Fail();
  }
  NextToken();
  switch (token_) {
  case tkF: {
    need(tkID);
    need(tkEquals);
    need(tkText);
    // The ID is copied now because reading the next token clears tokenText_.
    std::string id = tokenText_;
    need(tkClose);
    element_ = {ekFieldStart, std::move(id), {}};
    break;
  }
  case tkL:
    need(tkClose);
    element_ = {ekItemStart, {}, {}};
    break;
  case tkE:
    need(tkSlash);
    need(tkClose);
    element_ = {ekEmpty, {}, {}};
    break;
  case tkRoot:
    need(tkClose);
    element_ = {ekRootStart, {}, {}};
    break;
  case tkSlash: {
    NextToken();
    TElementKind kind;
    switch (token_) {
    case tkRoot: kind = ekRootEnd; break;
    case tkF: kind = ekFieldEnd; break;
    case tkL: kind = ekItemEnd; break;
    default: Fail();
    }
    need(tkClose);
    element_ = {kind, {}, {}};
    break;
  }
  default: Fail();
  }
  NextToken();
}

bool TXMLRead::ReadListItem(TNode& out) {
  if (element_.Kind != ekItemStart) return false;
  NextElement();
  switch (element_.Kind) {
  // "<L></L>" is an empty text. The end tag stays current for ExpectListEnd, just as it is after a
  // text or "<E/>" has been stepped over.
  case ekItemEnd: out = {ekText, {}, {}}; return true;
  case ekText:
  case ekEmpty:
    out = element_;
    NextElement();
    return true;
  case ekItemStart:
  case ekFieldStart: out = element_; return true;
  default: Fail();
  }
}

bool TXMLRead::ReadField(TNode& out) {
  if (element_.Kind != ekFieldStart) return false;
  // Saved first, as NextElement overwrites the element that carries the ID.
  std::string id = element_.ID;
  NextElement();
  switch (element_.Kind) {
  case ekFieldEnd: out = {ekText, std::move(id), {}}; return true;
  case ekText:
  case ekEmpty:
    out = element_;
    out.ID = std::move(id);
    NextElement();
    return true;
  case ekItemStart:
  case ekFieldStart:
    out = element_;
    out.ID = std::move(id);
    return true;
  default: Fail();
  }
}

void TXMLRead::Expect(TElementKind kind) {
  if (element_.Kind != kind) Fail();
  NextElement();
}

void TXMLRead::ExpectRoot() {
  Expect(ekRootStart);
}
void TXMLRead::ExpectRootEnd() {
  Expect(ekRootEnd);
}
void TXMLRead::ExpectListEnd() {
  Expect(ekItemEnd);
}
void TXMLRead::ExpectFieldEnd() {
  Expect(ekFieldEnd);
}

void TXMLRead::EnterNesting() {
  // The 1000th level passes and the 1001st fails, which also bounds the recursion of the loading
  // functions.
  if (++nesting_ > kValueFileNesting) Fail();
}

} // namespace torvan
