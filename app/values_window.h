// The values window: a small free-standing calculator over one
// calculation row (its values, its result in decimal, hexadecimal or
// binary, Next and Prev), and the registry of every open one that plugs
// them into the main window.
#pragma once

#include <QPointer>
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/seams.h"
#include "app/values_controller.h"
#include "ui/my_form.h"

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace torvan {

class TWorkspace;

// The MIME type of a calculation row dragged from the sheet: its name.
constexpr const char* kCalculationMime = "application/x-torvan-calculation";

// The grid of values: the name column is not selectable, the value column
// fills the rest; a double-click is the form's, not an edit.
class TValuesGrid final : public QTableWidget {
  Q_OBJECT

 public:
  explicit TValuesGrid(QWidget* parent);
  // Ends an open edit, keeping what was typed.
  void CommitEdit();

 signals:
  void Dropped(int row, const QString& name, const QPoint& globalPosition);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class TValForm final : public QWidget, public TMyWindow, private IValuesView {
  Q_OBJECT

 public:
  TValForm(TWorkspace& workspace, TValuesEnvironment& environment);
  ~TValForm() override;

  TValuesController& Controller() { return controller_; }
  TValuesGrid* Grid() const { return grid_; }
  QAction* Action(const char* name) const;
  QToolButton* ModeButton(int mode) const;
  QLabel* ResultPanel() const { return dResult_; }
  QPlainTextEdit* Memo() const { return mem_; }
  QTabWidget* Page() const { return page_; }
  QMenu* OperatorMenu() const { return operMenu_; }
  // The memo takes the code editors' font.
  void ApplyFonts();

  bool WindowKey(const QKeyEvent& key, QWidget* focus, bool act) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // IValuesView
  void ShowRows() override;
  void ShowValue(int32_t row) override;
  void ShowCaption(const std::string& caption, const std::string& result) override;
  void ShowNamePanel(const std::string& text, const std::string& hint) override;
  void ShowNavButtons(bool prev, bool next) override;
  void ShowMode(int16_t mode, bool buttonsVisible) override;
  void ShowOutputPage(bool show) override;
  void EditAt(int32_t row, int32_t position) override;
  void SetMemoText(const std::string& text) override;
  std::string MemoText() const override;
  void MemoAppend(const std::string& text, bool newLine) override;
  void MemoClear() override;
  TValuesGeometry Geometry() const override;
  void ApplyGeometry(const TValuesGeometry& geometry) override;
  void CloseView() override;

  void Build();
  QAction* AddAction(const char* name, const QString& text, const QString& hint);
  // Runs a command on the stored edit; errors end as an error box.
  template <typename Fn> void Command(Fn&& fn);
  void DropName(int row, const QString& name, const QPoint& globalPosition);
  void ModeClicked();

  TValuesEnvironment& env_;
  TValuesController controller_;
  TValuesGrid* grid_ = nullptr;
  QWidget* pagePan_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QTabWidget* page_ = nullptr;
  QWidget* inputTab_ = nullptr;
  QPlainTextEdit* mem_ = nullptr;
  QLabel* exprNm_ = nullptr;
  QLabel* dResult_ = nullptr;
  QButtonGroup* modes_ = nullptr;
  QToolButton* modeButtons_[3] = {};
  QAction* modeActions_[4] = {}; // the three buttons and their separator
  QMenu* operMenu_ = nullptr;
  std::vector<QAction*> actions_;
  bool loading_ = false;
};

// Every open values window, and the seams that open and close them. The
// windows go when the main window goes, while the rows they show live.
class TValuesWindows final : public QObject {
  Q_OBJECT

 public:
  explicit TValuesWindows(TWorkspace& workspace, QObject* parent = nullptr);
  ~TValuesWindows() override;

  void Install(TWindowSeams& seams);
  // The window that hides, shows and ends the program; found among the
  // top-level windows when not set.
  void SetMainWindow(QWidget* main);
  // Opens (or raises) the row's window.
  TValForm* Show(TCalculation* row);
  // Closes the windows of `row`, or of every row of `rows` when null.
  void Close(TCalculations& rows, TCalculation* row);
  // Frees every window without the rules of closing.
  void DeleteAll();
  std::vector<TValForm*> Windows() const;
  TValuesEnvironment& Environment() { return env_; }

 private:
  QWidget* MainWindow();

  TWorkspace& w_;
  TValuesEnvironment env_;
  QPointer<QWidget> main_;
  std::vector<QPointer<TValForm>> windows_;
};

} // namespace torvan
