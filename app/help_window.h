// The help window: the pages of the help book beside a contents tree, an
// index of every keyword and a search over titles and text, with back and
// forward and the links between pages. One instance, never modal; the help
// calls reach it through THelp::ShowTopic (InstallHelpWindow).
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "platform/help.h"

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace torvan {

class THelpWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit THelpWindow(THelp& help);
  ~THelpWindow() override;

  // The one window (made at the first call; null before it).
  static THelpWindow* Instance();
  static THelpWindow* OpenInstance(THelp& help);
  // Closes and frees the one window (at the program's end).
  static void DestroyInstance();

  // Shows a topic, or the index filtered by a word; raises the window.
  void Show(const THelpShow& show);
  // The topic shown now ("" before the first).
  const std::string& CurrentTopic() const { return history_.Current(); }

  void Back();
  void Forward();
  void Search(const QString& text);

  QTabWidget* Tabs;
  QTreeWidget* ContentsTree;
  QLineEdit* IndexFilter;
  QListWidget* IndexList;
  QLineEdit* SearchText;
  QListWidget* SearchList;
  QToolButton* BackButton;
  QToolButton* ForwardButton;
  QToolButton* HomeButton;
  QTextBrowser* Page;

 private:
  void ShowTopic(const std::string& topic, bool remember);
  void FillContents();
  void FillIndex(const QString& filter);
  void LinkClicked(const QUrl& url);
  void UpdateButtons();

  THelp& help_;
  const THelpBook* book_ = nullptr;
  THelpHistory history_;
};

// Plugs the help window into the help calls (Help().ShowTopic).
void InstallHelpWindow();

} // namespace torvan
