// For tests of a platform over scripted system calls: for each call, the
// steps still to come, and how many of each call were made. A call past its
// script is the real one.
#pragma once

#include <deque>
#include <map>
#include <optional>

namespace pakupaku::support {

template <typename Call, typename Step>
struct CallScript {
  std::map<Call, std::deque<Step>> steps;
  std::map<Call, int> made;

  // The next scripted step of `call`, counting the call; none once the
  // script for it has run out.
  std::optional<Step> next(Call call) {
    ++made[call];
    std::deque<Step>& due = steps[call];
    if (due.empty()) return std::nullopt;
    Step step = due.front();
    due.pop_front();
    return step;
  }
};

}  // namespace pakupaku::support
