/*
 * Passes an XML part through to a sink as its bytes arrive, letting a handler rewrite chosen tags.
 * feed appends each piece to pending_ and calls _token until a token is incomplete. _token finds
 * the next '<', skips declarations, comments and CDATA, and hands tags to _start_tag or _end_tag,
 * which keep the stack of open names and call the handler with this object as its cursor. The
 * handler's insert_before and replace_tag write through _emit_to, which forwards untouched bytes
 * up to a given point. All offsets count from the start of the part; pending_ holds the bytes from
 * base_ on, so an offset maps to pending_[offset - base_].
 */
#include "io/xml/tag_splice.hpp"

#include <cstring>

#include "core/errors.hpp"
#include "core/utf8.hpp"

namespace vorn {
namespace {

constexpr int MAX_DEPTH = 256;
// An unfinished token may hold at most 8 MiB of buffered bytes before feed gives up.
constexpr uint64_t MAX_TOKEN_BYTES = 8u << 20;
// Once this many already-passed-on bytes sit at the front of pending_, they are erased and base_
// moves up.
constexpr size_t COMPACT_BYTES = 1u << 20;

bool _space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Appends an attribute value with its entity and character references resolved; false for a
// reference that is not one.
bool _append_decoded(std::string& out, std::string_view v) {
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      // Attribute value normalisation: line breaks and tabs read as spaces.
      out += (v[i] == '\n' || v[i] == '\r' || v[i] == '\t') ? ' ' : v[i];
      continue;
    }
    size_t semi = v.find(';', i);
    if (semi == std::string_view::npos) return false;
    std::string_view ref = v.substr(i + 1, semi - i - 1);
    i = semi;
    if (ref == "amp")
      out += '&';
    else if (ref == "lt")
      out += '<';
    else if (ref == "gt")
      out += '>';
    else if (ref == "quot")
      out += '"';
    else if (ref == "apos")
      out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      unsigned long code = 0;
      char* end = nullptr;
      // Only a lower-case 'x' marks hex: "&#x41;" parses "41" in base 16 and appends U+0041, while
      // "&#X41;" parses "X41" in base 10 and fails.
      std::string digits(ref.substr(ref[1] == 'x' ? 2 : 1));
      code = std::strtoul(digits.c_str(), &end, ref[1] == 'x' ? 16 : 10);
      // Empty digits, trailing characters, a zero code or a code beyond the Unicode range make the
      // whole value fail.
      if (digits.empty() || *end != '\0' || code == 0 || code > 0x10FFFF) return false;
      append_utf8(out, static_cast<uint32_t>(code));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

TagSplicer::TagSplicer(std::string part, SpliceHandler& handler, Sink sink)
    : part_(std::move(part)), handler_(handler), sink_(std::move(sink)) {}

void TagSplicer::_throw(const std::string& why) const {
  throw WorkbookError("malformed XML in " + part_ + ": " + why);
}

std::string_view TagSplicer::tag() const {
  // Valid while the current tag is still in pending_, which holds during the handler's callbacks
  // for it, because compaction happens only after tokens are handled.
  return std::string_view(pending_).substr(tag_offset_ - base_, tag_length_);
}

void TagSplicer::_emit_to(uint64_t offset) {
  // Bytes already passed on, or skipped by replace_tag, are never sent twice.
  if (offset <= emitted_) return;
  sink_(std::string_view(pending_).substr(emitted_ - base_, offset - emitted_));
  emitted_ = offset;
}

void TagSplicer::insert_before(std::string_view text) {
  // Flushes the original bytes up to the tag first, so the text lands right before it; the tag
  // itself goes out later unchanged.
  _emit_to(tag_offset_);
  sink_(text);
}

void TagSplicer::replace_tag(std::string_view text) {
  _emit_to(tag_offset_);
  sink_(text);
  // Moving emitted_ past the tag drops its original bytes from the output.
  emitted_ = tag_offset_ + tag_length_;
}

void TagSplicer::fail(std::string reason) {
  // Only the first reason is kept; _token turns it into an exception once the current callback
  // returns.
  if (failed_) return;
  failed_ = true;
  error_ = std::move(reason);
}

bool TagSplicer::_attributes(std::string_view text) {
  attr_text_.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && _space(text[i])) ++i;
    if (i >= text.size()) break;
    size_t eq = text.find('=', i);
    if (eq == std::string_view::npos) return false;
    size_t name_end = eq;
    while (name_end > i && _space(text[name_end - 1])) --name_end;
    if (name_end == i) return false;
    size_t q = eq + 1;
    while (q < text.size() && _space(text[q])) ++q;
    if (q >= text.size() || (text[q] != '"' && text[q] != '\'')) return false;
    size_t close = text.find(text[q], q + 1);
    if (close == std::string_view::npos) return false;
    // Names and decoded values alternate in attr_text_: r="A1" s='2' gives r, A1, s, 2.
    attr_text_.emplace_back(text.substr(i, name_end - i));
    attr_text_.emplace_back();
    if (!_append_decoded(attr_text_.back(), text.substr(q + 1, close - q - 1))) return false;
    i = close + 1;
  }
  // The pointers are taken only after attr_text_ stops growing, since a reallocation could move
  // the strings; the trailing null ends the name/value list.
  attrs_.clear();
  for (const std::string& s : attr_text_) attrs_.push_back(s.c_str());
  attrs_.push_back(nullptr);
  return true;
}

void TagSplicer::_start_tag(size_t at, size_t end) {
  // pending_[at] is '<', pending_[end] is '>'.
  bool empty = pending_[end - 1] == '/';
  size_t name_end = at + 1;
  while (name_end < end && !_space(pending_[name_end]) && pending_[name_end] != '/' &&
         pending_[name_end] != '>')
    ++name_end;
  if (name_end == at + 1) _throw("a tag has no name");
  // A second element at depth 0 would be a second root.
  if (depth_ == 0 && seen_root_) _throw("content after the root element");
  seen_root_ = true;
  if (++depth_ > MAX_DEPTH) _throw("elements nested too deeply");
  // Sizing open_ to the depth makes its last string this element's name and drops names left from
  // deeper, closed elements.
  open_.resize(static_cast<size_t>(depth_));
  open_.back().assign(pending_, at + 1, name_end - at - 1);
  bool report = quiet_below_ == 0;
  // An unwanted element silences itself and all its descendants: quiet_below_ holds its depth
  // until that element closes.
  if (report && !handler_.wants(depth_)) quiet_below_ = depth_;
  report = report && quiet_below_ == 0;
  if (report) {
    tag_offset_ = base_ + at;
    tag_length_ = end + 1 - at;
    std::string_view attr_text(pending_.data() + name_end, end - name_end - (empty ? 1 : 0));
    if (!_attributes(attr_text)) _throw("an attribute is malformed");
    handler_.on_start(*this, open_.back().c_str(), attrs_.data());
  }
  if (empty) {
    if (report) {
      // An empty element's end is reported as a zero-length tag just after it, so insert_before or
      // replace_tag there put text after the element.
      tag_offset_ = base_ + end + 1;
      tag_length_ = 0;
      handler_.on_end(*this, open_.back().c_str());
    }
    if (quiet_below_ == depth_) quiet_below_ = 0;
    --depth_;
  }
}

void TagSplicer::_end_tag(size_t at, size_t end) {
  size_t name_end = end;
  while (name_end > at + 2 && _space(pending_[name_end - 1])) --name_end;
  std::string_view name(pending_.data() + at + 2, name_end - at - 2);
  // The name is compared with the innermost open name after trailing spaces are trimmed, so "</a
  // >" closes "a".
  if (depth_ == 0 || open_[static_cast<size_t>(depth_ - 1)] != name)
    _throw("an end tag does not match its start tag");
  if (quiet_below_ == 0) {
    tag_offset_ = base_ + at;
    tag_length_ = end + 1 - at;
    handler_.on_end(*this, open_[static_cast<size_t>(depth_ - 1)].c_str());
  }
  // Closing the element that silenced reporting turns reporting back on for its siblings.
  if (quiet_below_ == depth_) quiet_below_ = 0;
  --depth_;
}

bool TagSplicer::_token(bool last) {
  size_t pos = static_cast<size_t>(scanned_ - base_);
  const char* data = pending_.data();
  // Text between tags is never parsed: with no '<' left, the whole buffer counts as scanned.
  const void* lt = std::memchr(data + pos, '<', pending_.size() - pos);
  if (!lt) {
    scanned_ = base_ + pending_.size();
    return false;
  }
  size_t at = static_cast<size_t>(static_cast<const char*>(lt) - data);
  std::string_view rest(data + at, pending_.size() - at);
  auto skip_to = [&](std::string_view close) {
    size_t e = rest.find(close);
    if (e == std::string_view::npos) return false;
    scanned_ = base_ + at + e + close.size();
    return true;
  };
  // Marks the bytes before '<' as scanned, so they can be passed on even if this token must wait
  // for more input.
  scanned_ = base_ + at;
  // With fewer than 9 bytes left (the length of "<![CDATA[") and more input to come, a lone '<' or
  // a "<!" prefix waits, since the tests below could not yet tell a comment, CDATA and a
  // declaration apart.
  if (rest.size() < 9 && !last && (rest.starts_with("<!") || rest.size() < 2)) return false;
  if (rest.starts_with("<?")) {
    if (!skip_to("?>")) return false;
    std::string_view pi = rest.substr(0, static_cast<size_t>(scanned_ - base_ - at));
    size_t enc = pi.find("encoding");
    if (pi.starts_with("<?xml") && enc != std::string_view::npos) {
      std::string_view v = pi.substr(enc);
      size_t q = v.find_first_of("\"'");
      // Takes the five characters after the opening quote: encoding="UTF-8" passes, while "utf8",
      // any other name or a missing quote throws.
      std::string_view name = q == std::string_view::npos ? "" : v.substr(q + 1, 5);
      if (name != "UTF-8" && name != "utf-8") _throw("the part is not encoded as UTF-8");
    }
    return true;
  }
  // Comments and CDATA are skipped whole, so a '<' inside them is never taken for a tag.
  if (rest.starts_with("<!--")) return skip_to("-->");
  if (rest.starts_with("<![CDATA[")) return skip_to("]]>");
  if (rest.starts_with("<!")) _throw("a document type declaration is not allowed");
  // A tag: its end is the first '>' outside a quoted attribute value.
  char quote = 0;
  size_t end = std::string_view::npos;
  for (size_t i = 1; i < rest.size(); ++i) {
    char c = rest[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      end = i;
      break;
    } else if (c == '<') {
      _throw("a tag is not closed");
    }
  }
  // An unclosed tag returns false with scanned_ still at its '<', so the next feed scans it again
  // from there.
  if (end == std::string_view::npos) return false;
  if (rest[1] == '/')
    _end_tag(at, at + end);
  else
    _start_tag(at, at + end);
  // A reason stored by fail during the callbacks ends the scan here.
  if (failed_) throw WorkbookError("cannot annotate " + part_ + ": " + error_);
  scanned_ = base_ + at + end + 1;
  return true;
}

void TagSplicer::feed(const char* data, size_t size, bool last) {
  // Only the part's first two bytes are checked, for a UTF-16 byte order mark in either byte
  // order.
  if (base_ + pending_.size() == 0 && size >= 2) {
    auto b0 = static_cast<unsigned char>(data[0]), b1 = static_cast<unsigned char>(data[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
      throw WorkbookError("cannot annotate " + part_ + ": the part is not encoded as UTF-8");
  }
  pending_.append(data, size);
  while (scanned_ < base_ + pending_.size() && _token(last)) {
  }
  if (last) {
    // At the end, every byte must be scanned, every element closed and a root seen.
    if (scanned_ != base_ + pending_.size() || depth_ != 0 || !seen_root_)
      _throw("the part ends before its elements are closed");
    _emit_to(base_ + pending_.size());
    return;
  }
  if (base_ + pending_.size() - scanned_ > MAX_TOKEN_BYTES) _throw("an XML token is too long");
  // Only bytes before an unfinished token go out, so a handler can still insert text before that
  // tag once it is complete.
  _emit_to(scanned_);
  if (emitted_ - base_ >= COMPACT_BYTES) {
    pending_.erase(0, static_cast<size_t>(emitted_ - base_));
    base_ = emitted_;
  }
}

}  // namespace vorn
