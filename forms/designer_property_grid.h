// The designer's property grid: a two-column table ("Property",
// "Value") whose value cells edit through a combo box with the code's pick
// list, or a line edit. Rows whose codes apply at once (pick lists and
// captions) apply every change as it happens; the others apply when the
// cell editor closes, and then show the value read back.
#pragma once

#include <QTableWidget>
#include <functional>
#include <vector>

#include "forms/designer_core.h"

namespace torvan {

class TDesignPropertyGrid final : public QTableWidget {
  Q_OBJECT

 public:
  explicit TDesignPropertyGrid(QWidget* parent);

  void ShowRows(const std::vector<TPropertyGridRow>& rows);
  // Puts the values of `rows` into the value cells of their codes, but for
  // the cell being edited.
  void UpdateValues(const std::vector<TPropertyGridRow>& rows);
  int32_t CodeOf(int row) const;
  int RowOf(int32_t code) const;
  AnsiString ValueText(int row) const;
  // Applies the open cell editor's text, if any, and closes it.
  void CommitPending();

  // Writes a value and answers the text read back; raises on failure.
  std::function<AnsiString(int32_t code, const AnsiString& text)> OnApply;
  // After every applied edit.
  std::function<void()> OnApplied;
  std::function<void(const std::exception& e)> OnError;
  std::function<std::vector<AnsiString>(int32_t code)> OnPickList;

  // The delegate's side.
  void ApplyNow(int row, const AnsiString& text);
  void ApplyLeave(int row, const AnsiString& text);
};

} // namespace torvan
