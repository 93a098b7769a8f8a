// What a piece of code raised, as text: the message of the exception of
// type E, or "(nothing raised)".
#pragma once

#include <string>

#include "platform/exceptions.h"

namespace torvan::test {

template <typename E = torvan::Exception, typename Fn> std::string MessageOf(Fn&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  return "(nothing raised)";
}

} // namespace torvan::test
