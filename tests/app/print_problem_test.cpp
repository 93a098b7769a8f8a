// Printing a problem: the layout on a recording surface with fixed
// metrics, and real jobs through QPrinter into PDF files.
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/print_job.h"
#include "compiler/compile.h"
#include "ui/colors.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

// A sheet of 4960 x 7016 with the printable area 100 in from the top and
// left: every text 50 high and 30 wide per character.
TRecordingSurface StandardSurface(int32_t textHeight = 50) {
  return TRecordingSurface({4960, 7016}, {100, 100}, {4760, 6816}, 30, textHeight);
}

constexpr const char* kCaption = "Torvan 10.4";

class PrintProblemTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    AddExpression("E", "extern(a); a");
  }
  // Rows named by their number ("r1", ...), each with the result "1", up
  // to `count` rows in all.
  void AddRows(int32_t count) {
    for (int32_t i = Rows().Count() + 1; i <= count; ++i)
      AddRow("r" + std::to_string(i), "E", {"1"})->ResultText = "1";
  }

  static std::vector<const TPrintCall*> Of(const TRecordingSurface& s, TPrintCall::TKind kind) {
    std::vector<const TPrintCall*> calls;
    for (const TPrintCall& c : s.Calls)
      if (c.Kind == kind) calls.push_back(&c);
    return calls;
  }
  static std::vector<const TPrintCall*> Texts(const TRecordingSurface& s, const std::string& text) {
    std::vector<const TPrintCall*> calls;
    for (const TPrintCall& c : s.Calls)
      if ((c.Kind == TPrintCall::pcClippedText || c.Kind == TPrintCall::pcText) && c.Text == text)
        calls.push_back(&c);
    return calls;
  }
};

TEST_F(PrintProblemTest, StandardPageLayoutPlacesHeaderTitlesAndCells) {
  for (const char* name : {"x", "y", "z"}) {
    TCalculation* row = AddRow(name, "E", {"1"});
    row->ResultText = "1";
  }
  Rows().Items(2)->Failed = true;
  TColumnStyle& style = Rows().Items(3)->Format.Columns[1];
  style.Colour = 0x0000FF;
  style.FontStyle = fsItalic | fsUnderline;

  TRecordingSurface surface = StandardSurface();
  const TPrintLayout layout = PrintProblem(surface, Rows(), kCaption);

  EXPECT_EQ(layout.Widths[0], 350); // "Calculation" + 20
  EXPECT_EQ(layout.Widths[1], 200); // "Result" + 20
  EXPECT_EQ(layout.Widths[2], 350); // "Description" + 20
  EXPECT_EQ(layout.RowHeight, 60);
  EXPECT_EQ(layout.Top, 230);
  EXPECT_EQ(layout.Left, 230);
  EXPECT_EQ(layout.RowsPerBlock, 109); // 230 + 109 * 60 <= 6816
  EXPECT_EQ(layout.BlocksAcross, 4);   // 230 + 3 * 930 + 900 <= 4760
  EXPECT_EQ(layout.Pages, 1);

  // Measuring only sets fonts; the job, named by the caption, starts
  // before anything is drawn.
  const auto drawn = std::find_if(surface.Calls.begin(), surface.Calls.end(),
                                  [](const TPrintCall& c) { return c.Kind != TPrintCall::pcFont; });
  ASSERT_NE(drawn, surface.Calls.end());
  EXPECT_EQ(drawn->Kind, TPrintCall::pcBeginJob);
  EXPECT_EQ(drawn->Text, kCaption);
  EXPECT_EQ(surface.Calls.back().Kind, TPrintCall::pcEndJob);

  const auto header = Of(surface, TPrintCall::pcText);
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0]->Text, "Torvan 10.4 Page 1");
  EXPECT_EQ(header[0]->X, 230);
  EXPECT_EQ(header[0]->Y, 170);
  EXPECT_EQ(header[0]->Font.Name, "Arial");
  EXPECT_EQ(header[0]->Font.Size, 12);
  EXPECT_EQ(header[0]->Font.Style, fsBold);
  EXPECT_EQ(header[0]->Font.Colour, 0);

  // The title row: bold black, left-aligned 5 in, baseline 15 above the
  // bottom; the result column right-aligned 5 in from its right edge.
  const auto title = Texts(surface, "Calculation");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0]->X, 235);
  EXPECT_EQ(title[0]->Y, 275);
  EXPECT_EQ(title[0]->Rect.Left, 230);
  EXPECT_EQ(title[0]->Rect.Top, 230);
  EXPECT_EQ(title[0]->Rect.Width, 350);
  EXPECT_EQ(title[0]->Rect.Height, 60);
  EXPECT_EQ(title[0]->Font.Style, fsBold);
  const auto result = Texts(surface, "Result");
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0]->X + 6 * 30, 775);
  EXPECT_EQ(result[0]->Y, 275);

  // The rows below, in their own column styles; a failed row shows "Error".
  const auto x = Texts(surface, "x");
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0]->X, 235);
  EXPECT_EQ(x[0]->Y, 335);
  const auto ones = Texts(surface, "1");
  ASSERT_EQ(ones.size(), 2u);
  EXPECT_EQ(ones[0]->X + 30, 775);
  EXPECT_EQ(ones[0]->Font.Style, fsBold); // the result column's default
  EXPECT_EQ(ones[1]->Y, 455);
  EXPECT_EQ(ones[1]->Font.Style, fsItalic | fsUnderline);
  EXPECT_EQ(ones[1]->Font.Colour, 0x0000FF);
  const auto error = Texts(surface, "Error");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0]->Y, 395);
  const auto descriptions = Texts(surface, "E");
  ASSERT_EQ(descriptions.size(), 3u);
  EXPECT_EQ(descriptions[0]->X, 235 + 350 + 200);

  // Every cell is filled white before its text.
  int32_t cells = 0;
  const TPrintCall* lastFill = nullptr;
  for (const TPrintCall& c : surface.Calls) {
    if (c.Kind == TPrintCall::pcFillWhite) lastFill = &c;
    if (c.Kind != TPrintCall::pcClippedText) continue;
    ++cells;
    ASSERT_NE(lastFill, nullptr);
    EXPECT_EQ(lastFill->Rect.Left, c.Rect.Left);
    EXPECT_EQ(lastFill->Rect.Top, c.Rect.Top);
    EXPECT_EQ(lastFill->Rect.Width, c.Rect.Width);
  }
  EXPECT_EQ(cells, 4 * 3);

  // The grid: a frame around the four rows, three lines between them and
  // two column separators, all with pen width 2.
  const auto lines = Of(surface, TPrintCall::pcLine);
  ASSERT_EQ(lines.size(), 4u + 3u + 2u);
  for (const TPrintCall* line : lines) {
    EXPECT_EQ(line->PenWidth, 2);
    EXPECT_GE(std::min(line->X, line->X2), 230);
    EXPECT_LE(std::max(line->X, line->X2), 230 + 900);
    EXPECT_GE(std::min(line->Y, line->Y2), 230);
    EXPECT_LE(std::max(line->Y, line->Y2), 230 + 4 * 60);
  }
  EXPECT_EQ(lines[0]->X, 230);
  EXPECT_EQ(lines[0]->Y, 230);
  EXPECT_EQ(lines[0]->X2, 1130);
  EXPECT_EQ(lines[1]->Y2, 470);
  EXPECT_EQ(lines[7]->X, 580); // after "Calculation"
  EXPECT_EQ(lines[8]->X, 780); // after "Result"
}

TEST_F(PrintProblemTest, EmptyProblemPrintsOnlyThePageHeader) {
  Rows();
  TRecordingSurface surface = StandardSurface();
  const TPrintLayout layout = PrintProblem(surface, Rows(), kCaption);
  EXPECT_EQ(layout.Pages, 1);
  std::vector<TPrintCall::TKind> kinds;
  // (fonts are set for measuring too)
  for (const TPrintCall& c : surface.Calls)
    if (c.Kind != TPrintCall::pcFont) kinds.push_back(c.Kind);
  EXPECT_EQ(kinds, (std::vector<TPrintCall::TKind>{TPrintCall::pcBeginJob, TPrintCall::pcFillWhite,
                                                   TPrintCall::pcText, TPrintCall::pcEndJob}));
  EXPECT_EQ(Texts(surface, "Torvan 10.4 Page 1").size(), 1u);
}

// A block holds the title and 108 rows, four blocks stand side by side,
// so a page holds 432 rows.
TEST_F(PrintProblemTest, BlocksFillAcrossThenStartNewPages) {
  struct Case {
    int32_t Rows;
    int32_t Blocks;
    int32_t Pages;
  };
  const Case cases[] = {{1, 1, 1},   {108, 1, 1}, {109, 2, 1}, {216, 2, 1},
                        {217, 3, 1}, {432, 4, 1}, {433, 5, 2}, {865, 9, 3}};
  for (const Case& c : cases) {
    AddRows(c.Rows);
    TRecordingSurface surface = StandardSurface();
    const TPrintLayout layout = PrintProblem(surface, Rows(), kCaption);
    SCOPED_TRACE(c.Rows);
    EXPECT_EQ(layout.Pages, c.Pages);
    EXPECT_EQ(static_cast<int32_t>(Of(surface, TPrintCall::pcNewPage).size()), c.Pages - 1);

    // Each block starts with its title row at the block's x: 230, then
    // 930 further right for each block beside it, back at 230 on a new
    // page, whose header counts the pages.
    const auto titles = Texts(surface, "Calculation");
    ASSERT_EQ(static_cast<int32_t>(titles.size()), c.Blocks);
    for (int32_t b = 0; b < c.Blocks; ++b)
      EXPECT_EQ(titles[b]->X, 235 + (b % 4) * 930) << "block " << b;
    const auto headers = Of(surface, TPrintCall::pcText);
    ASSERT_EQ(static_cast<int32_t>(headers.size()), c.Pages);
    EXPECT_EQ(headers.back()->Text, "Torvan 10.4 Page " + std::to_string(c.Pages));

    // Every row is printed once, in order.
    int32_t next = 1;
    for (const TPrintCall& call : surface.Calls)
      if (call.Kind == TPrintCall::pcClippedText && call.Text == "r" + std::to_string(next)) ++next;
    EXPECT_EQ(next, c.Rows + 1);
  }
}

// Whatever the row count, every call stays inside the printable area
// (0, 0) to the printable size: the rows per block and the blocks across
// are counted from it, and the header keeps above the tables.
TEST_F(PrintProblemTest, NothingFallsOffThePrintableArea) {
  struct Page {
    TPrintSize Paper;
    TPrintPoint Offset;
    TPrintSize Printable;
    int32_t CharWidth, TextHeight;
  };
  const Page pages[] = {
      {{4960, 7016}, {100, 100}, {4760, 6816}, 30, 50},
      {{2480, 3508}, {60, 40}, {2360, 3428}, 17, 26},
      // A sheet without margins at a high resolution: one row is taller
      // than the margin above the tables.
      {{9921, 14031}, {0, 0}, {9921, 14031}, 100, 200},
  };
  for (int32_t count : {0, 1, 2, 50, 107, 108, 109, 110, 300, 433, 1000, 2500}) {
    AddRows(count);
    for (const Page& p : pages) {
      TRecordingSurface surface(p.Paper, p.Offset, p.Printable, p.CharWidth, p.TextHeight);
      PrintProblem(surface, Rows(), kCaption);
      const int32_t w = p.Printable.Width, h = p.Printable.Height;
      auto inside = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        return left >= 0 && top >= 0 && right <= w && bottom <= h;
      };
      for (const TPrintCall& c : surface.Calls) {
        SCOPED_TRACE(std::to_string(count) + " rows, printable " + std::to_string(w));
        switch (c.Kind) {
        case TPrintCall::pcText:
          EXPECT_TRUE(inside(c.X, c.Y, c.X + p.CharWidth * static_cast<int32_t>(c.Text.size()),
                             c.Y + p.TextHeight))
              << c.Text << " at " << c.X << "," << c.Y;
          break;
        case TPrintCall::pcClippedText:
        case TPrintCall::pcFillWhite:
          EXPECT_TRUE(inside(c.Rect.Left, c.Rect.Top, c.Rect.Right(), c.Rect.Bottom()))
              << c.Text << " in " << c.Rect.Left << "," << c.Rect.Top << " to " << c.Rect.Right()
              << "," << c.Rect.Bottom();
          break;
        case TPrintCall::pcLine:
          EXPECT_TRUE(inside(std::min(c.X, c.X2), std::min(c.Y, c.Y2), std::max(c.X, c.X2),
                             std::max(c.Y, c.Y2)))
              << "line " << c.X << "," << c.Y << " to " << c.X2 << "," << c.Y2;
          break;
        default: break;
        }
      }
    }
  }
}

// A row taller than the page still leaves each block the title and one
// row, so the job ends with every row printed.
TEST_F(PrintProblemTest, RowTallerThanThePageStillPrintsOneRowPerBlock) {
  AddRows(6);
  TRecordingSurface surface = StandardSurface(7000);
  const TPrintLayout layout = PrintProblem(surface, Rows(), kCaption);
  EXPECT_EQ(layout.RowHeight, 7000 + 2 * 700); // the text and its padding above and below
  EXPECT_EQ(layout.RowsPerBlock, 2);
  EXPECT_EQ(Texts(surface, "Calculation").size(), 6u);
  EXPECT_EQ(layout.BlocksAcross, 1) << "a table wider than the page";
  EXPECT_EQ(layout.Pages, 6);
  EXPECT_EQ(Texts(surface, "r6").size(), 1u);
  EXPECT_EQ(surface.Calls.back().Kind, TPrintCall::pcEndJob);
}

// At a printer's resolution (12 points are about 230 units high at 1200
// dots an inch) each cell keeps a margin that grows with the font: the
// right-aligned result and the description beside it stay apart, and no
// text touches a grid line.
TEST_F(PrintProblemTest, CellsKeepAnInnerMarginThatGrowsWithTheFont) {
  AddRows(2);
  Rows().Items(1)->Description = "Description of r1";
  const int32_t height = 230, descent = height / 5, padding = height / 10;
  TRecordingSurface surface({9921, 14031}, {100, 100}, {9721, 13831}, 100, height);
  const TPrintLayout layout = PrintProblem(surface, Rows(), kCaption);
  EXPECT_EQ(layout.Padding, padding);
  EXPECT_EQ(layout.RowHeight, height + 2 * padding);

  const auto result = Texts(surface, "Result");
  const auto description = Texts(surface, "Description");
  ASSERT_EQ(result.size(), 1u);
  ASSERT_EQ(description.size(), 1u);
  const int32_t resultEnd = result[0]->X + 6 * 100;
  EXPECT_EQ(resultEnd, result[0]->Rect.Right() - padding);
  EXPECT_EQ(description[0]->X, description[0]->Rect.Left + padding);
  EXPECT_GE(description[0]->X - resultEnd, 2 * padding);

  for (const TPrintCall& c : surface.Calls) {
    if (c.Kind != TPrintCall::pcClippedText) continue;
    const int32_t textWidth = 100 * static_cast<int32_t>(c.Text.size());
    EXPECT_GE(c.X - c.Rect.Left, padding) << c.Text;
    EXPECT_GE(c.Rect.Right() - (c.X + textWidth), padding) << c.Text;
    EXPECT_GE(c.Y - (height - descent) - c.Rect.Top, padding) << c.Text << ": the text's top";
    EXPECT_GE(c.Rect.Bottom() - (c.Y + descent), padding) << c.Text << ": its descent";
  }
}

int busyDepth = 0;

class BusyHooks {
 public:
  BusyHooks() : saved_(HostHooks().EntryPoints) {
    busyDepth = 0;
    HostHooks().EntryPoints.BeginBusy = [] { ++busyDepth; };
    HostHooks().EntryPoints.EndBusy = [] { --busyDepth; };
  }
  ~BusyHooks() { HostHooks().EntryPoints = saved_; }

 private:
  TEntryPointHooks saved_;
};

TEST_F(PrintProblemTest, FailureOfTheSurfaceStillEndsTheJobAndTheBusyCursor) {
  AddRows(1000); // three pages
  BusyHooks hooks;
  struct Case {
    TPrintCall::TKind FailingCall;
    bool Started; // the job had begun when the call failed
  };
  for (const Case& c : {Case{TPrintCall::pcBeginJob, false}, Case{TPrintCall::pcNewPage, true},
                        Case{TPrintCall::pcLine, true}, Case{TPrintCall::pcEndJob, true}}) {
    SCOPED_TRACE(static_cast<int>(c.FailingCall));
    TRecordingSurface surface = StandardSurface();
    int busyDuringJob = 0;
    surface.OnCall = [&](const TPrintCall& call) {
      busyDuringJob = std::max(busyDuringJob, busyDepth);
      if (call.Kind == c.FailingCall) throw std::runtime_error("printer jammed");
    };
    EXPECT_THROW(PrintProblem(surface, Rows(), kCaption), std::runtime_error);
    EXPECT_EQ(busyDepth, 0);
    EXPECT_EQ(busyDuringJob, 1);
    const auto ends = Of(surface, TPrintCall::pcEndJob);
    EXPECT_EQ(ends.size(), c.Started ? 1u : 0u);
    if (c.Started) {
      EXPECT_EQ(surface.Calls.back().Kind, TPrintCall::pcEndJob);
    }
  }
}

// ---- through QPrinter ------------------------------------------------------------

// The pages of a PDF file (its page objects), or -1 when it is no PDF.
int32_t PdfPages(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray data = f.readAll();
  if (!data.startsWith("%PDF-")) return -1;
  int32_t pages = 0;
  for (qsizetype at = data.indexOf("/Type /Page"); at >= 0;
       at = data.indexOf("/Type /Page", at + 1))
    if (at + 11 >= data.size() || data[at + 11] != 's') ++pages;
  return pages;
}

TEST_F(PrintProblemTest, PrintsIntoAPdfThroughQPrinter) {
  AddRows(1200);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath("problem.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  TQPrinterSurface surface(printer);

  const TPrintSize paper = surface.PhysicalSize();
  const TPrintPoint offset = surface.PhysicalOffset();
  const TPrintSize printable = surface.PrintableSize();
  EXPECT_GT(printable.Width, 1000);
  EXPECT_GE(offset.X, 0);
  EXPECT_GE(offset.Y, 0);
  EXPECT_LE(offset.X + printable.Width, paper.Width);
  EXPECT_LE(offset.Y + printable.Height, paper.Height);

  const TPrintLayout layout = PrintProblem(surface, Rows(), kCaption);
  EXPECT_GT(layout.RowHeight, 10);
  EXPECT_GE(layout.Top, layout.RowHeight);
  EXPECT_LE(layout.Top + layout.RowsPerBlock * layout.RowHeight, printable.Height);
  EXPECT_GE(layout.Pages, 2);
  EXPECT_EQ(PdfPages(file), layout.Pages);
}

class PrintCommandTest : public PrintProblemTest {
 protected:
  void SetUp() override {
    PrintProblemTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(w.Problems.Add(new TProblem("Beams", "Loads on beams")));
    w.Problems.SetCurrent("Beams");
    destination.HasDefaultPrinter = [] { return false; };
    destination.ChoosePdfFile = [this](QWidget*, const QString& suggested) {
      suggestions.push_back(suggested);
      return answer;
    };
  }

  QTemporaryDir folder;
  TPrintDestination destination;
  std::vector<QString> suggestions;
  QString answer;
};

TEST_F(PrintCommandTest, AsksThenPrintsIntoTheChosenPdfWithoutAPrinter) {
  AddRows(3);
  answer = folder.filePath("Beams.pdf");
  PrintProblemCommand(nullptr, Rows(), kCaption, destination);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"Ok to print?"});
  EXPECT_EQ(suggestions, std::vector<QString>{"Beams.pdf"});
  EXPECT_EQ(PdfPages(answer), 1);
}

TEST_F(PrintCommandTest, NoOrACancelledFileDialogPrintsNothing) {
  AddRows(3);
  answer = folder.filePath("Beams.pdf");
  messages.Answer = false;
  PrintProblemCommand(nullptr, Rows(), kCaption, destination);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"Ok to print?"});
  EXPECT_TRUE(suggestions.empty());

  messages.Answer = true;
  answer.clear();
  PrintProblemCommand(nullptr, Rows(), kCaption, destination);
  EXPECT_EQ(suggestions.size(), 1u);
  EXPECT_EQ(messages.Shown.size(), 2u); // no error after the question
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(PrintCommandTest, AFileThatCannotBeWrittenEndsAsAnErrorMessage) {
  AddRows(3);
  BusyHooks hooks;
  answer = folder.filePath("missing/Beams.pdf");
  PrintProblemCommand(nullptr, Rows(), kCaption, destination);
  ASSERT_EQ(messages.Shown.size(), 2u);
  EXPECT_EQ(messages.Shown[1], "The print job could not be started.");
  EXPECT_EQ(busyDepth, 0);
}

} // namespace
} // namespace torvan::test
