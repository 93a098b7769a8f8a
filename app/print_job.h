// A problem's print job on the real printer: the layout of print_problem.h
// drawn on a QPrinter, and the command of the sheet's pop-up menu that
// asks first and then prints on the default printer, or into a PDF file
// when the system has no printer.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <functional>
#include <string>

#include "app/print_problem.h"

class QPrinter;
class QWidget;

namespace torvan {

class TCalculations;

// Draws on a QPrinter in its device pixels. The painter's origin is the
// printable area's corner (the printer's page rectangle), as on a
// printer's device context; the sizes come from the paper and page
// rectangles.
class TQPrinterSurface final : public IPrintSurface {
 public:
  explicit TQPrinterSurface(QPrinter& printer);
  ~TQPrinterSurface() override;
  TQPrinterSurface(const TQPrinterSurface&) = delete;
  TQPrinterSurface& operator=(const TQPrinterSurface&) = delete;

  TPrintSize PhysicalSize() const override;
  TPrintPoint PhysicalOffset() const override;
  TPrintSize PrintableSize() const override;
  void BeginJob(std::string_view title) override;
  void EndJob() override;
  void NewPage() override;
  void SetFont(const TPrintFont& font) override;
  int32_t TextWidth(std::string_view text) override;
  int32_t TextHeight(std::string_view text) override;
  int32_t TextDescent() override;
  void TextAt(int32_t x, int32_t y, std::string_view text) override;
  void TextClipped(const TPrintRect& clip, int32_t x, int32_t baseline,
                   std::string_view text) override;
  void FillWhite(const TPrintRect& rect) override;
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth) override;

 private:
  void UseTextPen();

  QPrinter& printer_;
  QPainter painter_;
  QFont font_;
  QColor colour_ = Qt::black;
};

// Where the print command sends its job; an empty member takes the
// system's own answer (the default printer; a save dialog).
struct TPrintDestination {
  // Whether there is a default printer to print on.
  std::function<bool()> HasDefaultPrinter;
  // Without one, the PDF file to print into; `suggested` is the problem's
  // name + ".pdf". An empty answer cancels.
  std::function<QString(QWidget* owner, const QString& suggested)> ChoosePdfFile;
};

// "Print Problem": asks "Ok to print?", then prints `rows` headed by
// `caption` (the main window's caption) on the default printer, or, when
// there is none, into the PDF file the user names. Errors end as an error
// box; the job is ended in any case.
void PrintProblemCommand(QWidget* owner, TCalculations& rows, const std::string& caption,
                         const TPrintDestination& destination = {});

} // namespace torvan
