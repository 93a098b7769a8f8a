// The build dialog "Create Standalone Application": the executable's
// file name, title, position and size, flags, icon and charset, and the
// build. Closing it (Escape too) stores the fields.
#pragma once

#include <QValidator>
#include <memory>
#include <string>

#include "app/exe_config_model.h"
#include "ui/my_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace torvan {

// Messages as Qt message boxes over the dialog.
class TQtExeConfPrompts final : public IExeConfPrompts {
 public:
  explicit TQtExeConfPrompts(QWidget* parent) : parent_(parent) {}
  void ShowMessage(std::string_view text, std::string_view caption) override;

 private:
  QWidget* parent_;
};

// A position or size field's text: digits only, typed or pasted, up to
// 2147483647.
class TNumberValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

class TFExeConf final : public TMyForm {
  Q_OBJECT

 public:
  // `prompts`: null for message boxes over the dialog.
  TFExeConf(TWorkspace& workspace, std::string source, TCXFInfo& exe, std::string folder,
            IExeConfPrompts* prompts = nullptr, QWidget* parent = nullptr);
  ~TFExeConf() override;

  TExeConfModel& Model() { return model_; }
  // The icon button: an open-file dialog for "*.ico" files.
  void Button1Click();
  // The build button.
  void SpeedButton1Click();
  void ValExitClick();
  void StoreSettings();

  QLineEdit* FileName;
  QLineEdit* AppTitle;
  QLineEdit* T;
  QLineEdit* L;
  QLineEdit* W;
  QLineEdit* H;
  QCheckBox* DefVisible;
  QCheckBox* Trm;
  QCheckBox* AllFunc;
  QCheckBox* AllConst;
  QCheckBox* Console;
  QLineEdit* Icon;
  QPushButton* Button1;
  QComboBox* ExeCharSet;
  QPushButton* SpeedButton1;
  QPushButton* ValExit;

  void done(int result) override;

 private:
  void LoadFields();
  void FieldsToModel();

  TExeConfModel model_;
  std::unique_ptr<TQtExeConfPrompts> ownPrompts_;
  IExeConfPrompts* prompts_;
};

// Opens the dialog modally over the settings `exe` of the application or
// scratch page whose source is `source`.
void ShowExeConfig(TWorkspace& workspace, const std::string& source, TCXFInfo& exe,
                   const std::string& folder, QWidget* parent = nullptr);

} // namespace torvan
