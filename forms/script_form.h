// The window of a script form: a modal dialog (Escape closes it, as every
// dialog of the program) that knows its controls, runs the form's timer and
// reports its click, mouse-move, timer and close events.
#pragma once

#include <functional>

#include <QTimer>
#include <memory>
#include <vector>

#include "ui/my_form.h"
#include "forms/script_control.h"

namespace torvan {

class TForm2 final : public TMyForm, public TScriptWindow<IFormWindow> {
  Q_OBJECT

 public:
  explicit TForm2(IFormEvents& events);
  ~TForm2() override;

  const TPropertyTable& Table() const override;

  // The run-time's side; nullptr once the window is being destroyed.
  IFormEvents* FormEvents() const { return events_; }

  IControlWindow* CreateControl(const TFormControl& record, IScriptWindow* parent) override;
  void ShowModal() override;
  void Close() override;
  void StartTimer(int32_t milliseconds) override;
  void StopTimer() override;
  AnsiString Caption() override;
  void SetCaption(const AnsiString& caption) override;
  int32_t Left() override { return x(); }
  int32_t Top() override { return y(); }
  int32_t Width() override { return width(); }
  int32_t Height() override { return height(); }
  void Move(int32_t left, int32_t top) override { move(left, top); }

  // The controls in creation order.
  const std::vector<TScriptControl*>& Controls() const { return controls_; }
  bool TimerRunning() const { return timer_.isActive(); }
  int32_t TimerInterval() const { return timer_.interval(); }

  int32_t Border = 2; // sizeable
  // Runs when the window is about to show modally, its border applied:
  // where a stand-alone runner places it among its windows.
  std::function<void(TForm2&)> BeforeShow;
  int32_t BorderWidth = 0;

  void reject() override;

 private:
  void ApplyBorder();
  IFormEvents* events_;
  QTimer timer_;
  std::vector<TScriptControl*> controls_;
  bool closing_ = false;
};

// The control made for a class code (195 to 216; 215 a check-list box) as
// a child of `parent`, nullptr for a code that names no class.
TScriptControl* MakeScriptControl(int32_t classCode, TForm2& form, QWidget* parent);

} // namespace torvan
