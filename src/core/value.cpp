#include "core/value.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include <atomic>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>

#include "core/number_text.hpp"

namespace vorn {
namespace {

// Slots that never move once filled, so that readers need no lock: block k holds
// 2^(k + BASE_BITS) slots, and slot i lives in the block of the highest bit of i + 2^BASE_BITS.
// Slots are added under the owning pool's lock; a reader only reads slots whose index it got
// from the pool (directly or through data handed over from the thread that got it).
template <class T>
class StableSlots {
 public:
  StableSlots() = default;
  StableSlots(const StableSlots&) = delete;
  StableSlots& operator=(const StableSlots&) = delete;
  ~StableSlots() {
    for (auto& b : blocks_) delete[] b.load(std::memory_order_relaxed);
  }

  const T& operator[](uint32_t i) const {
    auto [block, offset] = _place(i);
    return blocks_[block].load(std::memory_order_acquire)[offset];
  }

  // Appends under the pool's lock; returns the new slot's index.
  uint32_t push(T value) {
    if (size_ > std::numeric_limits<uint32_t>::max()) throw std::length_error("too many texts");
    uint32_t i = static_cast<uint32_t>(size_);
    auto [block, offset] = _place(i);
    T* slots = blocks_[block].load(std::memory_order_relaxed);
    if (!slots) {
      slots = new T[uint64_t{1} << (block + BASE_BITS)];
      blocks_[block].store(slots, std::memory_order_release);
    }
    slots[offset] = std::move(value);
    ++size_;
    return i;
  }

 private:
  static constexpr int BASE_BITS = 10;
  static constexpr int BLOCKS = 33 - BASE_BITS;

  static std::pair<size_t, uint64_t> _place(uint32_t i) {
    uint64_t j = uint64_t{i} + (uint64_t{1} << BASE_BITS);
    int top = std::bit_width(j) - 1;
    return {static_cast<size_t>(top - BASE_BITS), j - (uint64_t{1} << top)};
  }

  std::atomic<T*> blocks_[BLOCKS] = {};
  uint64_t size_ = 0;
};

// The pools are shared by every thread: lookups take a shared lock, additions an exclusive one,
// and reading a text by its id takes none.
struct TextPool {
  StableSlots<std::string> texts;
  absl::flat_hash_map<std::string_view, TextId> index;
  std::shared_mutex lock;
};

struct TuplePool {
  StableSlots<std::vector<std::string>> tuples;
  absl::flat_hash_map<std::string, TextId> index;  // key: parts joined by '\x1f'
  std::mutex lock;
};

TextPool& _texts() {
  static TextPool pool;
  return pool;
}

TuplePool& _tuples() {
  static TuplePool pool;
  return pool;
}

// Texts this thread interned lately, viewing the pool's own strings: a repeated text is found
// without touching the shared lock.
constexpr size_t RECENT_TEXTS = 4096;
thread_local absl::flat_hash_map<std::string_view, TextId> recent_texts;

bool _is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

TextId intern_text(std::string_view s) {
  auto seen = recent_texts.find(s);
  if (seen != recent_texts.end()) return seen->second;
  TextPool& p = _texts();
  std::optional<std::pair<std::string_view, TextId>> entry;
  {
    std::shared_lock read(p.lock);
    auto it = p.index.find(s);
    if (it != p.index.end()) entry = *it;
  }
  if (!entry) {
    std::unique_lock write(p.lock);
    auto it = p.index.find(s);  // another thread may have added it meanwhile
    if (it == p.index.end()) {
      TextId id = p.texts.push(std::string(s));
      it = p.index.emplace(std::string_view(p.texts[id]), id).first;
    }
    entry = *it;
  }
  if (recent_texts.size() >= RECENT_TEXTS) recent_texts.clear();
  recent_texts.insert(*entry);
  return entry->second;
}

const std::string& text_of(TextId id) {
  return _texts().texts[id];
}

TextId intern_tuple(const std::vector<std::string>& parts) {
  TuplePool& p = _tuples();
  std::string key;
  for (const auto& s : parts) {
    key += s;
    key += '\x1f';
  }
  std::lock_guard hold(p.lock);
  auto it = p.index.find(key);
  if (it != p.index.end()) return it->second;
  TextId id = p.tuples.push(parts);
  p.index.emplace(std::move(key), id);
  return id;
}

const std::vector<std::string>& tuple_of(TextId id) {
  return _tuples().tuples[id];
}

Value::Value(double v) : kind_(Kind::Real), d_(v) {
  if (std::isnan(v)) {
    kind_ = Kind::Missing;
    i_ = 0;
  }
}

Value Value::tuple(const std::vector<std::string>& parts) {
  Value v;
  v.kind_ = Kind::Tuple;
  v.id_ = intern_tuple(parts);
  return v;
}

Value Value::boolean(bool b) {
  return Value(b);
}

Value Value::from_text_id(TextId id) {
  Value v;
  v.kind_ = Kind::Text;
  v.id_ = id;
  return v;
}

const std::string& Value::as_text() const {
  assert(is_text() && "as_text on a value that is not a text");
  return text_of(id_);
}
const std::vector<std::string>& Value::as_tuple() const {
  assert(is_tuple() && "as_tuple on a value that is not a tuple");
  return tuple_of(id_);
}

double Value::number() const {
  switch (kind_) {
    case Kind::Int:
    case Kind::Bool:
      return static_cast<double>(i_);
    case Kind::Real:
      return d_;
    default:
      return std::nan("");
  }
}

Value Value::to_number() const {
  switch (kind_) {
    case Kind::Int:
    case Kind::Real:
      return *this;
    case Kind::Bool:
      return Value::integer(i_);
    case Kind::Text:
      return parse_number(as_text());
    default:
      return Value();
  }
}

std::string Value::to_text() const {
  switch (kind_) {
    case Kind::Missing:
      return "nan";
    case Kind::Int:
      return std::to_string(i_);
    case Kind::Real:
      return format_real(d_);
    case Kind::Text:
      return as_text();
    case Kind::Bool:
      return i_ ? "True" : "False";
    case Kind::Tuple: {
      const auto& parts = as_tuple();
      std::string out = "(";
      for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += ", ";
        out += "'" + parts[k] + "'";
      }
      if (parts.size() == 1) out += ",";
      return out + ")";
    }
  }
  return "";
}

bool Value::_equals(const Value& o) const {
  if (kind_ == Kind::Missing || o.kind_ == Kind::Missing) return false;
  // A boolean equals only the same boolean: a TRUE read from a workbook is not the code 1.
  if (kind_ == Kind::Bool || o.kind_ == Kind::Bool) return kind_ == o.kind_ && i_ == o.i_;
  bool num_a = kind_ == Kind::Int || kind_ == Kind::Real;
  bool num_b = o.kind_ == Kind::Int || o.kind_ == Kind::Real;
  if (num_a || num_b) {
    if (!(num_a && num_b)) return false;
    if (kind_ != Kind::Real && o.kind_ != Kind::Real) return i_ == o.i_;
    return number() == o.number();
  }
  return kind_ == o.kind_ && id_ == o.id_;
}

size_t Value::hash() const {
  switch (kind_) {
    case Kind::Missing:
      return 0x9e3779b97f4a7c15ULL;
    case Kind::Int:
    case Kind::Bool:
      return absl::HashOf(i_);
    case Kind::Real: {
      double r = d_;
      if (r == std::trunc(r) && std::abs(r) < 9.2e18) return absl::HashOf(static_cast<int64_t>(r));
      return absl::HashOf(r);
    }
    case Kind::Text:
      return absl::HashOf(uint8_t{1}, id_);
    case Kind::Tuple:
      return absl::HashOf(uint8_t{2}, id_);
  }
  return 0;
}

Value parse_number(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && _is_space(s[b])) ++b;
  while (e > b && _is_space(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (s.empty()) return Value();
  std::string_view body = s;
  if (body.front() == '+') body.remove_prefix(1);
  if (body.empty()) return Value();
  // Whole numbers written with digits only stay integers.
  bool digits_only = true;
  for (size_t k = 0; k < body.size(); ++k) {
    char c = body[k];
    if (!(c >= '0' && c <= '9') && !(k == 0 && c == '-' && body.size() > 1)) {
      digits_only = false;
      break;
    }
  }
  if (digits_only) {
    int64_t v = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    if (r.ec == std::errc() && r.ptr == body.data() + body.size()) return Value::integer(v);
  }
  double d = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), d);
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    if (r.ec == std::errc::result_out_of_range)
      return Value(std::strtod(std::string(body).c_str(), nullptr));
    return Value();
  }
  return Value(d);
}

}  // namespace vorn
