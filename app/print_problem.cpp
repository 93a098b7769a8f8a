#include "app/print_problem.h"

#include <algorithm>
#include <string>

#include "compiler/compile.h"
#include "workspace/calculations.h"

namespace torvan {

const char* const kPrintFontName = "Arial";
const char* const kPrintColumnTitles[3] = {"Calculation", "Result", "Description"};

// ---- TRecordingSurface -----------------------------------------------------------

void TRecordingSurface::Record(TPrintCall call) {
  Calls.push_back(std::move(call));
  if (OnCall) OnCall(Calls.back());
}

void TRecordingSurface::BeginJob(std::string_view title) {
  TPrintCall call;
  call.Kind = TPrintCall::pcBeginJob;
  call.Text = title;
  Record(std::move(call));
}

void TRecordingSurface::EndJob() {
  TPrintCall call;
  call.Kind = TPrintCall::pcEndJob;
  Record(std::move(call));
}

void TRecordingSurface::NewPage() {
  TPrintCall call;
  call.Kind = TPrintCall::pcNewPage;
  Record(std::move(call));
}

void TRecordingSurface::SetFont(const TPrintFont& font) {
  font_ = font;
  TPrintCall call;
  call.Kind = TPrintCall::pcFont;
  call.Font = font;
  Record(std::move(call));
}

int32_t TRecordingSurface::TextWidth(std::string_view text) {
  return charWidth_ * static_cast<int32_t>(text.size());
}

void TRecordingSurface::TextAt(int32_t x, int32_t y, std::string_view text) {
  TPrintCall call;
  call.Kind = TPrintCall::pcText;
  call.Font = font_;
  call.Text = text;
  call.X = x;
  call.Y = y;
  Record(std::move(call));
}

void TRecordingSurface::TextClipped(const TPrintRect& clip, int32_t x, int32_t baseline,
                                    std::string_view text) {
  TPrintCall call;
  call.Kind = TPrintCall::pcClippedText;
  call.Font = font_;
  call.Text = text;
  call.X = x;
  call.Y = baseline;
  call.Rect = clip;
  Record(std::move(call));
}

void TRecordingSurface::FillWhite(const TPrintRect& rect) {
  TPrintCall call;
  call.Kind = TPrintCall::pcFillWhite;
  call.Rect = rect;
  Record(std::move(call));
}

void TRecordingSurface::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth) {
  TPrintCall call;
  call.Kind = TPrintCall::pcLine;
  call.X = x1;
  call.Y = y1;
  call.X2 = x2;
  call.Y2 = y2;
  call.PenWidth = penWidth;
  Record(std::move(call));
}

// ---- PrintProblem ----------------------------------------------------------------

namespace {

// The margin, in device units, that the tables keep from the printable
// area's corner beyond the sheet's own physical offset.
constexpr int32_t kMargin = 130;
// Room around a cell's text: the width and the height a cell adds to it,
// at the least.
constexpr int32_t kCellExtraWidth = 20;
constexpr int32_t kCellExtraHeight = 10;
// The gap between two blocks side by side.
constexpr int32_t kBlockGap = 30;
// A cell's text keeps at least this far from the edge it is aligned to,
// and its baseline this far above the cell's bottom.
constexpr int32_t kTextIndent = 5;
constexpr int32_t kBaselineRaise = 15;
// At a printer's resolution those few units are a hair's breadth: the
// texts of neighbouring cells would run together and touch the grid. The
// cell's inner margin grows with the font: a tenth of its height.
constexpr int32_t kPaddingPerHeight = 10;

constexpr int32_t kBlack = 0;
constexpr uint8_t kBold = 1; // of a column style's bits

int32_t MaxOfTwo(int32_t a, int32_t b) {
  return a > b ? a : b;
}

// The title row is row 0; row r > 0 is calculation r.
void SetPrintCellFont(IPrintSurface& surface, const TCalculations& rows, int32_t row,
                      int32_t column) {
  TPrintFont font;
  font.Name = kPrintFontName;
  font.Size = kPrintFontSize;
  if (row == 0) {
    font.Style = kBold;
    font.Colour = kBlack;
  } else {
    const TColumnStyle& style = rows.Items(row)->Format.Columns[column - 1];
    font.Style = style.FontStyle;
    font.Colour = style.Colour;
  }
  surface.SetFont(font);
}

std::string GetPrintCellText(const TCalculations& rows, int32_t row, int32_t column) {
  if (row == 0) return kPrintColumnTitles[column - 1];
  return rows.Items(row)->GetColumnText(column).str();
}

// The text stands `padding` in from the edge it is aligned to and, with
// its descent, `padding` clear of the cell's bottom.
void PrintCellText(IPrintSurface& surface, const TPrintRect& cell, int32_t column,
                   std::string_view text, int32_t padding) {
  const int32_t x =
      column == 2 ? cell.Right() - padding - surface.TextWidth(text) : cell.Left + padding;
  const int32_t raise = MaxOfTwo(kBaselineRaise, padding + surface.TextDescent());
  surface.TextClipped(cell, x, cell.Bottom() - raise, text);
}

void PrintGridLines(IPrintSurface& surface, const TPrintLayout& layout, int32_t x,
                    int32_t rowsInBlock) {
  constexpr int32_t pen = 2;
  const int32_t width = layout.Widths[0] + layout.Widths[1] + layout.Widths[2];
  const int32_t top = layout.Top;
  const int32_t bottom = top + layout.RowHeight * rowsInBlock;
  const int32_t right = x + width;
  surface.Line(x, top, right, top, pen);
  surface.Line(right, top, right, bottom, pen);
  surface.Line(right, bottom, x, bottom, pen);
  surface.Line(x, bottom, x, top, pen);
  for (int32_t i = 1; i < rowsInBlock; ++i) {
    const int32_t y = top + i * layout.RowHeight;
    surface.Line(x, y, right, y, pen);
  }
  const int32_t first = x + layout.Widths[0];
  const int32_t second = first + layout.Widths[1];
  surface.Line(first, top, first, bottom, pen);
  surface.Line(second, top, second, bottom, pen);
}

void PrintPageHeader(IPrintSurface& surface, const TPrintLayout& layout, std::string_view caption,
                     int32_t page) {
  TPrintFont font;
  font.Name = kPrintFontName;
  font.Size = kPrintFontSize;
  font.Style = kBold;
  font.Colour = kBlack;
  surface.SetFont(font);
  const std::string text = std::string(caption) + " Page " + std::to_string(page);
  const TPrintRect back{layout.Left, layout.Top - layout.RowHeight, surface.TextWidth(text),
                        surface.TextHeight(text)};
  surface.FillWhite(back);
  surface.TextAt(back.Left, back.Top, text);
}

TPrintLayout MeasureLayout(IPrintSurface& surface, const TCalculations& rows) {
  TPrintLayout layout;
  int32_t textHeight = 0;
  for (int32_t row = 0; row <= rows.Count(); ++row) {
    for (int32_t column = 1; column <= 3; ++column) {
      SetPrintCellFont(surface, rows, row, column);
      const std::string text = GetPrintCellText(rows, row, column);
      int32_t& width = layout.Widths[column - 1];
      width = MaxOfTwo(width, surface.TextWidth(text));
      textHeight = MaxOfTwo(textHeight, surface.TextHeight("A"));
    }
  }
  layout.Padding = MaxOfTwo(kTextIndent, textHeight / kPaddingPerHeight);
  // A padding on either side of the text, and as much again to spare.
  for (int32_t& width : layout.Widths)
    width += MaxOfTwo(kCellExtraWidth, 4 * layout.Padding);
  layout.RowHeight = textHeight + MaxOfTwo(kCellExtraHeight, 2 * layout.Padding);
  layout.RowHeight = MaxOfTwo(layout.RowHeight, 1);

  // Drawing starts at the printable corner, so the rows and blocks are
  // counted from the printable size, never the paper's: what does not fit
  // there would fall off the sheet. The page header stands one row above
  // the tables, so the tables start low enough for it to fit.
  const TPrintPoint offset = surface.PhysicalOffset();
  const TPrintSize printable = surface.PrintableSize();
  layout.Top = MaxOfTwo(offset.Y + kMargin, layout.RowHeight);
  layout.Left = offset.X + kMargin;
  // Every block holds the title and at least one calculation, so that
  // printing goes on even when a single row is taller than the page.
  layout.RowsPerBlock = MaxOfTwo((printable.Height - layout.Top) / layout.RowHeight, 2);
  const int32_t tableWidth = layout.Widths[0] + layout.Widths[1] + layout.Widths[2];
  layout.BlockWidth = tableWidth + kBlockGap;
  const int32_t room = printable.Width - layout.Left - tableWidth;
  layout.BlocksAcross = room > 0 ? 1 + room / layout.BlockWidth : 1;
  return layout;
}

// The busy cursor, while the job lasts.
class TPrintBusy {
 public:
  TPrintBusy() {
    if (HostHooks().EntryPoints.BeginBusy) HostHooks().EntryPoints.BeginBusy();
  }
  ~TPrintBusy() {
    if (HostHooks().EntryPoints.EndBusy) HostHooks().EntryPoints.EndBusy();
  }
  TPrintBusy(const TPrintBusy&) = delete;
  TPrintBusy& operator=(const TPrintBusy&) = delete;
};

} // namespace

TPrintLayout PrintProblem(IPrintSurface& surface, const TCalculations& rows,
                          std::string_view caption) {
  TPrintLayout layout = MeasureLayout(surface, rows);
  const int32_t count = rows.Count();

  TPrintBusy busy;
  surface.BeginJob(caption);
  // Ends the job however printing leaves it; a failure of the ending
  // must not replace the error that is on its way out.
  struct TJobEnd {
    IPrintSurface& Surface;
    bool Done = false;
    ~TJobEnd() {
      if (Done) return;
      try {
        Surface.EndJob();
      } catch (...) {
      }
    }
  } jobEnd{surface};

  layout.Pages = 1;
  PrintPageHeader(surface, layout, caption, layout.Pages);
  int32_t x = layout.Left;
  int32_t blocksOnPage = 0;
  for (int32_t next = 1; next <= count;) {
    if (blocksOnPage > 0) {
      if (blocksOnPage < layout.BlocksAcross) {
        x += layout.BlockWidth;
      } else {
        x = layout.Left;
        blocksOnPage = 0;
        surface.NewPage();
        ++layout.Pages;
        PrintPageHeader(surface, layout, caption, layout.Pages);
      }
    }
    ++blocksOnPage;
    const int32_t calculations = std::min(layout.RowsPerBlock - 1, count - next + 1);
    for (int32_t i = 0; i <= calculations; ++i) {
      const int32_t row = i == 0 ? 0 : next + i - 1;
      TPrintRect cell{x, layout.Top + i * layout.RowHeight, 0, layout.RowHeight};
      for (int32_t column = 1; column <= 3; ++column) {
        cell.Width = layout.Widths[column - 1];
        surface.FillWhite(cell);
        SetPrintCellFont(surface, rows, row, column);
        PrintCellText(surface, cell, column, GetPrintCellText(rows, row, column), layout.Padding);
        cell.Left += cell.Width;
      }
    }
    PrintGridLines(surface, layout, x, calculations + 1);
    next += calculations;
  }

  // An error of the ending itself goes to the caller like any other.
  jobEnd.Done = true;
  surface.EndJob();
  return layout;
}

} // namespace torvan
