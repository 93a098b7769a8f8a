#include "runtime/form_window.h"

namespace torvan {

namespace {
// Set once by the program before any script runs; read on the GUI thread.
IFormWindowFactory* gFactory = nullptr;
} // namespace

IFormWindowFactory* FormWindowFactory() noexcept {
  return gFactory;
}

IFormWindowFactory* SetFormWindowFactory(IFormWindowFactory* factory) noexcept {
  IFormWindowFactory* previous = gFactory;
  gFactory = factory;
  return previous;
}

} // namespace torvan
