/*
 * Drives expat over a part that arrives in pieces and copies the input to a sink, letting a
 * SpliceHandler replace tags or insert text at them. The callbacks record the current tag's byte
 * range as expat reports it. feed passes on every byte before the latest event, which is settled,
 * and keeps the rest in pending_. insert_before and replace_tag first flush the input up to the
 * current tag and then write their text, so the output keeps input order. A handler failure or
 * disallowed input stops expat, and feed then throws.
 */
#include "io/xml/xml_splice.hpp"

#include <expat.h>

#include <algorithm>
#include <cstring>

#include "core/ascii.hpp"
#include "core/errors.hpp"
#include "io/xml/xml_escape.hpp"

namespace vorn {
namespace {

// The start callback fails the pass for any element deeper than this.
constexpr int MAX_DEPTH = 256;
// Input the parser may hold without reporting an event; no token of a workbook part is this long.
constexpr uint64_t MAX_TOKEN_BYTES = 8u << 20;
// Passed-on bytes are dropped from the front of the buffer once this many have gathered.
constexpr size_t COMPACT_BYTES = 1u << 20;

}  // namespace

// Owns the expat parser, freed on destruction, and the byte range of the current tag as offsets in
// the whole part.
struct ParsedSplicer::ParserHolder {
  XML_Parser parser = nullptr;
  uint64_t tag_offset = 0;  // the current tag
  uint64_t tag_length = 0;
  ~ParserHolder() {
    if (parser) XML_ParserFree(parser);
  }
};

// The expat callbacks, with access to the splicer's state.
struct SpliceCallbacks {
  static ParsedSplicer& self(void* data) { return *static_cast<ParsedSplicer*>(data); }

  static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attrs) {
    ParsedSplicer& x = self(data);
    if (x.failed_) return;
    x._mark_event();
    // depth_ rises before on_start, so the root is seen at depth 1.
    if (++x.depth_ > MAX_DEPTH) return x.fail("elements nested too deeply");
    x.handler_.on_start(x, name, attrs);
    if (x.failed_) XML_StopParser(x.parser_->parser, XML_FALSE);
  }

  static void XMLCALL end(void* data, const XML_Char* name) {
    ParsedSplicer& x = self(data);
    if (x.failed_) return;
    // start_end must be read before _mark_event overwrites the range with the end tag's. For
    // example, "<c/>" at offset 100 gives its end event offset 104.
    uint64_t start_end = x.parser_->tag_offset + x.parser_->tag_length;
    x._mark_event();
    // The end of an empty element has no bytes of its own: it sits right after its tag.
    if (x.parser_->tag_length == 0) x.parser_->tag_offset = start_end;
    x.handler_.on_end(x, name);
    // depth_ falls after on_end, so the handler sees the closing element at its own depth.
    --x.depth_;
    if (x.failed_) XML_StopParser(x.parser_->parser, XML_FALSE);
  }

  // Text only advances settled_, so passed-through character data can leave the buffer.
  static void XMLCALL text(void* data, const XML_Char*, int) { self(data)._mark_event(); }

  static void XMLCALL doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    ParsedSplicer& x = self(data);
    x.fail("a document type declaration is not allowed");
    XML_StopParser(x.parser_->parser, XML_FALSE);
  }

  static void XMLCALL declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    ParsedSplicer& x = self(data);
    // Inserted text is UTF-8: a part in another encoding is not changed.
    if (encoding && !ascii_iequal(encoding, "UTF-8")) {
      x.fail("the part is not encoded as UTF-8");
      XML_StopParser(x.parser_->parser, XML_FALSE);
    }
  }
};

ParsedSplicer::ParsedSplicer(std::string part, SpliceHandler& handler, Sink sink)
    : part_(std::move(part)),
      handler_(handler),
      sink_(std::move(sink)),
      parser_(std::make_unique<ParserHolder>()) {
  // With a null encoding, expat takes the encoding from the document itself.
  parser_->parser = XML_ParserCreate(nullptr);
  if (!parser_->parser) throw WorkbookError("out of memory while reading " + part_);
  XML_Parser p = parser_->parser;
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, SpliceCallbacks::start, SpliceCallbacks::end);
  XML_SetCharacterDataHandler(p, SpliceCallbacks::text);
  XML_SetStartDoctypeDeclHandler(p, SpliceCallbacks::doctype);
  XML_SetXmlDeclHandler(p, SpliceCallbacks::declaration);
}

ParsedSplicer::~ParsedSplicer() = default;

// settled_ becomes the start of this event. No later edit reaches bytes before it, so feed may
// pass them on.
void ParsedSplicer::_mark_event() {
  XML_Parser p = parser_->parser;
  parser_->tag_offset = static_cast<uint64_t>(XML_GetCurrentByteIndex(p));
  parser_->tag_length = static_cast<uint64_t>(XML_GetCurrentByteCount(p));
  settled_ = parser_->tag_offset;
}

std::string_view ParsedSplicer::tag() const {
  // tag_offset is an offset in the whole part; subtracting base_ maps it into pending_, which
  // holds every byte from base_ on.
  return std::string_view(pending_).substr(parser_->tag_offset - base_, parser_->tag_length);
}

uint64_t ParsedSplicer::offset() const {
  return parser_->tag_offset;
}

// Passes on the bytes from emitted_ up to offset; an offset already passed, as after replace_tag,
// writes nothing.
void ParsedSplicer::_emit_to(uint64_t offset) {
  if (offset <= emitted_) return;
  sink_(std::string_view(pending_).substr(emitted_ - base_, offset - emitted_));
  emitted_ = offset;
}

void ParsedSplicer::insert_before(std::string_view text) {
  _emit_to(parser_->tag_offset);
  sink_(text);
}

void ParsedSplicer::replace_tag(std::string_view text) {
  _emit_to(parser_->tag_offset);
  sink_(text);
  // The tag's bytes are skipped: the next flush starts after them.
  emitted_ = parser_->tag_offset + parser_->tag_length;
}

void ParsedSplicer::fail(std::string reason) {
  // Only the first reason is kept.
  if (failed_) return;
  failed_ = true;
  error_ = std::move(reason);
}

void ParsedSplicer::_check(int status) {
  // A handler failure is reported before expat's status, because stopping the parser makes
  // XML_Parse return an error too.
  if (failed_) throw WorkbookError("cannot annotate " + part_ + ": " + error_);
  if (status != XML_STATUS_OK) {
    XML_Parser p = parser_->parser;
    throw WorkbookError("malformed XML in " + part_ + ": " + XML_ErrorString(XML_GetErrorCode(p)) +
                        " at line " + std::to_string(XML_GetCurrentLineNumber(p)));
  }
}

void ParsedSplicer::feed(const char* data, size_t size, bool last) {
  // A UTF-16 byte order mark in the first piece is refused up front.
  if (fed_ == 0 && size >= 2) {
    auto b0 = static_cast<unsigned char>(data[0]), b1 = static_cast<unsigned char>(data[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
      throw WorkbookError("cannot annotate " + part_ + ": the part is not encoded as UTF-8");
  }
  // Bytes are stored before parsing because the callbacks inside XML_Parse read tags from pending_
  // and may flush them to the sink.
  pending_.append(data, size);
  fed_ += size;
  _check(XML_Parse(parser_->parser, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE));
  if (last) {
    _emit_to(fed_);
    return;
  }
  // Input fed since the last event beyond MAX_TOKEN_BYTES ends the pass.
  if (fed_ - settled_ > MAX_TOKEN_BYTES)
    throw WorkbookError("malformed XML in " + part_ + ": an XML token is too long");
  // Only bytes before the latest event are passed on, since the handler may still edit the tag
  // that starts there.
  _emit_to(settled_);
  // Passed-on bytes are erased only once COMPACT_BYTES of them gather, not on every feed.
  if (emitted_ - base_ >= COMPACT_BYTES) {
    pending_.erase(0, emitted_ - base_);
    base_ = emitted_;
  }
}

// Values are escaped and names copied as given. For example, r="A1" s="2" with changes s=5 and
// t=str gives <c r="A1" s="5" t="str">.
std::string rebuilt_start_tag(const char* qname, const char** attrs, const AttrChanges& changes,
                              bool close_empty) {
  std::string out = "<";
  out += qname;
  std::vector<bool> done(changes.size(), false);
  auto put = [&](std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += xml_escaped(value);
    out += '"';
  };
  for (const char** a = attrs; a[0]; a += 2) {
    std::string_view value = a[1];
    for (size_t i = 0; i < changes.size(); ++i) {
      if (!done[i] && changes[i].first == a[0]) {
        value = changes[i].second;
        done[i] = true;
      }
    }
    put(a[0], value);
  }
  for (size_t i = 0; i < changes.size(); ++i)
    if (!done[i]) put(changes[i].first, changes[i].second);
  out += close_empty ? "/>" : ">";
  return out;
}

std::string_view name_prefix(const char* qname) {
  const char* colon = std::strchr(qname, ':');
  return colon ? std::string_view(qname, static_cast<size_t>(colon - qname + 1))
               : std::string_view();
}

// The whole text goes in as the last piece, so every byte has reached out before it is returned.
std::string splice_text(std::string part, std::string_view text, SpliceHandler& handler) {
  std::string out;
  out.reserve(text.size() + 4096);
  ParsedSplicer splicer(std::move(part), handler, [&](std::string_view s) { out += s; });
  splicer.feed(text.data(), text.size(), true);
  return out;
}

}  // namespace vorn
