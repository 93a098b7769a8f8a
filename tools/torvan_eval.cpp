// torvan-eval: the headless harness that tests and benchmarks drive. Until
// the compiler lands it reads one number in the script's notation and
// prints its value.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/Utils.h"

using namespace torvan;

int main(int argc, char** argv) {
  std::string text;
  if (argc == 3 && std::strcmp(argv[1], "-e") == 0) {
    text = argv[2];
  } else if (argc == 2 && std::strcmp(argv[1], "-") == 0) {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  } else {
    std::fprintf(stderr, "usage: torvan-eval -e TEXT | torvan-eval -\n");
    return 2;
  }
  try {
    std::printf("%s\n", FloatToText(StrToNumber(text)).c_str());
    return 0;
  } catch (const Exception& e) {
    std::printf("%s\n", e.Message().c_str());
    return 1;
  }
}
