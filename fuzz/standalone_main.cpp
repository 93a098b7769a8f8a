// A driver for the fuzz targets where libFuzzer is not at hand (the normal
// and sanitizer builds, and so every test run): each file of the given
// corpora once, then a fixed number of inputs made from them by simple
// mutations, always from the same seed so a failure repeats (--seed picks
// another, for a long run by hand).
//
//   torvan-fuzz-NAME [--generate N] [--dict FILE] [--max-len N] [--seed N] PATH...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/support.h"

namespace {

class TRandom {
 public:
  explicit TRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

 private:
  uint64_t state_;
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A libFuzzer dictionary: one "quoted" entry a line, with \xNN, \\ and \".
std::vector<std::string> ReadDictionary(const std::string& path) {
  std::vector<std::string> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    std::string entry;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        if (line[i + 1] == 'x' && i + 3 < close) {
          entry += static_cast<char>(std::strtol(line.substr(i + 2, 2).c_str(), nullptr, 16));
          i += 3;
        } else {
          entry += line[++i];
        }
      } else {
        entry += line[i];
      }
    }
    entries.push_back(entry);
  }
  return entries;
}

std::string Mutate(const std::vector<std::string>& corpus, const std::vector<std::string>& dict,
                   TRandom& random, size_t maxLength) {
  std::string s = corpus.empty() ? std::string() : corpus[random.Below(corpus.size())];
  const size_t steps = 1 + random.Below(6);
  for (size_t step = 0; step < steps; ++step) {
    switch (random.Below(dict.empty() ? 7 : 9)) {
    case 0: // flip a bit
      if (!s.empty()) s[random.Below(s.size())] ^= static_cast<char>(1 << random.Below(8));
      break;
    case 1: // a random byte
      if (!s.empty()) s[random.Below(s.size())] = static_cast<char>(random.Next());
      break;
    case 2: // insert a byte
      s.insert(s.begin() + static_cast<long>(random.Below(s.size() + 1)),
               static_cast<char>(random.Next()));
      break;
    case 3: { // erase a run
      if (s.empty()) break;
      const size_t at = random.Below(s.size());
      s.erase(at, 1 + random.Below(std::min<size_t>(16, s.size() - at)));
      break;
    }
    case 4: { // repeat a run
      if (s.empty()) break;
      const size_t at = random.Below(s.size());
      const std::string run = s.substr(at, 1 + random.Below(32));
      const size_t times = 1 + random.Below(8);
      for (size_t i = 0; i < times; ++i)
        s.insert(at, run);
      break;
    }
    case 5: // cut the end
      s.resize(random.Below(s.size() + 1));
      break;
    case 6: { // splice another entry in
      if (corpus.empty()) break;
      const std::string& other = corpus[random.Below(corpus.size())];
      const size_t from = random.Below(other.size() + 1);
      s.insert(random.Below(s.size() + 1), other.substr(from, random.Below(64)));
      break;
    }
    case 7: // insert a dictionary word
      s.insert(random.Below(s.size() + 1), dict[random.Below(dict.size())]);
      break;
    default: { // overwrite with a dictionary word
      const std::string& word = dict[random.Below(dict.size())];
      const size_t at = random.Below(s.size() + 1);
      s.replace(at, std::min(word.size(), s.size() - at), word);
      break;
    }
    }
  }
  if (s.size() > maxLength) s.resize(maxLength);
  return s;
}

int Run(const std::string& input) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

} // namespace

int main(int argc, char** argv) {
  size_t generate = 0;
  size_t maxLength = 4096;
  uint64_t seed = 0x746F7276616EULL;
  std::string dictionary;
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--generate" && i + 1 < argc)
      generate = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--dict" && i + 1 < argc)
      dictionary = argv[++i];
    else if (arg == "--max-len" && i + 1 < argc)
      maxLength = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--seed" && i + 1 < argc)
      seed = std::strtoull(argv[++i], nullptr, 0) | 1;
    else
      paths.emplace_back(arg);
  }
  std::vector<std::string> corpus;
  for (const auto& path : paths) {
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files)
        corpus.push_back(ReadAll(file));
    } else {
      corpus.push_back(ReadAll(path));
    }
  }
  const std::vector<std::string> dict =
      dictionary.empty() ? std::vector<std::string>() : ReadDictionary(dictionary);
  for (const std::string& input : corpus)
    Run(input);
  TRandom random(seed);
  for (size_t i = 0; i < generate; ++i)
    Run(Mutate(corpus, dict, random, maxLength));
  std::printf("%zu corpus inputs and %zu generated inputs ran\n", corpus.size(), generate);
  return 0;
}
