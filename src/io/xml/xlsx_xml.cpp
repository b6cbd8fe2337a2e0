/*
 * Drives the expat parser over a part read in chunks and forwards its events to an XmlHandler.
 * parse_xml registers the callbacks with a ParseState that links parser and handler, and feeds
 * each chunk from the read function straight into expat's buffer. After every chunk it turns a
 * handler stop or a parser error into WorkbookError. The callbacks enforce the nesting limit and
 * refuse document type declarations, and a count of their calls lets parse_xml notice input that
 * yields no events. parse_entry supplies the read function from a ZipEntryReader.
 */
#include "io/xml/xlsx_xml.hpp"

#include <expat.h>

#include <memory>

#include "core/errors.hpp"

namespace vorn {
namespace {

constexpr int MAX_DEPTH = XML_MAX_DEPTH;
constexpr size_t CHUNK = XML_CHUNK;
constexpr uint64_t MAX_SILENT_BYTES = XML_MAX_SILENT_BYTES;

struct ParseState {
  XML_Parser parser;
  XmlHandler* handler;
  int depth = 0;
  uint64_t events = 0;  // callbacks so far: the parser's progress
};

void _stop(ParseState* st, std::string reason) {
  st->handler->fail_xml(std::move(reason));
  // XML_FALSE makes the stop final, so the parse is not resumed.
  XML_StopParser(st->parser, XML_FALSE);
}

void XMLCALL _on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* st = static_cast<ParseState*>(data);
  ++st->events;
  // Once the handler has stopped, later events are ignored but still counted.
  if (st->handler->stopped()) return;
  // Depth rises before the check, so the 257th nested element is refused.
  if (++st->depth > MAX_DEPTH) {
    _stop(st, "elements nested too deeply");
    return;
  }
  st->handler->on_start(local_name(name), attrs);
  // Halts expat at once after a fail() inside on_start, so no more of the chunk reaches the
  // handler.
  if (st->handler->stopped()) XML_StopParser(st->parser, XML_FALSE);
}

void XMLCALL _on_end(void* data, const XML_Char* name) {
  auto* st = static_cast<ParseState*>(data);
  ++st->events;
  if (st->handler->stopped()) return;
  --st->depth;
  st->handler->on_end(local_name(name));
  if (st->handler->stopped()) XML_StopParser(st->parser, XML_FALSE);
}

void XMLCALL _on_text(void* data, const XML_Char* s, int len) {
  auto* st = static_cast<ParseState*>(data);
  ++st->events;
  if (st->handler->want_text() && !st->handler->stopped()) st->handler->on_text(s, len);
}

void XMLCALL _on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  _stop(static_cast<ParseState*>(data), "a document type declaration is not allowed");
}

struct ParserFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

std::string_view local_name(const char* name) {
  const char* start = name;
  const char* p = name;
  for (; *p; ++p)
    if (*p == ':') start = p + 1;
  return std::string_view(start, static_cast<size_t>(p - start));
}

const char* find_attr(const char** attrs, std::string_view name) {
  // Compared character by character: the names are a few characters long, shorter than the
  // call a general comparison makes (this runs for every cell of a sheet).
  for (const char** a = attrs; a[0]; a += 2) {
    const std::string_view local = local_name(a[0]);
    if (local.size() != name.size()) continue;
    size_t i = 0;
    while (i < name.size() && local[i] == name[i]) ++i;
    if (i == name.size()) return a[1];
  }
  return nullptr;
}

void parse_entry(const ZipArchive& zip, std::string_view name, const EntryLimits& limits,
                 XmlHandler& handler) {
  ZipEntryReader reader(zip, name, limits);
  parse_xml(
      name, [&](char* buf, size_t cap) { return reader.read(buf, cap); }, handler);
}

void parse_xml(std::string_view name, const XmlReadFn& read, XmlHandler& handler) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw WorkbookError("out of memory while reading " + std::string(name));
  ParseState st{parser.get(), &handler};
  XML_SetUserData(parser.get(), &st);
  XML_SetElementHandler(parser.get(), _on_start, _on_end);
  XML_SetCharacterDataHandler(parser.get(), _on_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), _on_doctype);

  auto malformed = [&](const std::string& why) {
    return WorkbookError("malformed XML in " + std::string(name) + ": " + why + " at line " +
                         std::to_string(XML_GetCurrentLineNumber(parser.get())));
  };
  auto check = [&](XML_Status status) {
    // The handler's stop is checked before the status, since stopping the parser also makes the
    // status fail.
    if (handler.stopped()) {
      // A limit or content problem found by the handler, not a syntax error.
      if (handler.error_is_xml()) throw malformed(handler.error());
      throw WorkbookError(handler.error());
    }
    if (status != XML_STATUS_OK) throw malformed(XML_ErrorString(XML_GetErrorCode(parser.get())));
  };
  // The reader decompresses straight into the parser's own buffer.
  uint64_t fed = 0, fed_at_progress = 0, events = 0;
  for (;;) {
    void* buf = XML_GetBuffer(parser.get(), static_cast<int>(CHUNK));
    if (!buf) throw WorkbookError("out of memory while reading " + std::string(name));
    size_t n = read(static_cast<char*>(buf), CHUNK);
    // Set before parsing, so the count includes the chunk the handler is about to see.
    handler.set_bytes_fed(fed + n);
    // A read of 0 bytes becomes the final, empty buffer, which lets expat report an unfinished
    // document.
    check(XML_ParseBuffer(parser.get(), static_cast<int>(n), n == 0 ? XML_TRUE : XML_FALSE));
    if (n == 0) break;
    fed += n;
    if (st.events != events) {
      events = st.events;
      fed_at_progress = fed;
    } else if (fed - fed_at_progress > MAX_SILENT_BYTES) {
      throw malformed("an XML token is too long");
    }
  }
}

}  // namespace vorn
