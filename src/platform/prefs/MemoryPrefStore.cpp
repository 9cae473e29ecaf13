/*
 * Counts every flush attempt, then snapshots the live values unless failure is switched on.
 */
#include "platform/prefs/MemoryPrefStore.h"

namespace zv {

bool MemoryPrefStore::Flush() {
  ++flushCount_;
  if (flushFails_) return false;
  flushed_ = live_;
  return true;
}

}  // namespace zv
