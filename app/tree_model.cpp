/*
 * Presents one workspace tree to Qt views as a single-column model without copying nodes: a valid
 * index carries a TTreeNode pointer, which NodeOf and IndexOf translate. The tree's top node
 * stands for Qt's invalid root index, so the fixed roots are the outermost rows. Changes arrive as
 * begin and end notices, registered in the constructor and withdrawn in the destructor; inline
 * edits go the other way, from setData to TTreeOps::Rename. TreePicture supplies the icons that
 * data returns.
 */
#include "app/tree_model.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <vector>

#include "ui/guarded.h"
#include "ui/qt_text.h"

namespace torvan {

namespace {

// Index is the slot in TreePicture's table, which has 21 entries, so a new picture above 20 needs
// a larger table there.
struct TPictureDef {
  int32_t Index;
  QColor Colour;
  const char* Mark;
  bool Root; // the roots carry a darker frame
};

// The image list: a coloured tag with a mark per kind of node.
const TPictureDef kPictures[] = {
    {pcExpression, QColor(0x2e, 0x7d, 0x32), "E", false},
    {pcClass, QColor(0x6a, 0x1b, 0x9a), "C", false},
    {pcProblem, QColor(0xef, 0x6c, 0x00), "P", false},
    {pcExpressionsRoot, QColor(0x2e, 0x7d, 0x32), "E", true},
    {pcCurrentProblem, QColor(0xc6, 0x28, 0x28), "P", false},
    {pcFunctionsRoot, QColor(0x15, 0x65, 0xc0), "F", true},
    {pcProblemsRoot, QColor(0xef, 0x6c, 0x00), "P", true},
    {pcConstantsRoot, QColor(0x00, 0x83, 0x8f), "K", true},
    {pcConstant, QColor(0x00, 0x83, 0x8f), "K", false},
    {pcApplicationsRoot, QColor(0x28, 0x35, 0x93), "A", true},
    {pcApplication, QColor(0x28, 0x35, 0x93), "A", false},
    {pcFunction, QColor(0x15, 0x65, 0xc0), "F", false},
    {pcClassesRoot, QColor(0x6a, 0x1b, 0x9a), "C", true},
    {15, QColor(0x6a, 0x1b, 0x9a), "m", false},
    {16, QColor(0x6a, 0x1b, 0x9a), "p", false},
    {pcScratchpad, QColor(0x54, 0x6e, 0x7a), "S", true},
    {18, QColor(0x00, 0x83, 0x8f), "k", false}, // a Class's constant
    {19, QColor(0xc6, 0x28, 0x28), "!", false}, // a library item that does not compile
    {20, QColor(0x6a, 0x1b, 0x9a), "v", false}, // a Class's variable
};

QPixmap PaintPicture(const TPictureDef& def) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(def.Root ? QPen(def.Colour.darker(160), 1.5) : Qt::NoPen);
  p.setBrush(def.Root ? def.Colour.lighter(130) : def.Colour);
  p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
  QFont font = p.font();
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(def.Mark));
  return pixmap;
}

QPixmap PaintFolder() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xb2, 0x8b, 0x00), 1));
  p.setBrush(QColor(0xff, 0xd5, 0x4f));
  QPainterPath path;
  path.moveTo(1.5, 3.5);
  path.lineTo(6, 3.5);
  path.lineTo(7.5, 5);
  path.lineTo(14.5, 5);
  path.lineTo(14.5, 13.5);
  path.lineTo(1.5, 13.5);
  path.closeSubpath();
  p.drawPath(path);
  return pixmap;
}

} // namespace

// Paints the whole set on the first call and shares it afterwards. QPixmap needs a running GUI
// application, so this must not be called during static initialisation.
QIcon TreePicture(int32_t index) {
  static std::vector<QIcon> icons;
  if (icons.empty()) {
    icons.resize(21);
    icons[pcFolder] = QIcon(PaintFolder());
    for (const TPictureDef& def : kPictures)
      icons[static_cast<size_t>(def.Index)] = QIcon(PaintPicture(def));
  }
  return index >= 0 && static_cast<size_t>(index) < icons.size() ? icons[static_cast<size_t>(index)]
                                                                 : QIcon();
}

TTreeModel::TTreeModel(TTreeOps& ops, TTreeId tree, QObject* parent)
    : QAbstractItemModel(parent), ops_(ops), tree_(tree) {
  ops_.SetNotices(tree_, this);
}

TTreeModel::~TTreeModel() {
  ops_.SetNotices(tree_, nullptr);
}

TTreeNode* TTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TTreeModel::IndexOf(const TTreeNode* node) const {
  // The top node has no parent and maps to the invalid index, as Qt expects of a root.
  if (!node || !node->Parent) return {};
  return createIndex(TTreeOps::RowOf(node), 0, const_cast<TTreeNode*>(node));
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const TTreeNode* p = parent.isValid() ? NodeOf(parent) : &Top();
  if (column != 0 || row < 0 || static_cast<size_t>(row) >= p->Children.size()) return {};
  return createIndex(row, 0, p->Children[static_cast<size_t>(row)].get());
}

QModelIndex TTreeModel::parent(const QModelIndex& child) const {
  const TTreeNode* node = NodeOf(child);
  // A fixed root's parent is the top node, which must be reported as invalid; otherwise views
  // would see an extra level.
  if (!node || !node->Parent || node->Parent == &Top()) return {};
  return IndexOf(node->Parent);
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.column() > 0) return 0;
  const TTreeNode* p = parent.isValid() ? NodeOf(parent) : &Top();
  return static_cast<int>(p->Children.size());
}

int TTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
  const TTreeNode* node = NodeOf(index);
  if (!node) return {};
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole: return ToQString(node->DisplayText().view());
  case Qt::DecorationRole: return TreePicture(node->ImageIndex);
  case Qt::FontRole:
    if (node->Data.IsRoot()) {
      QFont font;
      font.setBold(true);
      return font;
    }
    return {};
  default: return {};
  }
}

bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TTreeNode* node = NodeOf(index);
  if (!node || role != Qt::EditRole || locked_) return false;
  Guarded([&] { ops_.Rename(node, FromQString(value.toString())); });
  return true;
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const {
  const TTreeNode* node = NodeOf(index);
  // The invalid index is the empty area of the view, which still takes part in drops.
  if (!node) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
  if (!node->Data.IsRoot()) f |= Qt::ItemIsDragEnabled;
  if (!locked_ && TTreeOps::CanEdit(node)) f |= Qt::ItemIsEditable;
  return f;
}

void TTreeModel::BeginInsert(TTreeNode* parent, int row) {
  // First and last row are equal because a notice covers one node. Qt needs the call before the
  // child list changes and EndInsert after it.
  beginInsertRows(parent == &Top() ? QModelIndex() : IndexOf(parent), row, row);
}

void TTreeModel::BeginRemove(TTreeNode* parent, int row) {
  beginRemoveRows(parent == &Top() ? QModelIndex() : IndexOf(parent), row, row);
}

void TTreeModel::BeginLayout() {
  // The signal comes first because views and selection models create persistent indexes in
  // response to it; a list taken earlier would miss those.
  emit layoutAboutToBeChanged();
  layoutIndexes_ = persistentIndexList();
}

void TTreeModel::EndLayout() {
  // Nodes only moved: each persistent index follows its node.
  QModelIndexList moved;
  moved.reserve(layoutIndexes_.size());
  // Moving a node keeps its address, so the pointer in the old index is still good and only the
  // row is looked up again: a node moved from row 3 to row 1 gets an index with row 1.
  for (const QModelIndex& old : layoutIndexes_) {
    const TTreeNode* node = NodeOf(old);
    moved.append(
        node ? createIndex(TTreeOps::RowOf(node), old.column(), const_cast<TTreeNode*>(node))
             : QModelIndex());
  }
  changePersistentIndexList(layoutIndexes_, moved);
  layoutIndexes_.clear();
  emit layoutChanged();
}

void TTreeModel::NodeChanged(TTreeNode* node) {
  const QModelIndex i = IndexOf(node);
  // The top node yields an invalid index and is not announced.
  if (i.isValid()) emit dataChanged(i, i);
}

} // namespace torvan
