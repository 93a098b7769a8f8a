/*
 * Keeps the process-wide current host and carries out the windowless and console hosts' work over
 * stdio streams. CurrentHost and SetCurrentHost share one static record, while the windowless
 * clipboard methods share one static text. Console output passes through a liveness or null check
 * first and is flushed after each write.
 */
#include "runtime/host.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace torvan {

namespace {

// Stands in while no host is set (engine tools, start-up, shut-down):
// nothing is alive and nothing blocks.
class TSilentHost final : public TWindowlessHost {};

struct THostPlace {
  TSilentHost Silent;
  // Null selects Silent, so CurrentHost can always return a reference.
  THost* Current = nullptr;
};

THostPlace& HostPlace() noexcept {
  static THostPlace place;
  return place;
}

AnsiString& ProcessClipboard() {
  static AnsiString text;
  return text;
}

bool IsTerminal(FILE* stream) noexcept {
  return stream && isatty(fileno(stream)) == 1;
}

} // namespace

THost& CurrentHost() noexcept {
  THostPlace& p = HostPlace();
  return p.Current ? *p.Current : p.Silent;
}

// Hands back the raw pointer, null included, so nested TScopedHost objects can restore the silent
// host too.
THost* SetCurrentHost(THost* host) noexcept {
  THostPlace& p = HostPlace();
  THost* previous = p.Current;
  p.Current = host;
  return previous;
}

void ConsoleClearScreen(FILE* stream) {
  if (!IsTerminal(stream)) return;
  // Home, erase the screen, erase the scroll-back: the whole buffer goes,
  // and the cursor stands at the top left.
  std::fputs("\x1b[H\x1b[2J\x1b[3J", stream);
  std::fflush(stream);
}

// The liveness check also covers a null out_; writing by size keeps zero bytes inside the text.
void TConsoleHost::AppendOutput(intptr_t target, const TOutputPiece& piece) {
  if (!OutputAlive(target)) return;
  std::fwrite(piece.Text.c_str(), 1, piece.Text.size(), out_);
  if (piece.NewLine) std::fputc('\n', out_);
  std::fflush(out_);
}

void TConsoleHost::ClearOutput(intptr_t target) {
  if (OutputAlive(target)) ConsoleClearScreen(out_);
}

void TWindowlessHost::WaitForEvent() {
  // The pause bounds how late a waiting caller looks at stop requests again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

AnsiString TWindowlessHost::ClipboardText() {
  return ProcessClipboard();
}

void TWindowlessHost::SetClipboardText(std::string_view text) {
  ProcessClipboard() = AnsiString(text);
}

void TConsoleHost::ShowMessage(std::string_view text, TMessageKind) {
  if (!out_) return;
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

bool TConsoleHost::Confirm(std::string_view text) {
  if (!in_) return false;
  if (out_) {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputs(" [y/N] ", out_);
    std::fflush(out_);
  }
  char line[64];
  // End of input or a read error counts as a refusal.
  if (!std::fgets(line, sizeof line, in_)) return false;
  // Only the first character decides: "Yes" confirms, while an empty line or " y" does not.
  return line[0] == 'y' || line[0] == 'Y' || line[0] == 'o' || line[0] == 'O';
}

void TConsoleHost::Beep() {
  if (!IsTerminal(out_)) return;
  std::fputc('\a', out_);
  std::fflush(out_);
}

} // namespace torvan
