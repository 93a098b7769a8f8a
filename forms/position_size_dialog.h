// "Position & Size": lines up and sizes the designer's working set. Two
// pages of radio groups (horizontal and vertical position, width and
// height) and two size edits that take digits only; OK and Esc tool
// buttons. The arithmetic is the core's AlignRects.
#pragma once

#include "ui/my_form.h"
#include "forms/designer_core.h"

class QButtonGroup;
class QLineEdit;
class QToolButton;

namespace torvan {

class TFAlign final : public TMyForm {
  Q_OBJECT

 public:
  // Placed at x, y; centred on the screen when either is negative. The
  // edits start with `width` and `height`.
  TFAlign(int x, int y, int32_t width, int32_t height, QWidget* parent);

  QButtonGroup* Horizontal() const { return groups_[0]; }
  QButtonGroup* Vertical() const { return groups_[1]; }
  QButtonGroup* WidthMode() const { return groups_[2]; }
  QButtonGroup* HeightMode() const { return groups_[3]; }
  QLineEdit* WidthEdit() const { return widthEdit_; }
  QLineEdit* HeightEdit() const { return heightEdit_; }
  QToolButton* OkButton() const { return ok_; }

  // The request the dialog holds; an empty or unreadable size edit raises
  // the integer conversion's error.
  TAlignRequest Request() const;

 private:
  QButtonGroup* groups_[4] = {};
  QLineEdit* widthEdit_ = nullptr;
  QLineEdit* heightEdit_ = nullptr;
  QToolButton* ok_ = nullptr;
  QToolButton* esc_ = nullptr;
};

// Runs the dialog; true and the request when the user confirmed with
// edits that read. A failed conversion shows its message and answers false.
bool ShowPositionSizeDialog(int x, int y, int32_t width, int32_t height, QWidget* parent,
                            TAlignRequest& request);

} // namespace torvan
