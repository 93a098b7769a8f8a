// The form designer's definition text for a form of 300 controls: 29 panels
// and group boxes, each holding nine controls of mixed kinds with some
// values changed, and a page control of pages. Prints the best of five runs
// of writing the text and of reading it back (parse and load), and checks
// that the reloaded form writes the same text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "compiler/standard_symbols.h"
#include "forms/designer_core.h"
#include "runtime/control_properties.h"

using namespace torvan;

namespace {

template <typename Fn> double BestMs(Fn&& fn) {
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

TDesignNode& Add(TDesignNode& parent, int32_t kind, const std::string& name, int32_t left,
                 int32_t top, const TDesignFontDefaults& font) {
  std::unique_ptr<TDesignNode> node = MakeDesignNode(kind, &parent, left, top, font);
  node->SetName(AnsiString(name));
  return parent.AddChild(std::move(node));
}

// 1 page control, 4 pages, then 29 containers of 9 controls each, and
// the rest plain controls on the form: 300 in all.
std::unique_ptr<TDesignNode> MakeForm(const TDesignFontDefaults& font) {
  std::unique_ptr<TDesignNode> form = NewDesignForm(font);
  form->SetText(prText, "Three hundred controls");
  int n = 0;
  auto name = [&n] { return "C" + std::to_string(++n); };
  TDesignNode& pages = Add(*form, dkTabPage, name(), 0, 0, font);
  for (int p = 0; p < 4; ++p)
    Add(pages, dkPage, name(), 0, 0, font).SetText(prText, AnsiString("Page " + std::to_string(p)));
  const int32_t kinds[] = {dkEdit, dkLabel,   dkButton,   dkCheckBox, dkComboBox,
                           dkMemo, dkListBox, dkTrackBar, dkGrid};
  for (int box = 0; box < 29; ++box) {
    TDesignNode& holder =
        Add(*form, box % 2 ? dkGroupBox : dkPanel, name(), (box % 6) * 200, (box / 6) * 150, font);
    holder.SetBounds({(box % 6) * 200, (box / 6) * 150, 190, 140});
    for (int i = 0; i < 9; ++i) {
      TDesignNode& c = Add(holder, kinds[i], name(), (i % 3) * 60, (i / 3) * 40, font);
      if (i % 2) c.SetOrdinal(prColor, 0x102030 + i);
      if (kinds[i] == dkMemo) c.SetText(prText, "line one\r\nit's line two");
      if (kinds[i] == dkComboBox) c.SetText(prLISTITEMS, "alpha|beta|gamma");
      c.SetText(prHINT, AnsiString("hint " + std::to_string(n)));
    }
  }
  while (n < 300)
    Add(*form, dkEdit, name(), 10, 10 * n, font).SetText(prText, "x");
  return form;
}

} // namespace

int main() {
  InitStandardSymbols();
  const TDesignFontDefaults font;
  std::unique_ptr<TDesignNode> form = MakeForm(font);
  const size_t controls = AllControls(*form).size();
  std::string text;
  const double write = BestMs([&] { text = FormDefText(*form, font).str(); });
  std::unique_ptr<TDesignNode> loaded;
  const double reload = BestMs([&] { loaded = LoadDesignForm(text, font); });
  const std::string again = FormDefText(*loaded, font).str();
  std::printf("designer form of %zu controls, text %zu bytes\n", controls, text.size());
  std::printf("write: %.2f ms\nreload: %.2f ms\nreload then write gives the same text: %s\n", write,
              reload, again == text ? "yes" : "NO");
  if (again != text) {
    size_t i = 0;
    while (i < again.size() && i < text.size() && again[i] == text[i])
      ++i;
    std::printf("first difference at %zu:\n%s\n--\n%s\n", i,
                text.substr(i > 200 ? i - 200 : 0, 300).c_str(),
                again.substr(i > 200 ? i - 200 : 0, 300).c_str());
  }
  return again == text ? 0 : 1;
}
