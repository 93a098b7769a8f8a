/*
 * Runs the help window: contents, index and search lists on the left, one rendered page on the
 * right. A request enters through the hook set at the end, which creates the window on first use
 * and hands it to Show. Show takes over the current book, refills the lists if it changed, then
 * picks a page or an index filter. Clicks, links and the history buttons lead to ShowTopic, which
 * renders a page and brings the buttons in line with the history. Until Show has supplied a book,
 * the lists stay empty and no page opens.
 */
#include "app/help_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/guarded.h"

namespace torvan {

namespace {

// Becomes null by itself when the window is deleted, so a later OpenInstance builds a new one
// instead of using a dangling pointer.
QPointer<THelpWindow> instance;

// List and tree items show a title or keyword; the topic name needed to open the page travels
// under this role.
constexpr int kTopicRole = Qt::UserRole;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string TopicOf(const QVariant& data) {
  return data.toString().toStdString();
}

} // namespace

THelpWindow::THelpWindow(THelp& help) : QWidget(nullptr, Qt::Window), help_(help) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Torvan Help"));
  resize(1000, 700);

  auto* toolbar = new QHBoxLayout;
  auto button = [&](const QString& name, const QString& text, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    toolbar->addWidget(b);
    return b;
  };
  BackButton = button(QStringLiteral("Back"), QStringLiteral("Back"), QStyle::SP_ArrowBack);
  ForwardButton =
      button(QStringLiteral("Forward"), QStringLiteral("Forward"), QStyle::SP_ArrowForward);
  HomeButton =
      button(QStringLiteral("Contents"), QStringLiteral("Contents"), QStyle::SP_DirHomeIcon);
  BackButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  ForwardButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
  toolbar->addStretch(1);

  Tabs = new QTabWidget(this);
  ContentsTree = new QTreeWidget(Tabs);
  ContentsTree->setObjectName(QStringLiteral("ContentsTree"));
  ContentsTree->setHeaderHidden(true);
  Tabs->addTab(ContentsTree, QStringLiteral("Contents"));

  // A tab of a line to type into above a list.
  auto listTab = [this](const QString& tab, const QString& placeholder, QLineEdit*& edit,
                        QListWidget*& list) {
    auto* page = new QWidget(Tabs);
    auto* pageLayout = new QVBoxLayout(page);
    edit = new QLineEdit(page);
    edit->setPlaceholderText(placeholder);
    list = new QListWidget(page);
    pageLayout->addWidget(edit);
    pageLayout->addWidget(list);
    Tabs->addTab(page, tab);
  };
  // The tab order is relied on elsewhere: Contents is 0, Index 1 and Search 2, the numbers Show
  // and Search pass to setCurrentIndex.
  listTab(QStringLiteral("Index"), QStringLiteral("Type a keyword"), IndexFilter, IndexList);
  listTab(QStringLiteral("Search"), QStringLiteral("Words to find"), SearchText, SearchList);
  IndexFilter->setObjectName(QStringLiteral("IndexFilter"));
  IndexList->setObjectName(QStringLiteral("IndexList"));
  SearchText->setObjectName(QStringLiteral("SearchText"));
  SearchList->setObjectName(QStringLiteral("SearchList"));

  Page = new QTextBrowser(this);
  Page->setObjectName(QStringLiteral("Page"));
  // With links left unopened, the browser does not navigate by itself; a click arrives only as
  // anchorClicked, and LinkClicked turns it into a topic.
  Page->setOpenLinks(false);
  Page->document()->setDocumentMargin(12);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(Tabs);
  splitter->addWidget(Page);
  // Only the page takes up extra width when the window grows. The starting sizes, 280 and 720, add
  // up to the initial width of 1000.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({280, 720});
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(toolbar);
  layout->addWidget(splitter, 1);

  connect(BackButton, &QToolButton::clicked, this, [this] { Guarded([&] { Back(); }); });
  connect(ForwardButton, &QToolButton::clicked, this, [this] { Guarded([&] { Forward(); }); });
  connect(HomeButton, &QToolButton::clicked, this,
          [this] { Guarded([&] { ShowTopic(THelpBook::kContents, true); }); });
  connect(Page, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { Guarded([&] { LinkClicked(url); }); });
  auto openFromTree = [this](QTreeWidgetItem* item, int) {
    Guarded([&] {
      // A contents entry without a topic is a mere heading, so choosing it leaves the page as it
      // is.
      if (const std::string t = TopicOf(item->data(0, kTopicRole)); !t.empty()) ShowTopic(t, true);
    });
  };
  connect(ContentsTree, &QTreeWidget::itemActivated, this, openFromTree);
  connect(ContentsTree, &QTreeWidget::itemClicked, this, openFromTree);
  connect(IndexFilter, &QLineEdit::textChanged, this,
          [this](const QString& text) { Guarded([&] { FillIndex(text); }); });
  connect(IndexFilter, &QLineEdit::returnPressed, this, [this] {
    Guarded([&] {
      // Return opens the first entry of the filtered list, whichever row is selected.
      if (IndexList->count() > 0) ShowTopic(TopicOf(IndexList->item(0)->data(kTopicRole)), true);
    });
  });
  auto openFromList = [this](QListWidgetItem* item) {
    Guarded([&] { ShowTopic(TopicOf(item->data(kTopicRole)), true); });
  };
  connect(IndexList, &QListWidget::itemClicked, this, openFromList);
  connect(IndexList, &QListWidget::itemActivated, this, openFromList);
  connect(SearchList, &QListWidget::itemClicked, this, openFromList);
  connect(SearchList, &QListWidget::itemActivated, this, openFromList);
  connect(SearchText, &QLineEdit::returnPressed, this,
          [this] { Guarded([&] { Search(SearchText->text()); }); });
  UpdateButtons();
}

THelpWindow::~THelpWindow() = default;

THelpWindow* THelpWindow::Instance() {
  return instance.data();
}

// May be called with no window open, since deleting null does nothing. The window has no parent
// that would delete it.
void THelpWindow::DestroyInstance() {
  delete instance.data();
}

// `help` counts only when the window is created; an existing window keeps the one it was built
// with.
THelpWindow* THelpWindow::OpenInstance(THelp& help) {
  if (!instance) instance = new THelpWindow(help);
  return instance.data();
}

void THelpWindow::Show(const THelpShow& show) {
  const THelpBook* book = help_.Book();
  // The history holds topic names of the old book, so it is dropped along with the old lists.
  if (book != book_) {
    book_ = book;
    history_ = THelpHistory();
    FillContents();
    FillIndex(IndexFilter->text());
  }
  if (!show.IndexFilter.empty()) {
    Tabs->setCurrentIndex(1);
    IndexFilter->setText(FromUtf8(show.IndexFilter));
    // setText signals a change only when the text differs. The direct call fills the list and
    // selects its first row even when the same keyword is asked for twice.
    FillIndex(IndexFilter->text());
    // A keyword request leaves the page being read alone; only a window that has shown nothing yet
    // gets the contents page.
    if (history_.Current().empty()) ShowTopic(THelpBook::kContents, true);
  } else {
    ShowTopic(show.Topic.empty() ? std::string(THelpBook::kContents) : show.Topic, true);
  }
  if (isMinimized()) showNormal();
  QWidget::show();
  raise();
  activateWindow();
}

// An unknown topic returns before anything is touched: page, title and history stay. `remember` is
// false for moves within the history, which must not be recorded as new visits.
void THelpWindow::ShowTopic(const std::string& topic, bool remember) {
  if (!book_) return;
  const THelpTopic* page = book_->Find(topic);
  if (!page) return;
  Page->document()->setMarkdown(FromUtf8(book_->DisplayText(topic)));
  // Code blocks (the examples and what they print) on a shaded ground.
  for (QTextBlock block = Page->document()->begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    // The second test catches code blocks that carry no fence property but whose lines may not
    // break.
    if (!format.hasProperty(QTextFormat::BlockCodeFence) && !format.nonBreakableLines()) continue;
    format.setBackground(QColor(0xf0, 0xf0, 0xf0));
    // blockFormat() returned a copy, so the shading takes effect only once it is written back
    // through a cursor.
    QTextCursor(block).setBlockFormat(format);
  }
  Page->moveCursor(QTextCursor::Start);
  Page->verticalScrollBar()->setValue(0);
  setWindowTitle(QStringLiteral("Torvan Help - ") + FromUtf8(page->Title));
  if (remember) history_.Visit(topic);
  UpdateButtons();
}

void THelpWindow::Back() {
  if (history_.CanBack()) ShowTopic(history_.Back(), false);
}

void THelpWindow::Forward() {
  if (history_.CanForward()) ShowTopic(history_.Forward(), false);
}

void THelpWindow::Search(const QString& text) {
  SearchList->clear();
  if (!book_) return;
  for (const auto& name : book_->Search(text.toStdString())) {
    auto* item = new QListWidgetItem(FromUtf8(book_->Find(name)->Title), SearchList);
    item->setData(kTopicRole, FromUtf8(name));
  }
  Tabs->setCurrentIndex(2);
  // Keeps the field in step when the search was started with other words than those typed. Only
  // Return starts a search, so setting the text does not start another.
  if (SearchText->text() != text) SearchText->setText(text);
}

void THelpWindow::FillContents() {
  ContentsTree->clear();
  if (!book_) return;
  QTreeWidgetItem* group = nullptr;
  for (const auto& entry : book_->Contents()) {
    // The tree is two levels deep: any entry above level 0 goes under the latest level 0 entry.
    // Levels 0, 1, 2, 0 give two groups, the first with two children side by side. Entries before
    // the first group stand at the top, without bold type.
    QTreeWidgetItem* item =
        entry.Level == 0 || !group ? new QTreeWidgetItem(ContentsTree) : new QTreeWidgetItem(group);
    item->setText(0, FromUtf8(entry.Title));
    item->setData(0, kTopicRole, FromUtf8(entry.Topic));
    if (entry.Level == 0) {
      group = item;
      QFont bold = item->font(0);
      bold.setBold(true);
      item->setFont(0, bold);
    }
  }
  ContentsTree->expandAll();
}

void THelpWindow::FillIndex(const QString& filter) {
  IndexList->clear();
  if (!book_) return;
  for (const auto& entry : book_->Index(filter.toStdString())) {
    auto* item = new QListWidgetItem(FromUtf8(entry.Keyword), IndexList);
    item->setData(kTopicRole, FromUtf8(entry.Topic));
  }
  if (IndexList->count() > 0) IndexList->setCurrentRow(0);
}

void THelpWindow::LinkClicked(const QUrl& url) {
  if (!book_) return;
  // Links are resolved against the topic now shown, so the history must already be up to date. A
  // link that yields no topic is ignored.
  const std::string topic = book_->ResolveLink(history_.Current(), url.toString().toStdString());
  if (!topic.empty()) ShowTopic(topic, true);
}

void THelpWindow::UpdateButtons() {
  BackButton->setEnabled(history_.CanBack());
  ForwardButton->setEnabled(history_.CanForward());
}

void InstallHelpWindow() {
  // The window is created only when help is first asked for, not when the hook is installed.
  Help().ShowTopic = [](const THelpShow& show) { THelpWindow::OpenInstance(Help())->Show(show); };
}

} // namespace torvan
