// What the editor frames (the application frame, the function and the
// constants frame) need of their widgets, as small interfaces: the frames'
// logic lives in controllers that know no widget, the widgets implement
// these, and tests implement them with recording fakes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workspace/editor_slot.h"
#include "workspace/trees.h"

namespace torvan {

class TCodes;

// A code editor as a frame drives it (the editor widget's own operations).
class IFrameEditor {
 public:
  virtual ~IFrameEditor() = default;
  // The text with CR LF line ends; any line ends in.
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual void Clear() = 0;
  virtual void InsertText(std::string_view text) = 0;
  virtual void GotoLine(int32_t line) = 0;
  virtual int32_t GetCaretTextPos() const = 0;
  // `position`: a text position as the compiler gives it (0 the first
  // character); the caret goes to that character.
  virtual void SetCaretTextPos(int32_t position) = 0;
  virtual void Rehighlight() = 0;
  virtual void SaveState(TEditorSlot& state) const = 0;
  virtual void RestoreState(const TEditorSlot& state) = 0;
  virtual bool ReadOnly() const = 0;
  virtual void SetFontSize(int32_t size) = 0;
  // False when the editor cannot take the focus now (hidden).
  virtual bool Focus() = 0;
};

// A one-line name field.
class IFrameNameField {
 public:
  virtual ~IFrameNameField() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual bool Focus() = 0;
};

// The three centred panels of a frame's status bar: caret line, caret
// column, message (numbered 1 to 3).
class IStatusPanels {
 public:
  virtual ~IStatusPanels() = default;
  virtual void SetPanel(int panel, std::string_view text) = 0;
  virtual std::string Panel(int panel) const = 0;
  // Paints at once: a long compile or run follows.
  virtual void Repaint() = 0;
};

// The application frame's output pane: plain text with CR LF line ends,
// and the handle under which runs write to it through the host.
class IOutputPane {
 public:
  virtual ~IOutputPane() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
  // At the very end of the text, wherever the caret is.
  virtual void Append(std::string_view text) = 0;
  virtual void Clear() = 0;
  virtual intptr_t Target() const = 0;
};

// The rest of the application frame's window: the scratch pages, the
// application panel, the run controls and the output panel's height.
class IAppFrameView {
 public:
  virtual ~IAppFrameView() = default;
  virtual int ActivePage() const = 0; // 0..9
  virtual void SetActivePage(int page) = 0;
  // The application panel (true) or the scratch pages (false).
  virtual void ShowApplicationPanel(bool application) = 0;
  virtual std::string AppName() const = 0;
  virtual void SetAppName(std::string_view text) = 0;
  // The page control and the actions that start a run.
  virtual void SetRunControlsEnabled(bool enabled) = 0;
  virtual int32_t OutputHeight() const = 0;
  virtual void SetOutputHeight(int32_t height) = 0;
  // The frame's own height: the output panel never takes more.
  virtual int32_t FrameHeight() const = 0;
};

// The debugger window as the frames hand code to it.
class IDebuggerView {
 public:
  virtual ~IDebuggerView() = default;
  // Shows `code` (inactive) in the debugger window, then the window.
  virtual void ShowCode(TCodes& code) = 0;
  virtual void Show() = 0;
};

// The Library page's tree as the function and constants frames change it.
// Nodes are found again by name whenever they are needed: the tree may be
// rebuilt between two calls, so a frame never keeps one for long.
class ILibraryTree {
 public:
  virtual ~ILibraryTree() = default;
  virtual TTreeNode* Selected() const = 0;
  // Whether `node` is (still) a node of the tree.
  virtual bool Contains(const TTreeNode* node) const = 0;
  // The item node of that name below the Functions and Classes roots
  // (folders searched too); null when there is none.
  virtual TTreeNode* Find(std::string_view name) const = 0;
  // The Functions root (false) or the Classes root (true).
  virtual TTreeNode* Root(bool classes) const = 0;
  virtual TTreeNode* AddFirstChild(TTreeNode* parent, const TTreeData& data, std::string_view text,
                                   int32_t picture) = 0;
  virtual TTreeNode* InsertBefore(TTreeNode* sibling, const TTreeData& data, std::string_view text,
                                  int32_t picture) = 0;
  virtual void Select(TTreeNode* node) = 0;
  virtual void SetText(TTreeNode* node, std::string_view text) = 0;
  virtual void SetPicture(TTreeNode* node, int32_t picture) = 0;
  virtual void SetData(TTreeNode* node, const TTreeData& data) = 0;
  virtual void RemoveChildren(TTreeNode* node) = 0;
  // The Constants root shows the constants list as it is now.
  virtual void RefreshConstants() = 0;
};

} // namespace torvan
