/*
 * A two-column table shows property names and values and passes edits on through callbacks. The
 * key cell of a row carries the property code in its user role, and lookups by row and by code
 * both go through it. The delegate builds the cell editors and sends their text to ApplyNow during
 * typing, for codes that apply at once, and to ApplyLeave when the editor commits. ApplyLeave puts
 * the text that OnApply answers into the cell, while ApplyNow leaves the cell alone. ShowRows
 * commits an open editor before replacing the rows, since that edit still belongs to the old
 * codes.
 */
#include "forms/designer_property_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include "ui/guarded.h"
#include "ui/qt_text.h"

namespace torvan {

namespace {

class TPropertyGridDelegate final : public QStyledItemDelegate {
 public:
  explicit TPropertyGridDelegate(TDesignPropertyGrid& grid)
      : QStyledItemDelegate(&grid), propertyGrid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    if (index.column() != 1) return nullptr;
    const int row = index.row();
    const int32_t code = propertyGrid_.CodeOf(row);
    const bool atOnce = AppliesAtOnce(code);
    std::vector<AnsiString> list;
    if (propertyGrid_.OnPickList) list = propertyGrid_.OnPickList(code);
    TDesignPropertyGrid* grid = &propertyGrid_;
    // An empty list, or no OnPickList callback, ends in a plain line edit. The combo stays
    // editable, so a value outside the list can be typed, and NoInsert keeps such a value from
    // joining the list.
    if (!list.empty()) {
      auto* combo = new QComboBox(parent);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      for (const AnsiString& item : list)
        combo->addItem(ToQString(item.view()));
      combo->setFrame(false);
      if (atOnce)
        QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                         [grid, row, combo](const QString& t) {
                           // Filling the editor is no edit.
                           if (combo->property("torvanFilled").toBool())
                             grid->ApplyNow(row, AnsiString(FromQString(t)));
                         });
      return combo;
    }
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    // textEdited fires for the user's typing but not for setText, so no fill flag is needed here.
    if (atOnce)
      QObject::connect(edit, &QLineEdit::textEdited, edit, [grid, row](const QString& t) {
        grid->ApplyNow(row, AnsiString(FromQString(t)));
      });
    return edit;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // setEditText emits currentTextChanged, so the flag is down while the text goes in. An unset
      // property also reads as false, which keeps the handler quiet before the first fill.
      combo->setProperty("torvanFilled", false);
      combo->setEditText(text);
      combo->setProperty("torvanFilled", true);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      edit->setText(text);
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      text = combo->currentText();
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
      text = edit->text();
    // The model is not written here: ApplyLeave sets the cell itself, and only after OnApply has
    // succeeded, so a failed edit leaves the old text.
    propertyGrid_.ApplyLeave(index.row(), AnsiString(FromQString(text)));
  }

 private:
  TDesignPropertyGrid& propertyGrid_;
};

} // namespace

TDesignPropertyGrid::TDesignPropertyGrid(QWidget* parent) : QTableWidget(0, 2, parent) {
  setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setStretchLastSection(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::AllEditTriggers);
  // The grid owns the delegate as its parent; setItemDelegate takes no ownership.
  setItemDelegate(new TPropertyGridDelegate(*this));
}

void TDesignPropertyGrid::ShowRows(const std::vector<TPropertyGridRow>& rows) {
  CommitPending();
  // Going through zero rows deletes the old items, so no cell or code of the previous rows
  // remains.
  setRowCount(0);
  setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* key = new QTableWidgetItem(ToQString(rows[i].Name.view()));
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    key->setData(Qt::UserRole, rows[i].Code);
    setItem(static_cast<int>(i), 0, key);
    auto* value = new QTableWidgetItem(ToQString(rows[i].Value.view()));
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    setItem(static_cast<int>(i), 1, value);
  }
}

void TDesignPropertyGrid::UpdateValues(const std::vector<TPropertyGridRow>& rows) {
  const QModelIndex editing = currentIndex();
  // For a cell in edit, indexWidget answers its editor. Setting that cell's text would make the
  // view refill the editor over what is being typed, so its row is left out.
  const bool open = editing.isValid() && indexWidget(editing);
  for (const TPropertyGridRow& r : rows) {
    const int row = RowOf(r.Code);
    if (row < 0 || (open && row == editing.row())) continue;
    if (QTableWidgetItem* value = item(row, 1)) value->setText(ToQString(r.Value.view()));
  }
}

int32_t TDesignPropertyGrid::CodeOf(int row) const {
  const QTableWidgetItem* key = item(row, 0);
  return key ? key->data(Qt::UserRole).toInt() : -1;
}

int TDesignPropertyGrid::RowOf(int32_t code) const {
  for (int r = 0; r < rowCount(); ++r)
    if (CodeOf(r) == code) return r;
  return -1;
}

AnsiString TDesignPropertyGrid::ValueText(int row) const {
  const QTableWidgetItem* value = item(row, 1);
  return value ? AnsiString(FromQString(value->text())) : AnsiString();
}

void TDesignPropertyGrid::CommitPending() {
  const QModelIndex index = currentIndex();
  if (!index.isValid()) return;
  if (QWidget* editor = indexWidget(index)) {
    // commitData runs the delegate's setModelData, and so ApplyLeave, while the editor still
    // exists; closing first would lose the text.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void TDesignPropertyGrid::ApplyNow(int row, const AnsiString& text) {
  if (!OnApply) return;
  // A text typed half-way may not evaluate yet: the cell's close reports it.
  try {
    OnApply(CodeOf(row), text);
  } catch (const std::exception&) {
    return;
  }
  if (OnApplied) OnApplied();
}

void TDesignPropertyGrid::ApplyLeave(int row, const AnsiString& text) {
  if (!OnApply) return;
  AnsiString back;
  try {
    back = OnApply(CodeOf(row), text);
  } catch (const std::exception& e) {
    if (OnError) OnError(e);
    return;
  }
  if (QTableWidgetItem* value = item(row, 1)) value->setText(ToQString(back.view()));
  if (OnApplied) OnApplied();
}

} // namespace torvan
