// The form designer's window: tool bars, the control tool bar, the property
// grid, and the pages "Form Design" (the desk holding the design form),
// "View in Text" and "Controls". While the window is active an application
// event filter takes the mouse presses on the design form and its controls,
// so that the controls are placed, selected, dragged and sized instead of
// used. The rules themselves live in designer_core.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/my_form.h"
#include "forms/designer_controls.h"
#include "forms/designer_core.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QScrollArea;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace torvan {

class TCodeEditorWidget;
class TDesignPropertyGrid;
class TGrabHandle;

// The designer state kept between openings and in the data file.
struct TDesignerState {
  AnsiString Text;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

class TFDesign final : public TMyForm {
  Q_OBJECT

 public:
  // `charSet`: the settings record's font character set.
  explicit TFDesign(int32_t charSet);
  ~TFDesign() override;

  // Opens the window as ShowFormDesigner does: the first time from the
  // saved state (no text: a new form; a text that no longer parses: its
  // message, then a new form), later a new form only when there is no
  // saved text.
  void Open(const TDesignerState& saved);
  // The text and bounds to keep (closing, saving the workspace).
  TDesignerState Store();
  // Called with the state whenever the window closes.
  std::function<void(const TDesignerState&)> OnStore;
  // Called when a definition is exported (the settings' usage counter).
  std::function<void()> OnExport;

  // ---- what the tests and the commands reach --------------------------------
  TDesignForm& Form() const { return *form_; }
  TDesignControl* Current() const { return current_; }
  const TDesignSelection& Selection() const { return selection_; }
  QScrollArea* Desk() const { return desk_; }
  QWidget* DeskContent() const { return deskContent_; }
  TDesignPropertyGrid* PropertyGrid() const { return propertyGrid_; }
  QTabWidget* Pages() const { return pages_; }
  TCodeEditorWidget* TextPage() const { return text_; }
  QTreeWidget* Tree() const { return tree_; }
  QLabel* KindCaption() const { return kindCaption_; }
  QActionGroup* KindButtons() const { return kinds_; }
  QAction* KindAction(int32_t kind) const;
  QAction* Action(const char* name) const;
  int32_t SelectedKind() const;
  // The eight handles of the current control and of each group member.
  const std::vector<TGrabHandle*>& CurrentHandles() const { return currentHandles_; }
  std::vector<TGrabHandle*> GroupHandles(int32_t member) const;
  TDesignFontDefaults FontDefaults() const;

  void NewForm();
  // Parses and loads a definition; a parse error passes on, nothing changed.
  void LoadFormDef(std::string_view text);
  AnsiString FormDefinition();
  void SelectControl(bool show, TDesignControl* control);
  void ShowProperties(TDesignControl* control);

  void CopyControls();
  void CutControls();
  void PasteControls();
  void DeleteControls();
  void ImportForm();
  void ExportForm();
  void ClearForm();
  void AlignSelection();
  // Places the handles of the current control and of the group again.
  void RedrawHandles();

  // A handle of the current control was dragged by (dx, dy).
  void SizeCurrent(int32_t position, int32_t dx, int32_t dy);
  void SizingDone();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void BuildWindow();
  void BuildActions();
  void UpdateActions();
  void InstallHook(bool on);
  bool DesignMouse(QWidget* w, QMouseEvent* e);
  void PlaceHandles(std::vector<TGrabHandle*>& handles, TDesignControl* control, bool shown,
                    bool black);
  void ShowSelectionHandles(bool shown);
  void RebuildGroupHandles();
  void ClearSelection();
  bool DeskHasFocus() const;
  void ShowDesignPage();
  void PageChanged(int index);
  void FillTree(const std::vector<TControlTreeItem>& items);
  TDesignControl* MakeFromRecord(const TFormControl& record);
  void ShowError(const std::exception& e);
  std::vector<IDesignNode*> WorkingSet() const;

  int32_t charSet_;
  bool opened_ = false;
  TDesignForm* form_ = nullptr;
  TDesignControl* current_ = nullptr;
  TDesignSelection selection_;
  std::vector<TGrabHandle*> currentHandles_;
  std::vector<std::vector<TGrabHandle*>> groupHandles_;
  QPointer<TDesignControl> dragged_;
  QPoint dragLast_;
  bool hooked_ = false;
  bool groupMode_ = false;
  int deskScrollX_ = 0, deskScrollY_ = 0;
  std::vector<AnsiString> fonts_;

  QToolBar* mainBar_ = nullptr;
  QToolBar* kindBar_ = nullptr;
  QActionGroup* kinds_ = nullptr;
  QLabel* kindCaption_ = nullptr;
  TDesignPropertyGrid* propertyGrid_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QScrollArea* desk_ = nullptr;
  QWidget* deskContent_ = nullptr;
  TCodeEditorWidget* text_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QMenu* popup_ = nullptr;
};

// One sizing handle, 5 by 5 pixels, a child of the desk's content.
class TGrabHandle final : public QWidget {
 public:
  TGrabHandle(TFDesign& designer, QWidget* parent, int32_t position);
  int32_t Position() const { return position_; }
  // Handles of the current control size it; group handles only mark.
  void SetDraggable(bool on);
  QColor Colour() const { return colour_; }
  void SetColour(const QColor& c);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TFDesign& designer_;
  int32_t position_;
  bool draggable_ = false;
  bool dragging_ = false;
  QPoint last_;
  QColor colour_ = Qt::black;
};

} // namespace torvan
