// Search all with each fixed pattern on any bytes: ours must agree with Boost
// alone wherever Boost finishes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "search/patterns.h"
#include "state/pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The two patterns are compiled on the first input and kept for the life of the process, so
  // later inputs pay only for the searches.
  static regex* patterns[2] = {nullptr, nullptr};
  if (!patterns[0]) {
    patterns[0] = new regex;
    patterns[0]->compile(ResultListPattern());
    patterns[1] = new regex;
    patterns[1]->compile(DownloadLinkPattern());
  }
  const Text text = BytesToText(std::string(reinterpret_cast<const char*>(data), size));
  for (regex* re : patterns) {
    const MatchList ours = SearchAll(*re, text);
    const MatchList plain = SearchAllPlain(*re, text);
    // The counts must agree before the loop, because it uses the positions of one list to index
    // the other.
    if (ours.size() != plain.size()) std::abort();
    for (size_t i = 0; i < ours.size(); ++i) {
      for (size_t g = 0; g < ours[i].groups.size(); ++g) {
        // Places are compared, not text: equal text found at another offset still counts as a
        // disagreement.
        if (ours[i].groups[g].offset != plain[i].groups[g].offset ||
            ours[i].groups[g].length != plain[i].groups[g].length)
          std::abort();
      }
      (void)GroupText(ours[i], text, 1);
      (void)GroupText(ours[i], text, 2);
    }
  }
  return 0;
}
