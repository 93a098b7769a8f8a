// Value files byte for byte: the XML the writer produces, texts that must
// survive a save and a load, the text loader's line ends, and the reader's
// refusals on malformed, cut and deeply nested fixtures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/arrays.h"
#include "runtime/live_counters.h"
#include "runtime/struc.h"
#include "runtime/value_files.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;

namespace {

class ValueFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/torvan-values-XXXXXX";
    // A fatal failure in SetUp keeps the test body from running, so no test writes with folder_
    // unset.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The counts are taken and dropped here so that the checks in TearDown concern only the
    // objects of this test.
    LiveCounters().Take(lkArray);
    LiveCounters().Take(lkStruc);
  }
  void TearDown() override {
    // The arrays must be released before the counters are checked. Nested arrays and structures go
    // with the array that holds them.
    for (TVar& v : values_)
      v.Clear();
    std::filesystem::remove_all(folder_);
    EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << "an array leaked or was freed twice";
    EXPECT_EQ(LiveCounters().Peek(lkStruc), 0) << "a structure leaked or was freed twice";
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string ReadBytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A new empty array, released when the test ends.
  TMemArr& NewArray() {
    // The list may move its records when it grows, so a reference to a slot would not last. What
    // is returned refers to the array object itself and stays good while later calls add more
    // arrays.
    values_.emplace_back();
    return *TMemArr::Create(values_.back(), false);
  }
  TMemArr& LoadXML(const std::string& name) {
    TMemArr& array = NewArray();
    array.LoadFromXMLFile(Path(name));
    return array;
  }
  // The slot becomes the only holder of the new object, so it is not entered in values_ and is
  // freed with the array around it.
  static TMemArr& NestedArray(TVar& slot) { return *TMemArr::Create(slot, false); }
  static TStruc& NestedStructure(TVar& slot) { return *TStruc::Create(slot, false); }

  std::string folder_;
  std::vector<TVar> values_;
};

TEST_F(ValueFiles, TheWriterWritesExactlyTheseBytesAndTheReaderGivesThemBack) {
  TMemArr& a = NewArray();
  a.AddString("a b");
  a.AddString("x<y&z");
  TVar number = TVar::FromFloat(3.5L);
  a.AddValue(number);
  // Elements are numbered from 1, so growing by two after three additions gives elements 4 and 5.
  a.Grow(2);
  NestedArray(a.Element(4));
  TStruc& s = NestedStructure(a.Element(5));
  s.SetFieldInt("A", 1);
  s.SetFieldString("B", "x");
  a.SaveToXMLFile(Path("a.xml"), 1, 5);
  // The layout is part of the format: lines end in CR LF and nested content is indented by one
  // blank per level. A blank inside a text is written as &#32;, which sets it apart from the
  // indentation. An empty array needs its own mark E, as there would be nothing else to show for
  // it.
  EXPECT_EQ(ReadBytes("a.xml"),
            "<TORVAN>\r\n<L>a&#32;b</L>\r\n<L>x&lt;y&amp;z</L>\r\n<L>3.5</L>\r\n<L>\r\n <E/>\r\n"
            "</L>\r\n<L>\r\n <F ID=\"A\">1</F>\r\n <F ID=\"B\">x</F>\r\n</L>\r\n</TORVAN>\r\n");
  EXPECT_EQ(a.FileName, Path("a.xml")) << "a saved file is remembered";

  TMemArr& b = LoadXML("a.xml");
  ASSERT_EQ(b.Count(), 5);
  EXPECT_EQ(b.Element(1).Text, "a b");
  EXPECT_EQ(b.Element(2).Text, "x<y&z");
  EXPECT_EQ(b.Element(3).Kind, vkString) << "numbers come back as texts";
  EXPECT_EQ(b.Element(3).Text, "3.5");
  ASSERT_NE(TMemArr::Of(b.Element(4)), nullptr);
  EXPECT_EQ(TMemArr::Of(b.Element(4))->Count(), 0);
  ASSERT_EQ(b.Element(5).Kind, vkStruct);
  auto& loaded = *static_cast<TStruc*>(b.Element(5).RefObject());
  EXPECT_EQ(loaded.GetFieldString("A"), "1");
  EXPECT_EQ(loaded.GetFieldString("B"), "x");
  EXPECT_EQ(b.FileName, Path("a.xml"));
}

TEST_F(ValueFiles, TextsSurviveASaveAndALoadUnchanged) {
  // The list mixes characters the format uses itself, texts that already look like entities,
  // control bytes and an embedded zero. The length is given for the zero because the literal would
  // otherwise end there.
  const std::string texts[] = {
      " a  b ",
      "<",
      ">",
      "&",
      "line\r\nbreak",
      "cr\ronly",
      "lf\nonly",
      "&lt;",
      "&amp;#32;",
      "&#34;",
      "\"quoted\"",
      "\x01\x02\x01",
      std::string("nul\0in", 6),
      "",
      "tab\there",
      "\xE9t\xE9",
      "]]>",
      "</L>",
  };
  TMemArr& a = NewArray();
  for (const std::string& t : texts)
    a.AddString(t);
  a.SaveToXMLFile(Path("t.xml"), 1, a.Count());
  TMemArr& b = LoadXML("t.xml");
  ASSERT_EQ(b.Count(), a.Count());
  // The comparison is made on std::string, which looks at the whole length, so a text cut at its
  // zero byte would be noticed.
  for (int32_t i = 1; i <= a.Count(); ++i)
    EXPECT_EQ(b.Element(i).Text.str(), texts[i - 1]) << "text " << i;
  // No raw blank or line break is left in the file but the line ends and
  // the indentation.
  const std::string bytes = ReadBytes("t.xml");
  EXPECT_EQ(bytes.find(' '), std::string::npos);

  // The text file keeps every text without a line end.
  TMemArr& lines = NewArray();
  // A text file has no escaping, so a line break inside a text would come back as two elements.
  // The three texts with a CR or LF are left out for that reason.
  for (const std::string& t : texts)
    if (t.find_first_of("\r\n") == std::string::npos) lines.AddString(t);
  lines.SaveToTextFile(Path("t.txt"), 1, lines.Count());
  TMemArr& c = NewArray();
  c.LoadFromTextFile(Path("t.txt"));
  ASSERT_EQ(c.Count(), lines.Count());
  for (int32_t i = 1; i <= c.Count(); ++i)
    EXPECT_EQ(c.Element(i).Text.str(), lines.Element(i).Text.str()) << "line " << i;
}

TEST_F(ValueFiles, FieldNamesAreEscapedAndComeBack) {
  TMemArr& a = NewArray();
  a.Grow(1);
  TStruc& s = NestedStructure(a.Element(1));
  // The name is written between double quotes, so a quote in it must be escaped as well, unlike in
  // the text of an element.
  s.SetFieldString("Q\"1 <2>&", "v");
  TStruc& inner = NestedStructure(s.FieldValue(FindOrAddVarField("EMPTY"), false));
  (void)inner;
  NestedArray(s.FieldValue(FindOrAddVarField("NONE"), false));
  a.SaveToXMLFile(Path("f.xml"), 1, 1);
  // EMPTY has nothing between its tags, so the reader has no sign that it was a structure. NONE
  // carries the E mark, and this is why the array comes back as an array while the structure turns
  // into a text.
  EXPECT_EQ(
      ReadBytes("f.xml"),
      "<TORVAN>\r\n<L>\r\n <F ID=\"Q&#34;1&#32;&lt;2&gt;&amp;\">v</F>\r\n <F ID=\"EMPTY\">\r\n"
      " </F>\r\n <F ID=\"NONE\">\r\n  <E/>\r\n </F>\r\n</L>\r\n</TORVAN>\r\n");
  TMemArr& b = LoadXML("f.xml");
  ASSERT_EQ(b.Count(), 1);
  auto& loaded = *static_cast<TStruc*>(b.Element(1).RefObject());
  EXPECT_EQ(loaded.GetFieldString("Q\"1 <2>&"), "v");
  // A structure without fields reads back as an empty text.
  EXPECT_EQ(loaded.FieldValue(FindOrAddVarField("EMPTY"), true).Kind, vkString);
  EXPECT_EQ(loaded.GetFieldString("EMPTY"), "");
  ASSERT_NE(TMemArr::Of(loaded.FieldValue(FindOrAddVarField("NONE"), true)), nullptr);
  EXPECT_EQ(TMemArr::Of(loaded.FieldValue(FindOrAddVarField("NONE"), true))->Count(), 0);
}

TEST_F(ValueFiles, AnEmptyArrayWritesOneEmptyMarkAndLoadsAsAnEmptyArray) {
  TMemArr& a = NewArray();
  // A range from 1 to 0 contains no element, which is how an empty array is saved whole.
  a.SaveToXMLFile(Path("e.xml"), 1, 0);
  EXPECT_EQ(ReadBytes("e.xml"), "<TORVAN>\r\n<E/>\r\n</TORVAN>\r\n");
  EXPECT_EQ(LoadXML("e.xml").Count(), 0);
  // [[[]]]: an element that is an array whose only element is an empty array.
  TMemArr& b = NewArray();
  b.Grow(1);
  TMemArr& inner = NestedArray(b.Element(1));
  inner.Grow(1);
  NestedArray(inner.Element(1));
  b.SaveToXMLFile(Path("n.xml"), 1, 1);
  // The depth has to survive: the outer L is the element, the inner one its single element, and E
  // stands for the empty array within. Leaving out a level would load as a different value.
  EXPECT_EQ(ReadBytes("n.xml"),
            "<TORVAN>\r\n<L>\r\n <L>\r\n  <E/>\r\n </L>\r\n</L>\r\n</TORVAN>\r\n");
  TMemArr& c = LoadXML("n.xml");
  ASSERT_EQ(c.Count(), 1);
  const TMemArr* one = TMemArr::Of(c.Element(1));
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->Count(), 1);
  ASSERT_NE(TMemArr::Of(one->Element(1)), nullptr);
  EXPECT_EQ(TMemArr::Of(one->Element(1))->Count(), 0);
}

TEST_F(ValueFiles, MalformedAndCutFilesAreTheWrongFormat) {
  // The fixtures cover files cut at various points, tags in the wrong case, closing tags that do
  // not match, damaged or misplaced fields, text outside an element, and content after E. They
  // share one error text, so the fixture number in the failure output is what tells them apart.
  const std::string fixtures[] = {
      "",
      "<TORVAN>",
      "<TORVAN>\r\n<L>a</L>\r\n",
      "<TORVAN>\r\n<L>a",
      "<TORVAN>\r\n<L>a</L",
      "<TORVAN>\r\n<L>\r\n <L>1</L>\r\n",
      "<torvan>\r\n</torvan>\r\n",
      "<TORVAN>\r\n<l>a</l>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\ntext\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<L>a</E>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<L>\r\n <E>\r\n</L>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<L>\r\n <E/>\r\n</E>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<F ID=\"A\">x</F>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<L>x</F>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<L>\r\n <F ID=\"A>x</F>\r\n</L>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<L>\r\n <F ID=A>x</F>\r\n</L>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<L>\r\n <F NAME=\"A\">x</F>\r\n</L>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<X/>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<E/>\r\n<L>1</L>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<L>1</L>>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<TORVAN>\r\n</TORVAN>\r\n",
      "<TORVAN>\r\n<L>\r\n</TORVAN>\r\n",
      // Byte 1 is a character like any other, not the end of the file.
      "<TORVAN>\r\n\x01</TORVAN>\r\n",
      "<TORVAN>\x01",
  };
  int n = 0;
  for (const std::string& bytes : fixtures) {
    const std::string name = "bad" + std::to_string(++n) + ".xml";
    WriteBytes(name, bytes);
    TMemArr& array = NewArray();
    // The old element must be gone after a failed load, and so must elements read before the
    // error. The array ends up empty, not half filled.
    array.AddString("before");
    EXPECT_EQ(MessageOf([&] { array.LoadFromXMLFile(Path(name)); }), "Wrong XML format")
        << "fixture " << n << ": " << bytes;
    EXPECT_EQ(array.Count(), 0) << "fixture " << n;
  }
}

TEST_F(ValueFiles, FilesThatCannotBeReadAreNamed) {
  TMemArr& a = NewArray();
  EXPECT_EQ(MessageOf([&] { a.LoadFromXMLFile(Path("missing.xml")); }),
            "failure to read file (" + Path("missing.xml") + ")");
  EXPECT_EQ(MessageOf([&] { a.LoadFromTextFile(Path("missing.txt")); }),
            "failure to read file (" + Path("missing.txt") + ")");
  // On Linux a folder can be opened for reading, and only the read itself fails. Checking the
  // opening alone would let this pass as an empty file.
  EXPECT_EQ(MessageOf([&] { a.LoadFromXMLFile(folder_); }),
            "failure to read file (" + folder_ + ")");
  EXPECT_EQ(MessageOf([&] { a.LoadFromTextFile(folder_); }),
            "failure to read file (" + folder_ + ")");
  // Loading sets the name before the file is read, so a failure leaves it changed. A failed save
  // leaves the name alone.
  EXPECT_EQ(a.FileName, folder_) << "the name is remembered even so";
}

TEST_F(ValueFiles, AMissingNameIsAnErrorAndAnEmptyNameIsTheRememberedOne) {
  TMemArr& a = NewArray();
  a.AddString("1");
  EXPECT_EQ(MessageOf([&] { a.SaveToXMLFile("", 1, 1); }), "File name is not defined");
  EXPECT_EQ(MessageOf([&] { a.SaveToTextFile("", 1, 1); }), "File name is not defined");
  WriteBytes("r.txt", "x\r\ny\r\n");
  // Loading sets the remembered name, and the saves below that give none write to this file.
  a.LoadFromTextFile(Path("r.txt"));
  a.AddString("z");
  a.SaveToTextFile("", 1, a.Count());
  EXPECT_EQ(ReadBytes("r.txt"), "x\r\ny\r\nz\r\n");
  // The bounds are inclusive and the save replaces the file: after three lines only element 2 is
  // left in it.
  a.SaveToTextFile("", 2, 2);
  EXPECT_EQ(ReadBytes("r.txt"), "y\r\n");
}

TEST_F(ValueFiles, TheTextLoaderTakesEveryLineEnd) {
  struct Case {
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  // A line end closes a line and does not open another, so a file with a final line end has no
  // extra element. CR LF counts as one end, but LF followed by CR counts as two: in the seventh
  // row LF closes a and CR closes an empty line. Bytes 1 and 255 are ordinary characters.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
      {"a\r\r\n", {"a", ""}},
      {"\x01\r\n\xff", {"\x01", "\xff"}},
  };
  for (const Case& c : cases) {
    WriteBytes("l.txt", c.Bytes);
    TMemArr& a = NewArray();
    a.LoadFromTextFile(Path("l.txt"));
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= a.Count(); ++i)
      lines.push_back(a.Element(i).Text.str());
    EXPECT_EQ(lines, c.Lines) << c.Bytes;
  }
}

TEST_F(ValueFiles, NestingIsLimitedOnBothSides) {
  // Nested arrays as deep as the limit go and come back.
  auto nest = [&](int depth) -> TMemArr& {
    TMemArr& root = NewArray();
    TMemArr* level = &root;
    // Each round puts one array into the last one, so depth counts the arrays below the root. The
    // text goes into the innermost.
    for (int i = 0; i < depth; ++i) {
      level->Grow(1);
      level = &NestedArray(level->Element(1));
    }
    level->AddString("deep");
    return root;
  };
  TMemArr& deepest = nest(kValueFileNesting);
  deepest.SaveToXMLFile(Path("deep.xml"), 1, 1);
  TMemArr* level = &LoadXML("deep.xml");
  // The walk goes down the same number of levels that nest built, so a level lost or added by the
  // file would show before the text is reached.
  for (int i = 0; i < kValueFileNesting; ++i) {
    ASSERT_EQ(level->Count(), 1) << "level " << i;
    level = TMemArr::Of(level->Element(1));
    ASSERT_NE(level, nullptr) << "level " << i;
  }
  EXPECT_EQ(level->Element(1).Text, "deep");

  // One level more is not written, and what was there stays.
  TMemArr& tooDeep = nest(kValueFileNesting + 1);
  // The failed save goes to an existing file, and its bytes are kept to show that the old content
  // is not touched until the new one is complete.
  const std::string before = ReadBytes("deep.xml");
  EXPECT_EQ(MessageOf([&] { tooDeep.SaveToXMLFile(Path("deep.xml"), 1, 1); }),
            "failure to write in file (" + Path("deep.xml") + ")");
  EXPECT_EQ(ReadBytes("deep.xml"), before);

  // Nor read: a file one level deeper, and one far deeper than any stack.
  for (int depth : {kValueFileNesting + 1, 200000}) {
    std::string bytes = "<TORVAN>\r\n";
    // The loop writes depth + 1 tags, one for each nested array and one for the element that holds
    // the text. This matches what nest(depth) would save.
    for (int i = 0; i <= depth; ++i)
      bytes += "<L>\r\n";
    bytes += "x\r\n";
    for (int i = 0; i <= depth; ++i)
      bytes += "</L>\r\n";
    bytes += "</TORVAN>\r\n";
    WriteBytes("nest.xml", bytes);
    TMemArr& a = NewArray();
    EXPECT_EQ(MessageOf([&] { a.LoadFromXMLFile(Path("nest.xml")); }), "Wrong XML format") << depth;
  }
}

TEST_F(ValueFiles, AnArrayHoldingItselfIsNotWrittenAndTheOldFileStays) {
  WriteBytes("c.xml", "old");
  TMemArr& a = NewArray();
  a.AddString("1");
  a.Grow(1);
  // a(2) := a: the element holds the array itself.
  values_.back().RefObject()->AddRef();
  // No other array has been made yet, so values_.back() is still the slot of a. Copying the record
  // does not raise the count, which is why AddRef comes first; otherwise clearing both holders
  // would release the array twice.
  a.Element(2) = values_.back();
  a.Element(2).V2 = 0;
  EXPECT_EQ(MessageOf([&] { a.SaveToXMLFile(Path("c.xml"), 1, 2); }),
            "failure to write in file (" + Path("c.xml") + ")");
  EXPECT_EQ(ReadBytes("c.xml"), "old");
  EXPECT_EQ(a.FileName, "") << "a failed save names no file";
  // The same element written once, twice over, is no cycle.
  TMemArr& b = NewArray();
  b.Grow(2);
  NestedArray(b.Element(1)).AddString("s");
  // Both elements now hold the same array, yet neither contains itself. The check for cycles must
  // therefore look at the arrays still open on the way down, not at those met before, and the
  // content is written out twice.
  b.Element(2).AssignRef(b.Element(1));
  b.SaveToXMLFile(Path("d.xml"), 1, 2);
  EXPECT_EQ(ReadBytes("d.xml"),
            "<TORVAN>\r\n<L>\r\n <L>s</L>\r\n</L>\r\n<L>\r\n <L>s</L>\r\n</L>\r\n"
            "</TORVAN>\r\n");
  // Breaking the cycle lets the array go.
  a.Element(2).Clear();
  // Nothing but the temporary is left beside the file after failures.
  EXPECT_EQ(MessageOf([&] { b.SaveToXMLFile(Path("no/such/folder.xml"), 1, 2); }),
            "failure to write in file (" + Path("no/such/folder.xml") + ")");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_))
    ++files;
  // The two entries are c.xml, put there at the start, and d.xml from the save that worked.
  // Neither failed save may leave a partly written file behind.
  EXPECT_EQ(files, 2u);
}

TEST_F(ValueFiles, AppendingAddsLinesAndMakesTheFile) {
  TMemArr& a = NewArray();
  a.AddString("x");
  a.AddString("y z");
  // The first call makes the file and the second adds to its end. A version that replaced the
  // content would leave only two lines.
  AppendToTextFile(a, Path("ap.txt"));
  AppendToTextFile(a, Path("ap.txt"));
  EXPECT_EQ(ReadBytes("ap.txt"), "x\r\ny z\r\nx\r\ny z\r\n");
  // Only the file is made when missing; a missing folder is an error.
  EXPECT_EQ(MessageOf([&] { AppendToTextFile(a, Path("no/ap.txt")); }),
            "Failure to append in file (" + Path("no/ap.txt") + ")");
}

TEST(XMLEscape, EscapesInItsOrderAndDecodesBack) {
  // The ampersand has to be escaped first. Done after the others, it would also change the
  // entities just written, and < would end up as &amp;lt; instead of &lt;. The double quote stays
  // as it is unless the second argument asks for it.
  EXPECT_EQ(XMLEscape("&lt; a\r\n\"<>"), "&amp;lt;&#32;a&#13;&#10;\"&lt;&gt;");
  EXPECT_EQ(XMLEscape("a\"b", true), "a&#34;b");
  // These texts already look like entities. &#34; is escaped to &amp;#34;, and decoding must stop
  // at &#34; without reading its own result again, which would yield a bare quote.
  for (const char* text : {"&lt;", "&amp;", "&#34;", "a&", "&&&;", "& #32;"}) {
    EXPECT_EQ(XMLDecode(XMLEscape(text), false), text);
    EXPECT_EQ(XMLDecode(XMLEscape(text, true), true), text);
  }
  EXPECT_EQ(XMLDecode("&#34;", false), "&#34;") << "a double quote is decoded in quotes only";
  // Decoding knows a fixed set and does not turn numbers into characters in general, so &#33;
  // stays as written.
  EXPECT_EQ(XMLDecode("&quot;&#33;", true), "&quot;&#33;") << "no other entity is known";
}

} // namespace
