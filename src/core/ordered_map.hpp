// An insertion-ordered map: the declarative tables and the per-dataset results keep their order.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

// Keeps pairs in a vector in insertion order; every lookup is a linear scan comparing keys with
// ==. Inserting may reallocate and invalidate iterators and references.
template <class K, class V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  // A key repeated in the list keeps its first position and takes its last value.
  OrderedMap(std::initializer_list<value_type> items) {
    for (const auto& kv : items) insert_or_assign(kv.first, kv.second);
  }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  iterator find(const K& key) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->first == key) return it;
    return items_.end();
  }
  const_iterator find(const K& key) const {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->first == key) return it;
    return items_.end();
  }
  bool contains(const K& key) const { return find(key) != end(); }

  V& at(const K& key) {
    auto it = find(key);
    // at() throws std::out_of_range where operator[] would append.
    if (it == end()) throw std::out_of_range("key not found");
    return it->second;
  }
  const V& at(const K& key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("key not found");
    return it->second;
  }
  // The value of `key`, appended with a default value when absent.
  V& operator[](const K& key) {
    auto it = find(key);
    if (it != end()) return it->second;
    items_.emplace_back(key, V{});
    return items_.back().second;
  }
  // Assigns through operator[], so an existing key keeps its place and a new one goes to the end.
  void insert_or_assign(const K& key, V value) { (*this)[key] = std::move(value); }
  void erase(const K& key) {
    auto it = find(key);
    // Erasing shifts the later pairs down, so the rest keep their order; an absent key is ignored.
    if (it != end()) items_.erase(it);
  }
  std::vector<K> keys() const {
    std::vector<K> out;
    for (const auto& kv : items_) out.push_back(kv.first);
    return out;
  }

 private:
  std::vector<value_type> items_;
};

}  // namespace vorn
