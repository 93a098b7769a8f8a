// The two options dialogs: the calculation options (one row's name,
// comment, output choice, column styles and number display) and the
// general options (the defaults of new rows, naming, the code editors'
// font and the date format). Both check every field before they store
// anything.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/dialog_models.h"
#include "ui/my_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace torvan {

// The sixteen palette colours as a 4 x 4 grid; one is selected or none.
class TColourGrid final : public QWidget {
  Q_OBJECT

 public:
  explicit TColourGrid(QWidget* parent = nullptr);
  // 1..16; 0: none selected.
  int32_t Selected() const { return selected_; }
  void SetSelected(int32_t entry);
  // The cell of an entry, for the mouse.
  QRect CellRect(int32_t entry) const;
  QSize sizeHint() const override { return {132, 100}; }

 signals:
  void Picked(int entry);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  int32_t selected_ = 0;
};

// The column styles page shared by both dialogs.
class TColumnStylesPage final : public QWidget {
  Q_OBJECT

 public:
  TColumnStylesPage(TColumnStylesEditor& editor, QWidget* parent = nullptr);
  // Shows the editor's shown column.
  void ShowColumn();
  // The shown fields go into the editor.
  void StoreFields();

  QListWidget* SelCol;
  TColourGrid* GColor;
  QRadioButton* S1;
  QRadioButton* S2;
  QCheckBox* S3;

 private:
  TColumnStylesEditor& editor_;
  bool filling_ = false;
};

class TCOptions final : public TMyForm {
  Q_OBJECT

 public:
  TCOptions(TWorkspace& workspace, TCalculations& list, TCalculation& calculation,
            QWidget* parent = nullptr);
  // The row that stands in the list now: the same, or its replacement.
  TCalculation* Calculation() const { return model_.Calculation(); }
  TCalcOptionsModel& Model() { return model_; }
  void Accept();

  QTabWidget* Tabs;
  QLineEdit* OName;
  QLineEdit* ODescr;
  QCheckBox* ShowOutput;
  TColumnStylesPage* Display;
  QLineEdit* Dgts;
  QCheckBox* EngStyle;
  QCheckBox* PreserveYes;
  QPushButton* SpeedButton1;
  QPushButton* ValExit;

 private:
  TWorkspace& w_;
  TCalculations& list_;
  TCalcOptionsModel model_;
};

// The fixed-pitch font families of the system in each of their writing
// systems that has a charset number, sorted by name: those Qt marks fixed
// pitch and those fontconfig calls monospaced.
std::vector<TFontEntry> FixedPitchFonts();
// The families fontconfig calls monospaced (fc-list), with the family of
// the system's fixed font.
QStringList MonospaceFamilies();
// The charset number of a writing system (QFontDatabase::WritingSystem);
// -1 when it has none.
int32_t CharsetOfWritingSystem(int writingSystem);

class TGOptions final : public TMyForm {
  Q_OBJECT

 public:
  TGOptions(TWorkspace& workspace, std::vector<TFontEntry> fonts, QWidget* parent = nullptr);
  // Every field from the settings, then the modal loop.
  int Execute();
  // Takes the settings into the fields.
  void LoadFields();
  void Accept();
  TGeneralOptionsModel& Model() { return model_; }

  QTabWidget* Tabs;
  QLineEdit* GDigits;
  QCheckBox* GEngYes;
  QCheckBox* PreserveYes;
  TColumnStylesPage* Display;
  QLineEdit* EPrefix;
  QLineEdit* EName;
  QCheckBox* EUsePrefix;
  QCheckBox* EUseName;
  QCheckBox* EFastCreate;
  QComboBox* FontName;
  QLineEdit* FontSz;
  QComboBox* DatesFormat;
  QPushButton* SaveGOptions;
  QPushButton* ExitGOptions;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TWorkspace& w_;
  std::vector<TFontEntry> fonts_;
  TGeneralOptionsModel model_;
};

} // namespace torvan
