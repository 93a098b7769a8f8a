// The controls of the form designer: the script controls made in designer
// mode (no events reach a script, ENABLED and VISIBLE are only stored so a
// disabled or hidden control stays usable), the design form that paints its
// own caption bar and border around its client area, and the stand-in for a
// splitter, which cannot be placed freely.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "forms/designer_core.h"
#include "forms/script_control.h"
#include "platform/ansistring.h"

namespace torvan {

// What the designer keeps of each of its controls beside the widget.
class TDesignControl final : public QObject, public IDesignNode {
 public:
  TDesignControl(QWidget* widget, TScriptState* state, int32_t kind);

  QWidget* Widget() const { return widget_; }
  TScriptState& State() const { return *state_; }

  // The node the core works on. Codes the kind does not serve read 0 or
  // empty and ignore writes.
  int32_t Kind() const override { return kind_; }
  AnsiString Name() const override { return state_->Name; }
  void SetName(const AnsiString& name) override;
  TDesignRect Bounds() const override;
  void SetBounds(const TDesignRect& bounds) override;
  int32_t Ordinal(int32_t code) const override;
  void SetOrdinal(int32_t code, int32_t value) override;
  AnsiString Text(int32_t code) const override;
  void SetText(int32_t code, const AnsiString& value) override;
  IDesignNode* Parent() const override { return ParentControl(); }
  int32_t ChildCount() const override { return static_cast<int32_t>(Children().size()); }
  IDesignNode* Child(int32_t index) const override;
  int32_t PageIndex() const override;
  int32_t ShownPage() const override;

  // The widget its children are placed in (the form's client area).
  QWidget* ChildArea() const;
  // The designer control whose child area holds this one; null for the form.
  TDesignControl* ParentControl() const;
  // The designer controls placed directly in this one, in z-order (pages
  // in tab order).
  std::vector<TDesignControl*> Children() const;

  // The designer's plain values.
  bool Enabled = true;
  bool Visible = true;
  AnsiString ActivePage; // a page control's; the form's ActiveCtrl

  // The designer control a widget stands for (the widget itself, no
  // ancestor); null for any other widget.
  static TDesignControl* Of(const QObject* widget);
  // The designer control a widget belongs to: itself or its nearest
  // ancestor that is one.
  static TDesignControl* Owning(QObject* widget);

 private:
  QWidget* widget_;
  TScriptState* state_;
  int32_t kind_;
};

// The form being designed. The widget paints a caption bar and a border;
// the client area is a child widget of its own, sized to the form's Width
// and Height. Its script position (Left, Top) is a plain value.
class TDesignForm final : public QWidget {
 public:
  explicit TDesignForm(QWidget* parent, int32_t charSet);
  ~TDesignForm() override;
  TDesignControl& Control() const { return *control_; }
  QWidget* Client() const { return client_; }
  void SetClientSize(int width, int height);
  AnsiString Caption;
  int32_t ScriptLeft = 10, ScriptTop = 10;
  int32_t Border = 2, BorderWidth = 0;
  int32_t CharSet = 1;

  static constexpr int kFrame = 4;
  static constexpr int kCaption = 20;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  class TClient;
  QWidget* client_;
  TDesignControl* control_;
};

// Makes a designer control of `kind` inside `parent` (its child area) at
// left, top. A page is made only inside a page control; a kind outside 1
// to 21 makes nothing. The control takes the size a run-time control gets
// when its record gives none. Null when nothing was made.
TDesignControl* MakeDesignControl(int32_t kind, TDesignControl& parent, int left, int top,
                                  int32_t charSet);

} // namespace torvan
