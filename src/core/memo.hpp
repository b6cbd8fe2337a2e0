// Values worked out once per key: columns repeat a few texts and codes down many rows, so a
// pass over them asks the same question again and again.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <utility>

namespace vorn {

// The value `make()` gives for `key`, made at the key's first call and kept in `made`. A `make`
// that throws leaves nothing kept.
template <class Key, class Result, class Make>
const Result& memoized(absl::flat_hash_map<Key, Result>& made, const Key& key, Make&& make) {
  if (auto it = made.find(key); it != made.end()) return it->second;
  return made.emplace(key, std::forward<Make>(make)()).first->second;
}

}  // namespace vorn
