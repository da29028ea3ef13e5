// The replacements a platform has under way, each found by its new file's
// handle with the paths the platform keeps for it, in a table of fixed size,
// so that beginning one allocates nothing and the layers above never see a
// path.
#pragma once

#include <array>

#include "platform/platform.h"

namespace pakupaku {

template <typename Paths>
class ReplacementTable {
 public:
  struct Entry {
    FileHandle handle;  // the new file's; -1 while the entry is free
    Paths paths;
  };

  // A free entry to fill, or null when kMaxReplacements are under way. It is
  // taken once its handle is set.
  Entry* vacant() { return first(FileHandle{}); }
  // The entry of the replacement written through `handle`, or null.
  Entry* find(FileHandle handle) {
    return handle.value == FileHandle{}.value ? nullptr : first(handle);
  }
  void release(Entry& entry) { entry.handle = FileHandle{}; }

 private:
  Entry* first(FileHandle handle) {
    for (Entry& entry : entries_) {
      if (entry.handle.value == handle.value) return &entry;
    }
    return nullptr;
  }

  std::array<Entry, kMaxReplacements> entries_{};
};

}  // namespace pakupaku
