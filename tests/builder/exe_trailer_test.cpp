// The built executable's trailer and its resource update, the main icon
// resources and the build's all-or-nothing writing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "builder/exe_build.h"
#include "builder/exe_icons.h"
#include "exe/exe_trailer.h"
#include "builder/runner_images.h"
#include "exe/pe_file.h"
#include "runtime/run_state.h"
#include "tests/exe/pe_fixture.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

namespace fs = std::filesystem;

// The characters alone, with no terminating null, so sizes in the tests are plain character
// counts: Text("runner") has 6 bytes.
TBytes Text(std::string_view s) {
  return TBytes(s.begin(), s.end());
}

// Owns a folder of its own under /tmp for as long as the object lives. The destructor removes it
// with whatever the test left inside, so nothing read from it may be needed after the object's
// scope ends.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the unique name over the six X's, so the pattern must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/torvan-exe-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }
  // directory_iterator gives entries in no fixed order; sorting lets a test compare the result
  // with a literal list. Files, links and folders directly inside are named, which is how the
  // tests notice a leftover temporary file.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

// Replaces a file's whole content. The stream is a temporary, so it is flushed and closed at the
// end of the statement and the next line can already read the file. Opening truncates, so a
// shorter image leaves no tail of a longer one.
void WriteFile(const std::string& path, const TBytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// 0xCBF43926 is the usual check value of CRC-32 for the digits 1 to 9; the empty input pins the
// start and final inversion, which must cancel to 0.
TEST(ExeTrailer, CrcIsZlibs) {
  EXPECT_EQ(Crc32(Text("")), 0u);
  EXPECT_EQ(Crc32(Text("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32(Text("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

// Takes a target through two rounds: made from a runner, then opened again from its own file. The
// footer is then read byte by byte, so that a change of the layout on disk shows here even if
// writer and reader still agree with each other.
TEST(ExeTrailer, AnUpdateKeepsReplacesAndCommitsAFooteredSection) {
  TempFolder dir;
  const TBytes runner = Text("#!runner bytes");
  {
    TResourceUpdate first(dir / "app", runner);
    first.Update("10", "CODE", 0, Text("one"));
    first.Update("3", "100", 0, Text("icon"));
    first.Commit();
  }
  TResourceUpdate second(dir / "app");
  ASSERT_EQ(second.Resources().size(), 2u) << "existing resources stay";
  // Starting from two resources, this replaces CODE in language 0, the next line adds language 7
  // and the delete drops the icon, which leaves two again. Were "code" taken for another name,
  // three would remain.
  second.Update("10", "code", 0, Text("two")); // names in any letter case
  second.Update("10", "CODE", 7, Text("seven"));
  second.Delete("3", "100", 0);
  second.Commit();

  const TBytes image = ReadWholeFile(dir / "app");
  ASSERT_GT(image.size(), runner.size() + kTrailerFooterSize);
  EXPECT_TRUE(std::equal(runner.begin(), runner.end(), image.begin())) << "the runner comes first";
  // Counted back from the end of the file, the footer holds its mark at 32, the format at 24, the
  // section's CRC at 20, the section's offset at 16 with its upper half at 12, and the section's
  // size at 8. Here the offset is 14, the length of the runner text.
  const uint8_t* footer = image.data() + image.size() - 32;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(footer), 8), "TORVANRS");
  EXPECT_EQ(Get32(image, image.size() - 24), 1u); // format
  EXPECT_EQ(Get32(image, image.size() - 16), runner.size());
  EXPECT_EQ(Get32(image, image.size() - 12), 0u);
  const uint64_t size = Get32(image, image.size() - 8);
  // Runner, section and footer fill the file with no gap or padding between them.
  EXPECT_EQ(runner.size() + size + 32, image.size());
  // The CRC covers the section alone, neither the runner nor the footer.
  EXPECT_EQ(Get32(image, image.size() - 20), Crc32(TByteView(image).subspan(runner.size(), size)));

  const TTrailer t = LocateTrailer(image);
  ASSERT_EQ(t.State, TTrailerState::Found);
  const auto resources = DecodeResourceSection(TByteView(image).subspan(t.Offset, t.Size), 0);
  ASSERT_EQ(resources.size(), 2u);
  const TResourceDetails* code = FindCodeResource(resources);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->Data(), Text("two")) << "language 0 before any other";

  struct stat st {};
  ASSERT_EQ(::stat((dir / "app").c_str(), &st), 0);
  // The process's umask can be read only by setting it, so it is set to 0 and put back at once.
  // With a umask of 022 the new file's mode is 0755.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"app"}) << "no temporary file is left";
}

// A commit replaces only its target: a file that happens to bear the
// temporary's name is someone else's, a rebuilt target keeps its mode, and
// a link keeps pointing at the rebuilt file.
TEST(ExeTrailer, ACommitTouchesNothingButItsTarget) {
  TempFolder dir;
  // Put there before the first commit, so that a writer using this fixed name for its temporary
  // would overwrite it and fail the comparison below.
  WriteFile(dir / "app.tmp~", Text("not ours"));
  {
    TResourceUpdate first(dir / "app", Text("#!runner"));
    first.Update("10", "CODE", 0, Text("one"));
    first.Commit();
  }
  EXPECT_EQ(ReadWholeFile(dir / "app.tmp~"), Text("not ours"));
  // 0700 differs from what a new file gets under a common umask such as 022, so a kept mode can be
  // told from a fresh one.
  ASSERT_EQ(::chmod((dir / "app").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir / "app").c_str(), (dir / "link").c_str()), 0);
  // Opened and committed through the link. Renaming a new file onto the link's own path would turn
  // the link into a plain file and leave "app" with the old code.
  TResourceUpdate second(dir / "link");
  second.Update("10", "CODE", 0, Text("two"));
  second.Commit();
  struct stat st {};
  // lstat looks at the link itself; stat, used for the modes, follows it to the file.
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((dir / "app").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A plain file built over becomes executable by its owner and keeps its
  // other bits: a build that says it succeeded gives a program that runs.
  WriteFile(dir / "plain", Text("text"));
  // 0640 becomes 0740: the owner gains the execute bit, while the group keeps read alone and
  // others still get nothing.
  ASSERT_EQ(::chmod((dir / "plain").c_str(), 0640), 0);
  TResourceUpdate plain(dir / "plain", Text("#!runner"));
  plain.Commit();
  ASSERT_EQ(::stat((dir / "plain").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0740u);
  // Removed so that the listing at the end names just the target, the foreign file and the link.
  fs::remove(dir / "plain");
  // Read under the target's own name, although the last commit went through the link.
  const TBytes image = ReadWholeFile(dir / "app");
  const TTrailer t = LocateTrailer(image);
  ASSERT_EQ(t.State, TTrailerState::Found);
  const auto resources = DecodeResourceSection(TByteView(image).subspan(t.Offset, t.Size), 0);
  ASSERT_NE(FindCodeResource(resources), nullptr);
  EXPECT_EQ(FindCodeResource(resources)->Data(), Text("two"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"app", "app.tmp~", "link"}));
}

// Three answers are kept apart: a section that holds together, no trailer at all, and a footer
// whose contents do not fit the file. Image() hands over the bytes without a commit, so the path
// "unused" is never written here.
TEST(ExeTrailer, DamagedTrailersAreToldFromMissingOnes) {
  TResourceUpdate update("unused", Text("runner"));
  update.Update("10", "CODE", 5, Text("payload"));
  const TBytes good = update.Image();
  EXPECT_EQ(LocateTrailer(good).State, TTrailerState::Found);
  EXPECT_EQ(LocateTrailer(Text("runner")).State, TTrailerState::None);
  EXPECT_EQ(LocateTrailer({}).State, TTrailerState::None);

  TBytes flipped = good;
  // The runner takes bytes 0 to 5, so byte 8 is the section's third. The footer still fits the
  // file; the CRC is what gives the change away.
  flipped[8] ^= 1; // inside the section
  // Dropping the first byte leaves section and footer intact but moves them: the footer still says
  // offset 6 while the section now starts at 5.
  TBytes cut(good.begin() + 1, good.end());
  TBytes format = good;
  // The low byte of the format field, turning 1 into 2. An unknown format counts as damaged, not
  // as missing.
  format[format.size() - 24] = 2;
  TBytes offset = good;
  // The top byte of the 8-byte offset that starts 16 before the end, which makes the offset about
  // 0x40 followed by seven bytes. Bounds must be checked at full width to see it.
  offset[offset.size() - 9] = 0x40; // a section far past the end
  for (const TBytes* bad : {&flipped, &cut, &format, &offset})
    EXPECT_EQ(LocateTrailer(*bad).State, TTrailerState::Damaged);

  // Read from a file's end, the runners' way, every case comes out alike,
  // and a found section is the one the whole image holds.
  TempFolder dir;
  const TBytes runnerOnly = Text("runner"), empty;
  for (const TBytes* image : std::initializer_list<const TBytes*>{
           &good, &runnerOnly, &empty, &flipped, &cut, &format, &offset}) {
    WriteFile(dir / "exe", *image);
    const TTrailer whole = LocateTrailer(*image);
    const TTrailerSection read = ReadTrailerSection(dir / "exe");
    EXPECT_EQ(read.State, whole.State);
    // A section's bytes are handed out only when it is found; for a damaged trailer the result is
    // as empty as for a missing one.
    if (whole.State == TTrailerState::Found)
      EXPECT_EQ(read.Section,
                TBytes(image->begin() + whole.Offset, image->begin() + whole.Offset + whole.Size));
    else
      EXPECT_TRUE(read.Section.empty());
  }
  // A path that cannot be read as a file throws, whereas a readable file without a trailer, even
  // an empty one, is a normal result with the state None.
  EXPECT_THROW(ReadTrailerSection(dir / "missing"), EResourceError);
  EXPECT_THROW(ReadTrailerSection(dir.Path()), EResourceError) << "a folder is no program";
  const auto resources =
      DecodeResourceSection(TByteView(good).subspan(6, good.size() - 6 - kTrailerFooterSize), 0);
  ASSERT_NE(FindCodeResource(resources), nullptr) << "another language when 0 is absent";
  EXPECT_EQ(FindCodeResource(resources)->Data(), Text("payload"));
}

using Resources = std::vector<std::tuple<std::string, std::string, TBytes>>;

// Collects what AddMainIconResource passes to its callback, in the order of the calls: the images
// first, the group last. The tests index the result by that order. The data is copied, since a
// view does not own its bytes.
Resources PutIcon(TByteView ico) {
  Resources out;
  AddMainIconResource(
      [&](std::string_view type, std::string_view name, TByteView data) {
        out.emplace_back(type, name, TBytes(data.begin(), data.end()));
      },
      ico);
  return out;
}

TEST(ExeIcons, TheDefaultIconIsOurOwnSixteenColourIcon) {
  const TBytes& ico = DefaultIconFile();
  ASSERT_EQ(ico.size(), 766u);
  // A 6-byte directory header and one 16-byte entry. The entry's size field, 0xE8 and 2, is 744
  // and its offset is 22, which together give the 766 bytes of the file.
  const TBytes header = {0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 1, 0, 4, 0, 0xE8, 2, 0, 0, 22, 0, 0, 0};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), ico.begin()));
  EXPECT_EQ(Get32(ico, 22), 40u); // a bitmap header starts the image
  const Resources r = PutIcon(ico);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(std::get<0>(r[0]), "3");
  EXPECT_EQ(std::get<1>(r[0]), "100");
  EXPECT_EQ(std::get<2>(r[0]), TBytes(ico.begin() + 22, ico.end()));
  EXPECT_EQ(std::get<0>(r[1]), "14");
  EXPECT_EQ(std::get<1>(r[1]), "MAINICON");
  // A group entry repeats the first 12 bytes of the file's entry and then has a 2-byte resource
  // number where the file has a 4-byte offset. So 18 bytes are taken over and 100 follows, low
  // byte first, 20 in all.
  TBytes group(header.begin(), header.begin() + 18);
  group.push_back(100);
  group.push_back(0);
  EXPECT_EQ(std::get<2>(r[1]), group);
}

TEST(ExeIcons, EachImageBecomesAnIconAndTheGroupNamesThem) {
  const Bytes dib = BuildDib(16, 16, 4, {0, 0xFFFFFF}, std::vector<uint32_t>(256, 1),
                             std::vector<bool>(256, false));
  const Bytes ico = BuildIconFile(1, {dib, dib, dib});
  ASSERT_TRUE(IsUsableIconFile(ico));
  const Resources r = PutIcon(ico);
  ASSERT_EQ(r.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    // The images are numbered in hundreds: 100, 200, 300.
    EXPECT_EQ(std::get<1>(r[static_cast<size_t>(i)]), std::to_string((i + 1) * 100));
    EXPECT_EQ(std::get<2>(r[static_cast<size_t>(i)]), dib);
  }
  const TBytes& group = std::get<2>(r[3]);
  // 6 bytes of header and three entries of 14.
  ASSERT_EQ(group.size(), 48u);
  for (size_t i = 0; i < 3; ++i) {
    // Entries are 16 bytes apart in the file and 14 apart in the group, with their first 12 bytes
    // in common. The number follows them at 18 + 14 * i; for the third image that is byte 46,
    // holding 300.
    EXPECT_TRUE(std::equal(ico.begin() + 6 + 16 * static_cast<long>(i),
                           ico.begin() + 18 + 16 * static_cast<long>(i),
                           group.begin() + 6 + 14 * static_cast<long>(i)));
    EXPECT_EQ(Get16(group, 18 + 14 * i), (i + 1) * 100);
  }
}

TEST(ExeIcons, UnusableDirectoriesAreRefused) {
  const Bytes dib =
      BuildDib(16, 16, 4, {0}, std::vector<uint32_t>(256, 0), std::vector<bool>(256, false));
  const Bytes good = BuildIconFile(1, {dib});
  // Copies of one good file, each then spoilt in a single field, so a refusal can be traced to
  // that field.
  Bytes reserved = good, cursor = good, none = good, past = good, offset = good, empty = good;
  Put16(reserved, 0, 1);
  // Type 2 in the header marks a cursor file; 1 is an icon.
  Put16(cursor, 2, 2);
  Put16(none, 4, 0);
  // The entry starts at byte 6, with the size 8 bytes into it and the offset 12. This size claims
  // one byte more than the image has.
  Put32(past, 6 + 8, static_cast<uint32_t>(dib.size() + 1));
  // Even a 40-byte image would bring the 32-bit sum to 24, which looks as if it were inside the
  // file.
  Put32(offset, 6 + 12, 0xFFFFFFF0u); // offset + size wraps in 32 bits
  Put32(empty, 6 + 8, 0);
  Bytes many = good;
  Put16(many, 4, 656); // 656 x 100 does not fit a resource name
  const Bytes png = [&] {
    Bytes b = good;
    const uint8_t signature[] = {0x89, 'P', 'N', 'G'};
    // Byte 22, after the header and the one entry, is where the image begins; its directory entry
    // stays as it was.
    std::copy(std::begin(signature), std::end(signature), b.begin() + 22);
    return b;
  }();
  EXPECT_TRUE(IsUsableIconFile(good));
  EXPECT_TRUE(IsUsableIconFile(png)) << "images are not parsed";
  for (const Bytes* bad : {&reserved, &cursor, &none, &past, &offset, &empty, &many})
    EXPECT_FALSE(IsUsableIconFile(*bad));
  // The header is whole but only 4 of the entry's 16 bytes are there, so the length must be
  // checked before the entry is read.
  EXPECT_FALSE(IsUsableIconFile(Bytes(good.begin(), good.begin() + 10)));
  // 655 images of the same bytes still fit.
  Bytes most = {0, 0, 1, 0};
  most.push_back(655 & 0xFF);
  most.push_back(655 >> 8);
  // The end of the directory, 10486, where the single shared image is placed. Entries may point at
  // the same bytes.
  const uint32_t at = 6 + 16 * 655;
  for (int i = 0; i < 655; ++i) {
    // The first half of an entry, up to the bits per pixel; size and offset follow as two 4-byte
    // numbers, low byte first.
    const Bytes entry = {16, 16, 0, 0, 1, 0, 4, 0};
    most.insert(most.end(), entry.begin(), entry.end());
    for (uint32_t v : {static_cast<uint32_t>(dib.size()), at})
      for (int k = 0; k < 4; ++k)
        most.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  most.insert(most.end(), dib.begin(), dib.end());
  ASSERT_TRUE(IsUsableIconFile(most));
  // Index 654 is the last image, and 655 * 100 = 65500 still fits 16 bits; one more would need
  // 65600. The group comes after it at index 655.
  EXPECT_EQ(std::get<1>(PutIcon(most)[654]), "65500");
}

// Builds programs from the test workspace into a folder of its own and keeps the messages the
// build would show.
class ExeBuildTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    InitDefaultValues();
  }
  bool Build(const std::string& source, TCXFInfo& exe) {
    // Cleared first, so `shown` speaks of the latest build alone. The callback gets the text
    // before the caption; they are stored as "caption: text".
    shown.clear();
    return BuildExecutable(w, source, exe, dir.Path(),
                           [this](std::string_view t, std::string_view c) {
                             shown.push_back(std::string(c) + ": " + std::string(t));
                           });
  }
  TempFolder dir;
  std::vector<std::string> shown;
};

TEST_F(ExeBuildTest, AConsoleBuildIsTheRunnerWithCodeAndTheDefaultIcon) {
  // The backslash counts as a folder separator on this platform too: the program is looked for at
  // sub/app.
  TCXFInfo exe = DefaultExecutableSettings("sub\\app");
  exe.Console = 1;
  // The build does not make folders; a name in a missing one is refused, as the next test shows.
  fs::create_directory(dir / "sub");
  const int32_t built = w.Settings.ExesBuilt;
  ASSERT_TRUE(Build("6*7", exe)) << (shown.empty() ? "" : shown[0]);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(w.Settings.ExesBuilt, built + 1);
  const TBytes image = ReadWholeFile(dir / "sub/app");
  const auto runner = RunnerImage(true);
  ASSERT_FALSE(runner.empty());
  EXPECT_TRUE(std::equal(runner.begin(), runner.end(), image.begin()));
  const TTrailer t = LocateTrailer(image);
  ASSERT_EQ(t.State, TTrailerState::Found);
  // The section starts right where the runner ends.
  EXPECT_EQ(t.Offset, runner.size());
  const auto resources = DecodeResourceSection(TByteView(image).subspan(t.Offset, t.Size), 0);
  // The code, one icon image and the icon group.
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(FindCodeResource(resources)->Data().size(), 143u);
  // A second build writes the same file.
  ASSERT_TRUE(Build("6*7", exe));
  // Rebuilding over an existing program starts again from the runner; adding to the old file would
  // make it grow.
  EXPECT_EQ(ReadWholeFile(dir / "sub/app"), image);
}

TEST_F(ExeBuildTest, RefusedBuildsWriteNothing) {
  TCXFInfo exe = DefaultExecutableSettings("app");
  exe.Console = 1;
  // An earlier program under the same name must outlive the refused builds below, byte for byte.
  WriteFile(dir / "app", Text("old"));
  EXPECT_FALSE(Build("(1 +", exe));
  EXPECT_EQ(shown,
            std::vector<std::string>{"File Creation Error: Executable cannot be created because\r\n"
                                     "code cannot compile succesfully"});
  // The source "1" compiles, so the empty name is the one reason left to refuse.
  exe.FileName = "";
  EXPECT_FALSE(Build("1", exe));
  EXPECT_EQ(shown,
            std::vector<std::string>{"File Creation Error: Executable cannot be created because\r\n"
                                     "the file name is empty"});
  exe.FileName = "missing/app"; // a folder that is not there
  EXPECT_FALSE(Build("1", exe));
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(ReadWholeFile(dir / "app"), Text("old"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"app"});
  // Failed builds are not counted.
  EXPECT_EQ(w.Settings.ExesBuilt, 0);
}

TEST_F(ExeBuildTest, ABadIconFileFallsBackToTheDefaultWithAMessage) {
  WriteFile(dir / "bad.ico", Text("not an icon at all"));
  // A file that is no icon and a file that is not there are treated alike: one message, and the
  // build goes on and succeeds.
  for (const std::string& icon : {dir / "bad.ico", dir / "none.ico"}) {
    TCXFInfo exe = DefaultExecutableSettings("app");
    exe.Console = 1;
    exe.IconFile = AnsiString(icon);
    ASSERT_TRUE(Build("1", exe));
    // The text starts with ": " because this message has an empty caption.
    EXPECT_EQ(shown,
              std::vector<std::string>{": Icon file not found. The default icon will be used."});
    const TBytes image = ReadWholeFile(dir / "app");
    const TTrailer t = LocateTrailer(image);
    const auto resources = DecodeResourceSection(TByteView(image).subspan(t.Offset, t.Size), 0);
    bool found = false;
    for (const auto& r : resources)
      if (r->ResourceType() == "3") {
        found = true;
        // The default icon's image without its 22 bytes of directory, as an icon resource holds
        // it.
        EXPECT_EQ(r->Data(), TBytes(DefaultIconFile().begin() + 22, DefaultIconFile().end()));
      }
    EXPECT_TRUE(found);
  }
}

// Here the target is a PE image that exists beforehand, and the code and icon go into its own
// resource tree instead of a trailer. BuildExecutable is called directly because Build does not
// pass the last argument.
TEST_F(ExeBuildTest, APEImageGetsTheCodeAndIconResources) {
  const Bytes image = BuildImage({{".text", 0x1000, {0xC3, 0x90}, 0, 0x60000020},
                                  {".rsrc", 0x2000, BuildHandTree(0x2000).Section}},
                                 1);
  WriteFile(dir / "app.exe", image);
  TCXFInfo exe = DefaultExecutableSettings("app.exe");
  shown.clear();
  ASSERT_TRUE(BuildExecutable(
      w, "6*7", exe, dir.Path(),
      [this](std::string_view t, std::string_view) { shown.emplace_back(t); }, true))
      << (shown.empty() ? "" : shown[0]);
  TPEResourceModule module;
  module.LoadFromFile(dir / "app.exe");
  const TResourceDetails* code = nullptr;
  // Searched by hand because the language has to be 0 as well as type and name matching.
  for (int i = 0; i < module.GetResourceCount(); ++i) {
    const TResourceDetails* r = module.GetResourceDetails(i);
    if (r->ResourceType() == "10" && r->ResourceName() == "CODE" && r->ResourceLanguage() == 0)
      code = r;
  }
  ASSERT_NE(code, nullptr);
  // The same source gives the same 143 bytes as in the trailer build above.
  EXPECT_EQ(code->Data().size(), 143u);
  ASSERT_NE(module.FindResource("14", "MAINICON"), nullptr);
  // 6 bytes of header and one entry of 14.
  EXPECT_EQ(module.FindResource("14", "MAINICON")->Data().size(), 20u);
  // The image gets the first free number of its type, as the icon group
  // numbers its images; a second build replaces it under the same number.
  ASSERT_NE(module.FindResource("3", "1"), nullptr);
  EXPECT_EQ(module.FindResource("3", "100"), nullptr);
  ASSERT_NE(module.FindResource("MYTYPE", "1"), nullptr) << "the image's own resources stay";
  ASSERT_TRUE(BuildExecutable(
      w, "6*7", exe, dir.Path(),
      [this](std::string_view t, std::string_view) { shown.emplace_back(t); }, true));
  // A fresh module, so that the count comes from the file as rewritten and not from what was
  // loaded before.
  TPEResourceModule again;
  again.LoadFromFile(dir / "app.exe");
  int icons = 0;
  for (int i = 0; i < again.GetResourceCount(); ++i)
    icons += again.GetResourceDetails(i)->ResourceType() == "3";
  // A second icon here would mean that the rebuild took the next free number and left the old
  // image behind.
  EXPECT_EQ(icons, 1);
  EXPECT_NE(again.FindResource("3", "1"), nullptr);
}

TEST_F(ExeBuildTest, NoBuildWhileAScriptRuns) {
  // The test compile discards all compiled code, the running program's too.
  TCXFInfo exe = DefaultExecutableSettings("app");
  exe.Console = 1;
  // Raised by hand to stand for a running script, and lowered before the checks, since the last
  // build needs it back at its old value.
  ++RunState().Nesting;
  const bool built = Build("1", exe);
  --RunState().Nesting;
  EXPECT_FALSE(built);
  EXPECT_TRUE(dir.Names().empty());
  // The same source and settings now build, so the nesting was the cause of the refusal.
  EXPECT_TRUE(Build("1", exe));
}

} // namespace
} // namespace torvan::test
