// The editor widget shown in a window on the offscreen platform, with the
// real highlighter, a recording of the user messages, and a script of
// answers for the modal dialogs and boxes it opens.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "editor/code_edit.h"
#include "editor/highlighter.h"
#include "tests/support/recorded_messages.h"
#include "workspace/user_messages.h"

namespace torvan::test {

// Acts on each modal window (or popup menu) as it opens, one step a
// window, in order; a step usually closes its window.
class ModalScript {
 public:
  using Step = std::function<void(QWidget*)>;
  ModalScript() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  void Then(Step step) {
    steps_.push_back(std::move(step));
    timer_.start();
  }
  bool Done() const { return steps_.empty(); }

 private:
  void Tick() {
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    if (!w || w == last_ || steps_.empty()) return;
    last_ = w;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (steps_.empty()) timer_.stop();
    step(w);
  }
  QTimer timer_;
  std::deque<Step> steps_;
  QPointer<QWidget> last_;
};

class Widget : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitStandardSymbols(); }
  void SetUp() override {
    previous_ = SetUserMessages(&messages);
    window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    editor = new TCodeEdit(window);
    next = new QLineEdit(window);
    layout->addWidget(editor);
    layout->addWidget(next);
    editor->OnHighlight = [] { return std::make_unique<THText>(); };
    editor->OnGutterClick = [this](int32_t line) { gutter.push_back(line); };
    editor->Loaded();
    window->resize(640, 400);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    editor->setFocus();
  }
  void TearDown() override {
    delete window;
    SetUserMessages(previous_);
  }

  TCodeEditCore& Core() { return editor->Core(); }
  void Load(const std::string& text, int x = 0, int y = 0) {
    editor->SetText(text);
    Core().SetCaret(x, y);
    editor->GotoLine(y + 1); // the widget follows the caret
  }
  // A point inside cell (x, y) of the view that a press puts the caret on.
  QPoint Cell(int x, int y) {
    return QPoint(Core().GutterWidth() + (x - Core().LeftCol()) * Core().CharWidth() + 1,
                  (y - Core().TopLine()) * Core().LineHeight() + Core().LineHeight() / 2);
  }
  std::string Text() { return Core().RawText(); }
  std::string Caret() {
    return std::to_string(Core().CaretX()) + "," + std::to_string(Core().CaretY());
  }
  std::string Sel() {
    return std::to_string(Core().SelStart()) + "," + std::to_string(Core().SelEnd());
  }

  QWidget* window = nullptr;
  TCodeEdit* editor = nullptr;
  QLineEdit* next = nullptr;
  RecordedMessages messages;
  std::vector<int32_t> gutter;

 private:
  IUserMessages* previous_ = nullptr;
};

} // namespace torvan::test
