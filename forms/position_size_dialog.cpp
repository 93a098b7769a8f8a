/*
 * Builds the "Position & Size" dialog and turns its choices into a TAlignRequest. The button ids
 * in the four radio groups are the mode numbers of the request, so the order of the captions
 * matters. ShowPositionSizeDialog runs the dialog modally and reads the request after OK, while
 * the dialog object still exists.
 */
#include "forms/position_size_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/qt_text.h"
#include "workspace/user_messages.h"

namespace torvan {

namespace {

QGroupBox* RadioGroup(const QString& title, const QStringList& items, QButtonGroup*& group,
                      QWidget* parent) {
  auto* box = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(box);
  group = new QButtonGroup(box);
  // The list index becomes the button's id: in the horizontal group "No Change" is 0, "Left Sides"
  // 1 and "Center in Window" 5. Inserting a caption shifts the modes after it.
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i], box);
    group->addButton(radio, i);
    layout->addWidget(radio);
  }
  group->button(0)->setChecked(true);
  return box;
}

QLineEdit* SizeEdit(int32_t value, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // Digits only; backspace and the other editing keys stay.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setText(QString::fromLatin1(std::to_string(value).c_str()));
  // Starts disabled because its group starts at "No Change"; the toggle handler in the constructor
  // enables it.
  edit->setEnabled(false);
  return edit;
}

int32_t Mode(const QButtonGroup* group) {
  // checkedId is -1 when no button is checked, which counts as 0, "No Change".
  return std::max(0, group->checkedId());
}

} // namespace

TFAlign::TFAlign(int x, int y, int32_t width, int32_t height, QWidget* parent) : TMyForm(parent) {
  setWindowTitle(QStringLiteral("Position & Size"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  HelpContext = kDesignerHelpContext;
  auto* pages = new QTabWidget(this);

  auto* position = new QWidget(pages);
  auto* positionLayout = new QHBoxLayout(position);
  positionLayout->addWidget(RadioGroup(
      QStringLiteral("Horizontal"),
      {"No Change", "Left Sides", "Centers", "Right Sides", "Space Equally", "Center in Window"},
      groups_[0], position));
  positionLayout->addWidget(
      RadioGroup(QStringLiteral("Vertical"),
                 {"No Change", "Tops", "Centers", "Bottoms", "Space Equally", "Center in Window"},
                 groups_[1], position));
  pages->addTab(position, QStringLiteral("Position"));

  auto* size = new QWidget(pages);
  auto* sizeLayout = new QHBoxLayout(size);
  // Both edits are made before the loop, which puts each one under its radio group and captures it
  // in the toggle handler.
  widthEdit_ = SizeEdit(width, size);
  heightEdit_ = SizeEdit(height, size);
  for (int i = 0; i < 2; ++i) {
    auto* column = new QVBoxLayout;
    column->addWidget(RadioGroup(i == 0 ? QStringLiteral("Width") : QStringLiteral("Height"),
                                 {"No Change", "Equal", i == 0 ? "Width" : "Height"},
                                 groups_[2 + i], size));
    QLineEdit* edit = i == 0 ? widthEdit_ : heightEdit_;
    column->addWidget(edit);
    column->addStretch();
    sizeLayout->addLayout(column);
    // The edit serves only the third choice.
    connect(groups_[2 + i], &QButtonGroup::idToggled, edit,
            [this, i, edit](int, bool) { edit->setEnabled(groups_[2 + i]->checkedId() == 2); });
  }
  pages->addTab(size, QStringLiteral("Size"));

  ok_ = new QToolButton(this);
  ok_->setText(QStringLiteral("OK"));
  esc_ = new QToolButton(this);
  esc_->setText(QStringLiteral("Esc"));
  connect(ok_, &QToolButton::clicked, this, &QDialog::accept);
  connect(esc_, &QToolButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(esc_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addLayout(buttons);
  adjustSize();
  // The dialog has its final size here, after adjustSize, which the centring needs because it
  // subtracts half of that size.
  if (x < 0 || y < 0) {
    if (const QScreen* screen = this->screen())
      move(screen->availableGeometry().center() - rect().center());
  } else {
    move(x, y);
  }
}

TAlignRequest TFAlign::Request() const {
  TAlignRequest r;
  r.Horizontal = Mode(groups_[0]);
  r.Vertical = Mode(groups_[1]);
  r.WidthMode = Mode(groups_[2]);
  r.HeightMode = Mode(groups_[3]);
  // Both edits are read whatever the modes are. The validator lets an empty text through, so the
  // conversion has to deal with it.
  r.Width = ReadSizeEdit(FromQString(widthEdit_->text()));
  r.Height = ReadSizeEdit(FromQString(heightEdit_->text()));
  return r;
}

bool ShowPositionSizeDialog(int x, int y, int32_t width, int32_t height, QWidget* parent,
                            TAlignRequest& request) {
  TFAlign dialog(x, y, width, height, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  try {
    // Request raises before the assignment takes place, so a failed conversion leaves the caller's
    // request as it was.
    request = dialog.Request();
  } catch (const std::exception& e) {
    UserMessages().ShowError(e.what());
    return false;
  }
  return true;
}

} // namespace torvan
