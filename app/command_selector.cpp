/*
 * Lets the user pick a completion entry or an operator and writes it into the code editor that
 * last had the focus. Typing in the filter leads to Refill, which rebuilds the list from the model
 * so that a list row and a model index are the same number; InsertEntry relies on that. Both
 * insert methods end in Insert, which closes the dialog once the text is written. The event filter
 * adds the keyboard's way through the filter and the list.
 */
#include "app/command_selector.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "editor/code_edit.h"
#include "ui/colors.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "platform/help.h"
#include "workspace/user_messages.h"
#include "ui/help_contexts.h"

namespace torvan {

namespace {

// The entries' texts in their kind's colour; a selected entry is white.
class TKindDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The base class fills the option first, so the palette changes made here are not overwritten by
  // it.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant colour = index.data(Qt::ForegroundRole);
    if (colour.isValid()) option->palette.setColor(QPalette::Text, colour.value<QColor>());
    option->palette.setColor(QPalette::HighlightedText, Qt::white);
  }
};

// The name the help's keyword index knows: before the first "(", or
// before the first ";" when there is none.
std::string HelpWord(const std::string& shown) {
  // "Abs(x)" gives "Abs" and "Pi; constant" gives "Pi". With neither character, cut is npos and
  // substr returns the whole text.
  size_t cut = shown.find('(');
  if (cut == std::string::npos) cut = shown.find(';');
  return shown.substr(0, cut);
}

} // namespace

TFCmd::TFCmd(const TWorkspace& workspace) : TMyForm(nullptr), model_(workspace) {
  setWindowTitle(QStringLiteral("Command Selector"));
  HelpContext = kCommandSelectorHelpContext;
  // Beside the main window, with a task-bar entry of its own.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  Cmd = new QLineEdit(this);
  Cmd->setObjectName(QStringLiteral("Cmd"));
  FuncList = new QListWidget(this);
  FuncList->setObjectName(QStringLiteral("FuncList"));
  FuncList->setItemDelegate(new TKindDelegate(FuncList));
  FuncList->setUniformItemSizes(true);
  // F1 on an entry is its keyword's help, not the window's topic.
  FuncList->setProperty(kOwnHelpProperty, true);
  OperList = new QListWidget(this);
  OperList->setObjectName(QStringLiteral("OperList"));
  OperList->setMaximumWidth(90);
  // The rows keep the order of Operators(), because InsertOperator uses the row as an index into
  // it.
  for (const std::string& op : TCommandSelectorModel::Operators())
    OperList->addItem(ToQString(op));

  auto* funcs = new QVBoxLayout;
  funcs->addWidget(new QLabel(QStringLiteral("Available functions"), this));
  funcs->addWidget(Cmd);
  funcs->addWidget(FuncList, 1);
  auto* opers = new QVBoxLayout;
  opers->addWidget(new QLabel(QStringLiteral("Operators"), this));
  opers->addWidget(OperList, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(funcs, 1);
  layout->addLayout(opers);
  resize(420, 440);

  connect(Cmd, &QLineEdit::textChanged, this, [this] { Guarded([&] { Refill(); }); });
  connect(FuncList, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { Guarded([&] { InsertEntry(FuncList->row(item)); }); });
  connect(OperList, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { Guarded([&] { InsertOperator(OperList->row(item)); }); });
  FuncList->installEventFilter(this);
  Cmd->installEventFilter(this);
}

// The window is kept between uses, so the filter text of the last time is still there and is
// applied again. The result is Accepted after an insertion and Rejected when the window is closed.
int TFCmd::Execute() {
  Refill();
  Cmd->setFocus();
  return exec();
}

void TFCmd::Refill() {
  model_.SetFilter(FromQString(Cmd->text()));
  // Painting is off while the list is emptied and filled, so that it does not repaint for each
  // added item.
  FuncList->setUpdatesEnabled(false);
  FuncList->clear();
  for (int32_t i = 0; i < model_.Count(); ++i) {
    auto* item = new QListWidgetItem(ToQString(model_.Shown(i)));
    if (const auto colour = model_.Colour(i, false)) item->setForeground(TColorToQColor(*colour));
    FuncList->addItem(item);
  }
  FuncList->setUpdatesEnabled(true);
}

void TFCmd::InsertEntry(int row) {
  // An empty list has the current row -1, so Enter in it ends here.
  if (row < 0 || row >= model_.Count()) return;
  Insert(model_.InsertText(row), 0);
}

void TFCmd::InsertOperator(int row) {
  const auto& ops = TCommandSelectorModel::Operators();
  if (row < 0 || row >= static_cast<int>(ops.size())) return;
  Insert(ops[static_cast<size_t>(row)], TCommandSelectorModel::OperatorCaretBack(row));
}

// The caret ends caretBack characters to the left of where InsertText leaves it. With 1 and a
// 1-based position of 11, the editor is given 11 - 1 - 1 = 9, which is the 1-based position 10.
void TFCmd::Insert(const std::string& text, int32_t caretBack) {
  TCodeEdit* editor = TCodeEdit::LastFocused();
  // Without an editor that can be written to, the dialog stays open.
  if (!editor) return;
  if (editor->ReadOnly()) return;
  editor->InsertText(text);
  // The caret's text position is 1-based; the editor places it 0-based.
  if (caretBack > 0) editor->SetCaretTextPos(editor->GetCaretTextPos() - 1 - caretBack);
  // The modal dialog has to close first: while it is shown, the editor's window takes no input.
  accept();
  editor->activateWindow();
  editor->setFocus();
}

// Returning true consumes the key, so the watched widget does not see it.
bool TFCmd::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return TMyForm::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (watched == FuncList && PlainKey(*key, Qt::Key_F1)) {
    Guarded([&] {
      const int row = FuncList->currentRow();
      // A list can have a current row that is not selected; the window's own topic is shown then.
      if (row < 0 || !FuncList->currentItem()->isSelected()) {
        HelpRequested();
        return;
      }
      if (Help().HtmlHelpKeyword(HelpWord(model_.Shown(row))) == THelpResult::NoHelpInstalled)
        UserMessages().ShowInformation(THelp::kNoHelpMessage);
    });
    return true;
  }
  // Enter in the list writes the entry as a double click does; the arrow
  // keys in the filter walk the list.
  if (watched == FuncList && (PlainKey(*key, Qt::Key_Return) || PlainKey(*key, Qt::Key_Enter))) {
    Guarded([&] { InsertEntry(FuncList->currentRow()); });
    return true;
  }
  if (watched == Cmd && (PlainKey(*key, Qt::Key_Down) || PlainKey(*key, Qt::Key_Up))) {
    if (FuncList->count() > 0) {
      // The key only moves the focus when a row is already current; that row stays, and the next
      // arrow key walks on from it.
      FuncList->setFocus();
      if (FuncList->currentRow() < 0) FuncList->setCurrentRow(0);
    }
    return true;
  }
  return TMyForm::eventFilter(watched, event);
}

} // namespace torvan
