/*
 * Scans a UTF-8 XML part in place, chunk by chunk, and calls the XmlHandler with decoded text,
 * start tags with their attributes, and end tags. Scanner::run reads chunks into buf_ and moves
 * the unconsumed tail to the front. _scan then looks at the byte at pos_ and at where_
 * (declaration, prolog, content or epilog) and hands one token at a time to a step method. A step
 * either consumes its whole token and advances pos_ through _done, asks for more input, or fails,
 * and a failure makes scan_xml return false. Decoding overwrites the token's own bytes, so the
 * names, values and text given to the handler point into buf_, which the next read shifts or
 * reallocates.
 */
#include "io/xml/xml_scan.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "core/ascii.hpp"
#include "io/zip/entry_stream.hpp"

namespace vorn {
namespace {

// What a token step did: consumed its token, needs more input, or declines the part.
enum class Step { Done, More, Fail };

// A token longer than this, or this much input without an event, is left to expat (which
// refuses a part that goes XML_MAX_SILENT_BYTES without one).
constexpr size_t MAX_PENDING = XML_MAX_SILENT_BYTES / 2;
// _start_tag stores a name and a value for each attribute, so attrs_ holds at most 2 * MAX_ATTRS
// entries before its closing nulls; a 65th attribute declines the tag.
constexpr size_t MAX_ATTRS = 64;
constexpr ptrdiff_t MAX_REF = 12;  // "&#x10FFFF;" and a little room for leading zeros

// Byte classes in text and attribute values.
enum : uint8_t { PLAIN, LT, AMP, BRACKET, CR, BAD, WIDE, WHITE };
// Name characters of ASCII names.
enum : uint8_t { NAME_START = 1, NAME_CHAR = 2 };

// Bytes below 0x20 are BAD and bytes from 0x80 up are WIDE (UTF-8 lead or continuation bytes). Tab
// and LF are then reclassed WHITE, CR gets its own class for line-end normalisation, and '<', '&'
// and ']' mark the places where text or values need attention. Space stays PLAIN.
constexpr std::array<uint8_t, 256> _byte_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = PLAIN;
    if (c < 0x20)
      k = BAD;
    else if (c >= 0x80)
      k = WIDE;
    t[static_cast<size_t>(c)] = k;
  }
  t['\t'] = WHITE;
  t['\n'] = WHITE;
  t['\r'] = CR;
  t['<'] = LT;
  t['&'] = AMP;
  t[']'] = BRACKET;
  return t;
}
constexpr std::array<uint8_t, 256> BYTE_CLASS = _byte_classes();

// Only ASCII letters, '_' and ':' may start a name; digits, '-' and '.' may only follow. Every
// byte of 0x80 or more has class 0, so a non-ASCII name stops early and the caller's next check
// declines it.
constexpr std::array<uint8_t, 256> _name_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = NAME_START | NAME_CHAR;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = NAME_START | NAME_CHAR;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = NAME_CHAR;
  t['_'] = t[':'] = NAME_START | NAME_CHAR;
  t['-'] = t['.'] = NAME_CHAR;
  return t;
}
constexpr std::array<uint8_t, 256> NAME_CLASS = _name_classes();

inline unsigned char _u(char c) {
  return static_cast<unsigned char>(c);
}
inline bool _space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
inline bool _name_start(char c) {
  return NAME_CLASS[_u(c)] & NAME_START;
}
inline bool _name_char(char c) {
  return NAME_CLASS[_u(c)] & NAME_CHAR;
}

// The end of the ASCII name starting at p (p itself when there is none).
inline char* _name_end(char* p, const char* e) {
  // For example, "a:b1 x" stops at the space and returns p + 4, and a leading digit returns p
  // unchanged.
  if (p == e || !_name_start(*p)) return p;
  ++p;
  while (p < e && _name_char(*p)) ++p;
  return p;
}

// Bytes of the XML character encoded in UTF-8 at p (a lead byte of 0x80 or more): 2 to 4, 0
// when invalid (overlong, a surrogate, U+FFFE, U+FFFF, beyond U+10FFFF), -1 when e cuts it.
int _utf8(const char* p, const char* e) {
  unsigned c = _u(p[0]);
  int n = 0;
  unsigned lo = 0x80, hi = 0xBF;
  // lo and hi narrow the second byte's range. After E0 it must be A0..BF (lower is overlong),
  // after ED 80..9F (higher is a surrogate), after F0 90..BF (lower is overlong), after F4 80..8F
  // (higher is beyond U+10FFFF). Lead bytes C0, C1 and F5 upward return 0.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The bytes present are checked before the length, so a sequence already invalid fails at once
  // instead of waiting. For example, E2 41 at the buffer's end returns 0, while a lone E2 returns
  // -1.
  ptrdiff_t have = e - p;
  if (have > 1 && (_u(p[1]) < lo || _u(p[1]) > hi)) return 0;
  for (ptrdiff_t i = 2; i < n && i < have; ++i)
    if ((_u(p[i]) & 0xC0) != 0x80) return 0;
  if (have < n) return -1;
  // EF BF BE and EF BF BF encode U+FFFE and U+FFFF, which are not XML characters; have >= 3 here,
  // so p[2] exists.
  if (c == 0xEF && _u(p[1]) == 0xBF && _u(p[2]) >= 0xBE) return 0;
  return n;
}

// Allows tab, LF and CR, and every other code point up to U+10FFFF except the remaining controls,
// the surrogates, U+FFFE and U+FFFF.
bool _xml_char(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a code point at most 0x10FFFF. For example, U+00E9 writes 0xC0 | (0xE9 >> 6) = C3, then
// 0x80 | (0xE9 & 0x3F) = A9.
char* _put_utf8(char* w, uint32_t c) {
  if (c < 0x80) {
    *w++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *w++ = static_cast<char>(0xC0 | (c >> 6));
    *w++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (c >> 12));
    *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (c >> 18));
    *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return w;
}

// Decodes the reference starting at r ('&') and writes its character at w (never past r's
// end: a reference is longer than its character). Returns the bytes it took, 0 for one that is
// not taken (an unknown entity, a character outside XML's), -1 when e may cut it short.
ptrdiff_t _reference(const char* r, const char* e, char*& w, bool complete) {
  // The ';' is only searched for within MAX_REF bytes, so a reference with more leading zeros than
  // that is refused even when it is complete.
  const char* lim = e - r > MAX_REF ? r + MAX_REF : e;
  const char* semi =
      static_cast<const char*>(std::memchr(r + 1, ';', static_cast<size_t>(lim - r - 1)));
  // With no ';' in reach, -1 asks for more input only while input may still come and fewer than
  // MAX_REF bytes are buffered; otherwise the reference is refused.
  if (!semi) return (!complete && e - r < MAX_REF) ? -1 : 0;
  std::string_view name(r + 1, static_cast<size_t>(semi - r - 1));
  char c = 0;
  if (name == "lt")
    c = '<';
  else if (name == "gt")
    c = '>';
  else if (name == "amp")
    c = '&';
  else if (name == "apos")
    c = '\'';
  else if (name == "quot")
    c = '"';
  if (c) {
    *w++ = c;
    return semi + 1 - r;
  }
  // Numeric forms are "#x" plus hex digits or "#" plus decimal digits; "#", "#x" or any other
  // character returns 0.
  if (name.size() < 2 || name[0] != '#') return 0;
  uint32_t v = 0;
  if (name[1] == 'x') {
    if (name.size() < 3) return 0;
    for (size_t i = 2; i < name.size(); ++i) {
      char d = name[i];
      uint32_t x;
      if (d >= '0' && d <= '9')
        x = static_cast<uint32_t>(d - '0');
      else if (d >= 'a' && d <= 'f')
        x = static_cast<uint32_t>(d - 'a' + 10);
      else if (d >= 'A' && d <= 'F')
        x = static_cast<uint32_t>(d - 'A' + 10);
      else
        return 0;
      v = v * 16 + x;
      // Checking after each digit keeps v from overflowing; "&#x110000;" reaches 0x110000 at its
      // last digit and returns 0.
      if (v > 0x10FFFF) return 0;
    }
  } else {
    for (size_t i = 1; i < name.size(); ++i) {
      char d = name[i];
      if (d < '0' || d > '9') return 0;
      v = v * 10 + static_cast<uint32_t>(d - '0');
      if (v > 0x10FFFF) return 0;
    }
  }
  // For example, "&#x41;" gives v = 0x41, writes 'A' and returns 6, while "&#0;" stops here
  // because 0 is not an XML character.
  if (!_xml_char(v)) return 0;
  w = _put_utf8(w, v);
  return semi + 1 - r;
}

// Whether [p, e) holds only XML characters in valid UTF-8.
bool _valid_chars(const char* p, const char* e) {
  // Used for comments, CDATA sections and processing instructions, whose bytes are not decoded.
  // Tab, LF and CR pass, other controls fail, and a sequence cut at e fails too, because e is the
  // token's own end.
  while (p < e) {
    uint8_t k = BYTE_CLASS[_u(*p)];
    if (k == BAD) return false;
    if (k == WIDE) {
      int n = _utf8(p, e);
      if (n <= 0) return false;
      p += n;
    } else {
      ++p;
    }
  }
  return true;
}

// Decodes an attribute value in place, as XML normalises it: references replaced, each
// literal tab, line end or carriage return (a CR LF pair counting once) turned into a space.
bool _attr_value(char* r, const char* e, char*& w) {
  // w trails r because no output is longer than its input, so the value is rewritten in the same
  // buffer; e is the closing quote.
  while (r < e) {
    switch (BYTE_CLASS[_u(*r)]) {
      case PLAIN:
      case BRACKET:
        *w++ = *r++;
        break;
      case WHITE:
        *w++ = ' ';
        ++r;
        break;
      case CR:
        *w++ = ' ';
        // For example, "a\r\nb" becomes "a b": the pair advances r by 2 and writes one space.
        r += (r + 1 < e && r[1] == '\n') ? 2 : 1;
        break;
      case AMP: {
        // complete is true because the whole value lies before its closing quote, so a reference
        // with no ';' inside it is refused rather than waited on.
        ptrdiff_t n = _reference(r, e, w, true);
        if (n <= 0) return false;
        r += n;
        break;
      }
      case WIDE: {
        int n = _utf8(r, e);
        if (n <= 0) return false;
        for (int i = 0; i < n; ++i) *w++ = *r++;
        break;
      }
      default:  // '<' and control characters
        return false;
    }
  }
  return true;
}

// Returns the name after its last colon: "x:c" gives "c", and a name without a colon is returned
// whole.
std::string_view _local(const char* name, const char* end) {
  const char* start = name;
  for (const char* p = name; p < end; ++p)
    if (*p == ':') start = p + 1;
  return std::string_view(start, static_cast<size_t>(end - start));
}

bool _starts(const char* p, const char* e, std::string_view s) {
  return static_cast<size_t>(e - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// memchr finds each candidate first byte, then the full string is compared. last is the final
// position where s still fits, so no compare reads past e.
const char* _find(const char* p, const char* e, std::string_view s) {
  if (e - p < static_cast<ptrdiff_t>(s.size())) return nullptr;
  const char* last = e - s.size();
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, s[0], static_cast<size_t>(last - p + 1)));
    if (!p) return nullptr;
    if (std::memcmp(p, s.data(), s.size()) == 0) return p;
    ++p;
  }
  return nullptr;
}

// Holds one part's buffer and parse state. names_ and name_at_ form the stack of open elements
// that end tags are checked against.
class Scanner {
 public:
  explicit Scanner(XmlHandler& h) : h_(h) {}

  // Each pass moves the unconsumed bytes to the front, reads up to XML_CHUNK more and scans. Two
  // guards decline the part: a leftover larger than MAX_PENDING (an oversized token), and more
  // than MAX_PENDING bytes fed since the last pass that produced an event.
  bool run(const XmlReadFn& read) {
    buf_.resize(2 * XML_CHUNK);
    uint64_t fed = 0, fed_at_progress = 0, events = 0;
    for (;;) {
      size_t pending = end_ - pos_;
      if (pending > MAX_PENDING) return false;
      if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, pending);
        pos_ = 0;
        end_ = pending;
      }
      // The buffer always has room for one more chunk after the kept tail. The tail is at most
      // MAX_PENDING, which bounds how far buf_ grows.
      if (buf_.size() < end_ + XML_CHUNK) buf_.resize(end_ + XML_CHUNK);
      size_t n = read(buf_.data() + end_, XML_CHUNK);
      // The handler gets the byte total including this chunk before it receives any of the chunk's
      // events.
      h_.set_bytes_fed(fed + n);
      end_ += n;
      eof_ = n == 0;
      if (_scan() == Step::Fail || h_.stopped()) return false;
      // A read of 0 ends the input. The part is accepted only when the root has closed and every
      // byte has been consumed; _scan consumes trailing whitespace in the epilog.
      if (eof_) return where_ == Where::Epilog && pos_ == end_;
      // fed counts the bytes of chunks already scanned; fed_at_progress is its value at the last
      // pass whose events_ grew.
      fed += n;
      if (events_ != events) {
        events = events_;
        fed_at_progress = fed;
      } else if (fed - fed_at_progress > MAX_PENDING) {
        return false;
      }
    }
  }

 private:
  // Start is before the optional declaration, Prolog before the root, Content inside the root and
  // Epilog after it closes. Only Content takes text, end tags and CDATA.
  enum class Where { Start, Prolog, Content, Epilog };

  // Runs one token at a time until the buffer is empty or a step stops. A More at the end of input
  // becomes Fail, since no further bytes will finish the token.
  Step _scan() {
    while (pos_ < end_) {
      char* p = buf_.data() + pos_;
      char* e = buf_.data() + end_;
      Step s;
      if (where_ == Where::Start) {
        s = _declaration(p, e);
      } else if (*p != '<') {
        if (where_ == Where::Content) {
          s = _text(p, e);
        } else {
          // Outside the root, bytes that are not markup must be whitespace.
          if (!_space(*p)) return Step::Fail;
          ++pos_;
          continue;
        }
      } else if (e - p < 2) {
        // A '<' alone at the buffer's end needs the next byte to pick the token kind.
        s = Step::More;
      } else if (p[1] == '/') {
        s = _end_tag(p, e);
      } else if (p[1] == '!') {
        s = _bang(p, e);
      } else if (p[1] == '?') {
        s = _pi(p, e);
      } else {
        s = _start_tag(p, e);
      }
      if (s == Step::Done) continue;
      if (s == Step::More && eof_) return Step::Fail;
      return s;
    }
    return Step::Done;
  }

  // next must point into buf_; bytes before it count as consumed.
  void _done(const char* next) { pos_ = static_cast<size_t>(next - buf_.data()); }

  // An optional byte order mark and XML declaration of the UTF-8 form only.
  Step _declaration(char* p, char* e) {
    // Waits for 64 bytes so the BOM and "<?xml" tests see enough input; a shorter document is
    // tested once input has ended.
    if (e - p < 64 && !eof_) return Step::More;
    if (_starts(p, e, "\xEF\xBB\xBF")) p += 3;
    // Without a declaration the part moves to Prolog with only the BOM consumed. This includes
    // "<?xml-stylesheet", where p[5] is '-', and that tag then reaches _pi.
    if (!_starts(p, e, "<?xml") || e - p < 6 || !_space(p[5])) {
      where_ = Where::Prolog;
      _done(p);
      return Step::Done;
    }
    // The whole declaration must be buffered before any of it is checked.
    const char* end = _find(p, e, "?>");
    if (!end) return Step::More;
    const char* q = p + 5;
    auto spaces = [&] {
      const char* s = q;
      while (q < end && _space(*q)) ++q;
      return q > s;
    };
    // name="value" with either quote; the value's span in [vb, ve).
    const char *vb = nullptr, *ve = nullptr;
    auto pseudo = [&](std::string_view name) {
      // Checks the name, then '=' and an opening quote with no spaces between them; the value runs
      // to the matching quote, before "?>".
      if (!_starts(q, end, name) || end - q < static_cast<ptrdiff_t>(name.size()) + 2) return false;
      const char* r = q + name.size();
      if (*r != '=' || (r[1] != '"' && r[1] != '\'')) return false;
      vb = r + 2;
      ve = static_cast<const char*>(std::memchr(vb, r[1], static_cast<size_t>(end - vb)));
      if (!ve) return false;
      q = ve + 1;
      return true;
    };
    // version is required and must be "1.0"; encoding and standalone are optional, must come in
    // that order, and each needs whitespace before it.
    if (!spaces() || !pseudo("version") ||
        std::string_view(vb, static_cast<size_t>(ve - vb)) != "1.0")
      return Step::Fail;
    bool space = spaces();
    if (space && pseudo("encoding")) {
      // Only UTF-8 is accepted, in any letter case.
      if (!ascii_iequal(std::string_view(vb, static_cast<size_t>(ve - vb)), "utf-8"))
        return Step::Fail;
      space = spaces();
    }
    if (space && pseudo("standalone")) {
      std::string_view v(vb, static_cast<size_t>(ve - vb));
      if (v != "yes" && v != "no") return Step::Fail;
      spaces();
    }
    // Anything but trailing whitespace before "?>" declines the part.
    if (q != end) return Step::Fail;
    where_ = Where::Prolog;
    _done(end + 2);
    return Step::Done;
  }

  // Character data up to the next '<', delivered decoded; an unfinished piece at the end of the
  // input waits for more.
  Step _text(char* p, char* e) {
    // r reads and w writes. While nothing has needed decoding, w == r and plain runs are skipped
    // without copying; after the first reference or CR, later bytes shift left.
    char* r = p;
    char* w = p;
    // s stays More unless a '<' is met. A text run that reaches the buffer's end is delivered as
    // far as it was decoded, then the scanner waits for more input.
    Step s = Step::More;
    while (r < e) {
      if (w == r) {
        while (r < e && BYTE_CLASS[_u(*r)] == PLAIN) ++r;
        w = r;
      } else {
        while (r < e && BYTE_CLASS[_u(*r)] == PLAIN) *w++ = *r++;
      }
      if (r == e) break;
      uint8_t k = BYTE_CLASS[_u(*r)];
      if (k == LT) {
        s = Step::Done;
        break;
      }
      if (k == WHITE) {
        *w++ = *r++;
      } else if (k == CR) {
        // A CR as the last buffered byte waits, because a following LF would join it into one line
        // end.
        if (r + 1 == e && !eof_) break;
        *w++ = '\n';
        // For example, "a\r\nb" is delivered as "a\nb".
        r += (r + 1 < e && r[1] == '\n') ? 2 : 1;
      } else if (k == BRACKET) {
        // ']' needs two more bytes to tell "]]>", which text may not contain, from a plain
        // bracket.
        if (e - r < 3 && !eof_) break;
        if (e - r >= 3 && r[1] == ']' && r[2] == '>') return Step::Fail;
        *w++ = *r++;
      } else if (k == AMP) {
        // eof_ serves as complete: while more input may come, a short unterminated reference waits
        // (-1), and 0 declines the part.
        ptrdiff_t n = _reference(r, e, w, eof_);
        if (n < 0) break;
        if (n == 0) return Step::Fail;
        r += n;
      } else if (k == WIDE) {
        int n = _utf8(r, e);
        // A sequence cut by the buffer's end waits for more input; an invalid one, or a cut one at
        // the end of input, declines the part.
        if (n < 0 && !eof_) break;
        if (n <= 0) return Step::Fail;
        for (int i = 0; i < n; ++i) *w++ = *r++;
      } else {
        // BAD bytes, the control characters, decline the part.
        return Step::Fail;
      }
    }
    // Only up to r is consumed; a byte left unread after a break, such as a trailing CR, is
    // scanned again after the next read.
    _deliver(p, w);
    _done(r);
    return h_.stopped() ? Step::Fail : s;
  }

  // An empty piece is no event. A non-empty piece counts as progress even when the handler does
  // not want text.
  void _deliver(const char* p, const char* w) {
    if (w == p) return;
    ++events_;
    if (h_.want_text() && !h_.stopped()) h_.on_text(p, static_cast<int>(w - p));
  }

  // Parses a start tag or an empty-element tag. It decodes attribute values in place and
  // null-terminates names and values inside buf_, so attrs_ can pass them to on_start as C
  // strings.
  Step _start_tag(char* p, char* e) {
    if (where_ == Where::Epilog) return Step::Fail;
    // The closing '>', outside quoted values.
    char* gt = p + 1;
    // Quotes are tracked so that a '>' inside an attribute value does not end the tag.
    for (char quote = 0; gt < e; ++gt) {
      char c = *gt;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (gt == e) return Step::More;
    // A '/' right before '>' marks an empty element, as in "<c r='A1'/>"; be then leaves the slash
    // out of the attribute area.
    bool empty = gt[-1] == '/' && gt - 1 > p + 1;
    char* be = empty ? gt - 1 : gt;
    char* name = p + 1;
    char* name_end = _name_end(name, be);
    if (name_end == name) return Step::Fail;
    // The name must end at whitespace or at be, so "<a#b>" or a non-ASCII name declines the part.
    if (name_end < be && !_space(*name_end)) return Step::Fail;
    attrs_.clear();
    char* a = name_end;
    for (;;) {
      char* sp = a;
      while (a < be && _space(*a)) ++a;
      if (a == be) break;
      // Each attribute needs whitespace before it, so "<a x='1'y='2'>" declines.
      if (a == sp || attrs_.size() >= 2 * MAX_ATTRS) return Step::Fail;
      char* an = a;
      a = _name_end(a, be);
      if (a == an) return Step::Fail;
      char* an_end = a;
      while (a < be && _space(*a)) ++a;
      if (a == be || *a != '=') return Step::Fail;
      ++a;
      while (a < be && _space(*a)) ++a;
      if (a == be || (*a != '"' && *a != '\'')) return Step::Fail;
      char quote = *a++;
      char* ve = static_cast<char*>(std::memchr(a, quote, static_cast<size_t>(be - a)));
      if (!ve) return Step::Fail;
      char* w = a;
      // The byte after the name is whitespace or '=' and has already been read. The decoded value
      // ends at or before its closing quote, so the two terminators below overwrite nothing still
      // needed.
      if (!_attr_value(a, ve, w)) return Step::Fail;
      *an_end = '\0';
      *w = '\0';
      attrs_.push_back(an);
      attrs_.push_back(a);
      a = ve + 1;
    }
    // A repeated attribute name declines the part; the pairwise check is bounded by MAX_ATTRS.
    for (size_t i = 0; i < attrs_.size(); i += 2)
      for (size_t j = i + 2; j < attrs_.size(); j += 2)
        if (std::strcmp(attrs_[i], attrs_[j]) == 0) return Step::Fail;
    attrs_.push_back(nullptr);
    attrs_.push_back(nullptr);
    // The depth limit is checked before anything is pushed, and it applies to empty elements too,
    // although they are never pushed.
    if (name_at_.size() >= static_cast<size_t>(XML_MAX_DEPTH)) return Step::Fail;
    std::string_view local = _local(name, name_end);
    // Only non-empty elements go on the name stack; an empty element opens and closes within this
    // call.
    if (!empty) {
      name_at_.push_back(names_.size());
      names_.append(name, name_end);
    }
    where_ = Where::Content;
    *name_end = '\0';
    // pos_ moves past the tag before the callbacks run.
    _done(gt + 1);
    ++events_;
    h_.on_start(local, attrs_.data());
    if (h_.stopped()) return Step::Fail;
    if (empty) {
      ++events_;
      h_.on_end(local);
      if (h_.stopped()) return Step::Fail;
      // An empty root element completes the document at once.
      if (name_at_.empty()) where_ = Where::Epilog;
    }
    return Step::Done;
  }

  // Compares the name with the innermost open element byte for byte, so "</x:row>" closes only
  // "<x:row>" and not "<row>".
  Step _end_tag(char* p, char* e) {
    // Content is the only state in which elements are open, so name_at_.back() below always has an
    // element.
    if (where_ != Where::Content) return Step::Fail;
    char* gt = static_cast<char*>(std::memchr(p + 2, '>', static_cast<size_t>(e - p - 2)));
    if (!gt) return Step::More;
    char* name = p + 2;
    char* name_end = _name_end(name, gt);
    if (name_end == name) return Step::Fail;
    // Only whitespace may follow the name, as in "</row >".
    for (char* q = name_end; q < gt; ++q)
      if (!_space(*q)) return Step::Fail;
    size_t at = name_at_.back();
    if (std::string_view(names_).substr(at) !=
        std::string_view(name, static_cast<size_t>(name_end - name)))
      return Step::Fail;
    names_.resize(at);
    name_at_.pop_back();
    if (name_at_.empty()) where_ = Where::Epilog;
    _done(gt + 1);
    ++events_;
    h_.on_end(_local(name, name_end));
    return h_.stopped() ? Step::Fail : Step::Done;
  }

  // Comments anywhere; CDATA sections in content.
  Step _bang(char* p, char* e) {
    // Nine bytes cover "<![CDATA[", the longer of the two openings.
    if (e - p < 9 && !eof_) return Step::More;
    if (_starts(p, e, "<!--")) {
      const char* q = p + 4;
      // Finds the first "--", which must be followed by '>'. e - q < 3 waits until the byte after
      // the pair is buffered.
      for (;;) {
        q = static_cast<const char*>(std::memchr(q, '-', static_cast<size_t>(e - q)));
        if (!q || e - q < 3) return Step::More;
        if (q[1] == '-') break;
        ++q;
      }
      if (q[2] != '>' || !_valid_chars(p + 4, q)) return Step::Fail;
      _done(q + 3);
      return Step::Done;
    }
    // CDATA is taken only in Content; in the prolog or epilog it declines the part.
    if (where_ == Where::Content && _starts(p, e, "<![CDATA[")) {
      const char* end = _find(p + 9, e, "]]>");
      if (!end) return Step::More;
      if (!_valid_chars(p + 9, end)) return Step::Fail;
      char* w = p;
      // Copies the section's text over its own opening, turning CR and CR LF into LF;
      // "<![CDATA[a<b]]>" delivers "a<b".
      for (const char* r = p + 9; r < end;) {
        if (*r == '\r') {
          *w++ = '\n';
          r += (r + 1 < end && r[1] == '\n') ? 2 : 1;
        } else {
          *w++ = *r++;
        }
      }
      _done(end + 3);
      _deliver(p, w);
      return h_.stopped() ? Step::Fail : Step::Done;
    }
    return Step::Fail;
  }

  // Processing instructions, which the handler does not see.
  Step _pi(char* p, char* e) {
    // The target must be an ASCII name without a colon that is not "xml" in any case, followed by
    // whitespace or directly by "?>".
    const char* end = _find(p + 2, e, "?>");
    if (!end) return Step::More;
    char* target = p + 2;
    char* target_end = _name_end(target, const_cast<char*>(end));
    std::string_view t(target, static_cast<size_t>(target_end - target));
    if (t.empty() || t.find(':') != std::string_view::npos || ascii_iequal(t, "xml"))
      return Step::Fail;
    if (target_end < end && !_space(*target_end)) return Step::Fail;
    if (!_valid_chars(target_end, end)) return Step::Fail;
    _done(end + 2);
    return Step::Done;
  }

  XmlHandler& h_;
  std::vector<char> buf_;
  // buf_[pos_, end_) is the unconsumed input; the next read discards the bytes before pos_.
  size_t pos_ = 0, end_ = 0;
  // Set when the last read returned nothing; steps then stop waiting for input.
  bool eof_ = false;
  Where where_ = Where::Start;
  std::string names_;               // the open elements' names, one after another
  std::vector<size_t> name_at_;     // where each open element's name starts in names_
  std::vector<const char*> attrs_;  // name, value, ..., nullptr, nullptr
  // Counts the events delivered; run compares it across reads to catch input that yields none.
  uint64_t events_ = 0;
};

}  // namespace

// A fresh Scanner for each call, so no state carries over between parts.
bool scan_xml(const XmlReadFn& read, XmlHandler& handler) {
  Scanner s(handler);
  return s.run(read);
}

bool scan_entry(const ZipArchive& zip, std::string_view name, const EntryLimits& limits,
                XmlHandler& handler, SpareThreads* spare) {
  EntryStream stream(zip, name, limits, spare);
  // The entry stream's read supplies the chunks.
  return scan_xml([&](char* buf, size_t cap) { return stream.read(buf, cap); }, handler);
}

}  // namespace vorn
