// Printing a problem: its rows as tables of three columns ("Calculation",
// "Result", "Description"), as many blocks side by side as fit across the
// page and as many rows in a block as fit down it, every page headed by the
// program's caption and the page number.
//
// The layout draws on an IPrintSurface, in device units, so that it needs
// no widgets and no printer: the program hands it a QPrinter (print_job.h),
// tests and benchmarks a TRecordingSurface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torvan {

class TCalculations;

struct TPrintSize {
  int32_t Width = 0, Height = 0;
};

struct TPrintPoint {
  int32_t X = 0, Y = 0;
};

struct TPrintRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t Right() const { return Left + Width; }
  int32_t Bottom() const { return Top + Height; }
};

struct TPrintFont {
  std::string Name;
  int32_t Size = 0;   // points
  uint8_t Style = 0;  // a column style's bits: 1 bold, 2 italic, 4 underline, 8 strike-out
  int32_t Colour = 0; // 0x00BBGGRR; negative: a system colour
};

// Where a print job draws. Lengths are device units; drawing coordinates
// start at the printable area's top-left corner, as on a printer's device
// context, while the page sizes describe the whole sheet.
class IPrintSurface {
 public:
  virtual ~IPrintSurface() = default;

  // The whole sheet of paper.
  virtual TPrintSize PhysicalSize() const = 0;
  // Where the printable area starts on the sheet.
  virtual TPrintPoint PhysicalOffset() const = 0;
  // The printable area.
  virtual TPrintSize PrintableSize() const = 0;

  virtual void BeginJob(std::string_view title) = 0;
  // Must be safe to call after any failure of the job.
  virtual void EndJob() = 0;
  virtual void NewPage() = 0;

  // The font of the following measurements and texts.
  virtual void SetFont(const TPrintFont& font) = 0;
  virtual int32_t TextWidth(std::string_view text) = 0;
  virtual int32_t TextHeight(std::string_view text) = 0;
  // How far the font reaches below the baseline.
  virtual int32_t TextDescent() = 0;
  // Text with its top-left corner at (x, y).
  virtual void TextAt(int32_t x, int32_t y, std::string_view text) = 0;
  // Text starting at x on the baseline y, clipped to `clip`.
  virtual void TextClipped(const TPrintRect& clip, int32_t x, int32_t baseline,
                           std::string_view text) = 0;
  virtual void FillWhite(const TPrintRect& rect) = 0;
  // A black line.
  virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth) = 0;
};

// One drawing call on a TRecordingSurface.
struct TPrintCall {
  enum TKind {
    pcBeginJob,
    pcEndJob,
    pcNewPage,
    pcFont,
    pcText,
    pcClippedText,
    pcFillWhite,
    pcLine
  };
  TKind Kind = pcBeginJob;
  TPrintFont Font;        // Font; for texts the font in effect
  std::string Text;       // texts; BeginJob: the job's title
  int32_t X = 0, Y = 0;   // Text: top-left; ClippedText: start on the baseline; Line: from
  int32_t X2 = 0, Y2 = 0; // Line: to
  TPrintRect Rect;        // ClippedText: the clip; FillWhite
  int32_t PenWidth = 0;   // Line
};

// A surface that keeps every call, with fixed metrics: every text is
// `textHeight` high and `charWidth` wide per character, a fifth of its
// height below the baseline.
class TRecordingSurface final : public IPrintSurface {
 public:
  TRecordingSurface(TPrintSize paper, TPrintPoint offset, TPrintSize printable, int32_t charWidth,
                    int32_t textHeight)
      : paper_(paper), offset_(offset), printable_(printable), charWidth_(charWidth),
        textHeight_(textHeight) {}

  std::vector<TPrintCall> Calls;
  // Runs after each call is recorded (a test's way to make one fail).
  std::function<void(const TPrintCall&)> OnCall;

  TPrintSize PhysicalSize() const override { return paper_; }
  TPrintPoint PhysicalOffset() const override { return offset_; }
  TPrintSize PrintableSize() const override { return printable_; }
  void BeginJob(std::string_view title) override;
  void EndJob() override;
  void NewPage() override;
  void SetFont(const TPrintFont& font) override;
  int32_t TextWidth(std::string_view text) override;
  int32_t TextHeight(std::string_view) override { return textHeight_; }
  int32_t TextDescent() override { return textHeight_ / 5; }
  void TextAt(int32_t x, int32_t y, std::string_view text) override;
  void TextClipped(const TPrintRect& clip, int32_t x, int32_t baseline,
                   std::string_view text) override;
  void FillWhite(const TPrintRect& rect) override;
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth) override;

 private:
  void Record(TPrintCall call);

  TPrintSize paper_;
  TPrintPoint offset_;
  TPrintSize printable_;
  int32_t charWidth_, textHeight_;
  TPrintFont font_;
};

// The geometry a print job used.
struct TPrintLayout {
  int32_t Widths[3] = {}; // columns 1 to 3
  int32_t RowHeight = 0;
  int32_t Padding = 0;       // between a cell's text and the cell's edges
  int32_t Top = 0, Left = 0; // the tables' top and the first block's left edge
  int32_t RowsPerBlock = 0;  // the title row included
  int32_t BlockWidth = 0;    // a table and the gap to the next one
  int32_t BlocksAcross = 0;
  int32_t Pages = 0;
};

// The print font: "Arial", 12 points.
extern const char* const kPrintFontName;
constexpr int32_t kPrintFontSize = 12;
// The column titles of every block.
extern const char* const kPrintColumnTitles[3];

// Prints `rows` as one job on `surface`, its pages headed by `caption`.
// The job is ended and the busy cursor restored whatever happens; an error
// of the surface goes on to the caller.
TPrintLayout PrintProblem(IPrintSurface& surface, const TCalculations& rows,
                          std::string_view caption);

} // namespace torvan
