#include "core/value.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include <charconv>
#include <cmath>
#include <deque>

#include "core/number_text.hpp"

namespace vorn {
namespace {

struct TextPool {
  std::deque<std::string> texts;
  absl::flat_hash_map<std::string_view, TextId> index;
};

struct TuplePool {
  std::deque<std::vector<std::string>> tuples;
  absl::flat_hash_map<std::string, TextId> index;  // key: parts joined by '\x1f'
};

TextPool& _texts() {
  static TextPool pool;
  return pool;
}

TuplePool& _tuples() {
  static TuplePool pool;
  return pool;
}

bool _is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

TextId intern_text(std::string_view s) {
  TextPool& p = _texts();
  auto it = p.index.find(s);
  if (it != p.index.end()) return it->second;
  p.texts.emplace_back(s);
  TextId id = static_cast<TextId>(p.texts.size() - 1);
  p.index.emplace(std::string_view(p.texts.back()), id);
  return id;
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
  auto it = p.index.find(key);
  if (it != p.index.end()) return it->second;
  p.tuples.push_back(parts);
  TextId id = static_cast<TextId>(p.tuples.size() - 1);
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
  Value v;
  v.kind_ = Kind::Bool;
  v.i_ = b ? 1 : 0;
  return v;
}

Value Value::from_text_id(TextId id) {
  Value v;
  v.kind_ = Kind::Text;
  v.id_ = id;
  return v;
}

const std::string& Value::as_text() const {
  return text_of(id_);
}
const std::vector<std::string>& Value::as_tuple() const {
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

bool Value::operator==(const Value& o) const {
  if (kind_ == Kind::Missing || o.kind_ == Kind::Missing) return false;
  bool num_a = kind_ == Kind::Int || kind_ == Kind::Real || kind_ == Kind::Bool;
  bool num_b = o.kind_ == Kind::Int || o.kind_ == Kind::Real || o.kind_ == Kind::Bool;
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
