/*
 * Prints a problem through Qt, on the default printer or into a PDF file. PrintProblemCommand asks
 * for confirmation, sets up the QPrinter and hands PrintProblem a TQPrinterSurface, which answers
 * questions of size and draws, all in the printer's device pixels. SetFont just records font and
 * colour: measuring uses the font directly, and each text call sets both on the painter. Measuring
 * works before BeginJob, drawing does not.
 */
#include "app/print_job.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <stdexcept>

#include "ui/colors.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "workspace/calculations.h"
#include "workspace/user_messages.h"

namespace torvan {

namespace {

int32_t Rounded(qreal value) {
  return static_cast<int32_t>(std::lround(value));
}

// The system colours of the screen may be light on dark; paper is white,
// so they are taken from a palette of black text on white.
QColor PrintColour(int32_t colour) {
  static const QPalette paper(Qt::black, Qt::white);
  return TColorToQColor(colour, paper);
}

} // namespace

TQPrinterSurface::TQPrinterSurface(QPrinter& printer) : printer_(printer) {}

TQPrinterSurface::~TQPrinterSurface() {
  // Ends the job when an exception has kept EndJob from running. The result is not looked at,
  // because a destructor must not throw.
  if (painter_.isActive()) painter_.end();
}

TPrintSize TQPrinterSurface::PhysicalSize() const {
  const QRectF paper = printer_.paperRect(QPrinter::DevicePixel);
  return {Rounded(paper.width()), Rounded(paper.height())};
}

TPrintPoint TQPrinterSurface::PhysicalOffset() const {
  // The offset is the margin the printer cannot reach: paper at (0, 0) and a printable area at
  // (100, 80) give 100 and 80.
  const QPointF offset = printer_.pageRect(QPrinter::DevicePixel).topLeft() -
                         printer_.paperRect(QPrinter::DevicePixel).topLeft();
  return {Rounded(offset.x()), Rounded(offset.y())};
}

TPrintSize TQPrinterSurface::PrintableSize() const {
  const QRectF page = printer_.pageRect(QPrinter::DevicePixel);
  return {Rounded(page.width()), Rounded(page.height())};
}

void TQPrinterSurface::BeginJob(std::string_view title) {
  // Set before the painter begins, since the job takes its name when it starts.
  printer_.setDocName(ToQString(title));
  if (!painter_.begin(&printer_)) throw std::runtime_error("The print job could not be started.");
}

void TQPrinterSurface::EndJob() {
  // Without an active painter there is no job to end, and the call does nothing.
  if (painter_.isActive() && !painter_.end())
    throw std::runtime_error("The print job could not be finished.");
}

void TQPrinterSurface::NewPage() {
  if (!printer_.newPage()) throw std::runtime_error("The printer refused a new page.");
}

void TQPrinterSurface::SetFont(const TPrintFont& font) {
  font_ = QFont(ToQString(font.Name));
  font_.setPointSize(font.Size);
  font_.setBold(font.Style & fsBold);
  font_.setItalic(font.Style & fsItalic);
  font_.setUnderline(font.Style & fsUnderline);
  font_.setStrikeOut(font.Style & fsStrikeOut);
  colour_ = PrintColour(font.Colour);
}

// Measured against the printer even before the job starts, so that the
// layout is counted in the units it is drawn in.
int32_t TQPrinterSurface::TextWidth(std::string_view text) {
  return QFontMetrics(font_, &printer_).horizontalAdvance(ToQString(text));
}

int32_t TQPrinterSurface::TextHeight(std::string_view) {
  return QFontMetrics(font_, &printer_).height();
}

int32_t TQPrinterSurface::TextDescent() {
  return QFontMetrics(font_, &printer_).descent();
}

// Line leaves its own black pen on the painter, so font and pen are set again for each text.
void TQPrinterSurface::UseTextPen() {
  painter_.setFont(font_);
  painter_.setPen(colour_);
}

void TQPrinterSurface::TextAt(int32_t x, int32_t y, std::string_view text) {
  UseTextPen();
  // y is the top of the text, but drawText expects the baseline: with an ascent of 80, y = 100
  // draws at 180. TextClipped is given the baseline itself.
  painter_.drawText(x, y + QFontMetrics(font_, &printer_).ascent(), ToQString(text));
}

void TQPrinterSurface::TextClipped(const TPrintRect& clip, int32_t x, int32_t baseline,
                                   std::string_view text) {
  // Without the save and restore, the clip would also cut off whatever is drawn afterwards.
  painter_.save();
  painter_.setClipRect(QRect(clip.Left, clip.Top, clip.Width, clip.Height));
  UseTextPen();
  painter_.drawText(x, baseline, ToQString(text));
  painter_.restore();
}

void TQPrinterSurface::FillWhite(const TPrintRect& rect) {
  painter_.fillRect(QRect(rect.Left, rect.Top, rect.Width, rect.Height), Qt::white);
}

void TQPrinterSurface::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth) {
  painter_.setPen(QPen(Qt::black, penWidth));
  painter_.drawLine(x1, y1, x2, y2);
}

void PrintProblemCommand(QWidget* owner, TCalculations& rows, const std::string& caption,
                         const TPrintDestination& destination) {
  Guarded([&] {
    if (!ConfirmYesNo("Ok to print?")) return;
    // The functions in destination, where they are set, take the place of the system's printer
    // query and the file dialog.
    const bool hasPrinter = destination.HasDefaultPrinter
                                ? destination.HasDefaultPrinter()
                                : !QPrinterInfo::defaultPrinter().isNull();
    QPrinter printer(QPrinter::HighResolution);
    if (!hasPrinter) {
      const QString suggested =
          ToQString(rows.Problem ? rows.Problem->Name.view() : std::string_view()) + ".pdf";
      const QString file =
          destination.ChoosePdfFile
              ? destination.ChoosePdfFile(owner, suggested)
              : QFileDialog::getSaveFileName(owner, QStringLiteral("Print Problem"), suggested,
                                             QStringLiteral("PDF files (*.pdf)"));
      // An empty name means the choice was cancelled, so nothing is printed.
      if (file.isEmpty()) return;
      // Set explicitly, so that a file name without the .pdf ending still gets a PDF.
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(file);
    }
    // Declared after the printer and so destroyed before it: the painter must end while the
    // printer still exists.
    TQPrinterSurface surface(printer);
    PrintProblem(surface, rows, caption);
  });
}

} // namespace torvan
