// Fuzz target: the worksheet scanner against expat on the same bytes. The first byte picks the
// size of the pieces the document arrives in; the rest is the document. Whenever the scanner
// takes a document, expat must take it too and report the very same events; the scanner may
// decline anything (expat then reads the part).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "../tests/support/xml_event_log.hpp"
#include "core/errors.hpp"
#include "io/xml/xlsx_xml.hpp"
#include "io/xml/xml_scan.hpp"

namespace {

vorn::XmlReadFn _reader(std::string_view xml, size_t step, size_t& at) {
  return [xml, step, &at](char* buf, size_t cap) {
    size_t n = std::min({step, cap, xml.size() - at});
    std::memcpy(buf, xml.data() + at, n);
    at += n;
    return n;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t steps[] = {1, 2, 3, 5, 8, 13, 64, 1u << 16};
  size_t step = steps[data[0] % (sizeof steps / sizeof steps[0])];
  std::string_view xml(reinterpret_cast<const char*>(data) + 1, size - 1);

  vorn::testing::XmlEventLog scanned;
  size_t at = 0;
  if (!vorn::scan_xml(_reader(xml, step, at), scanned)) return 0;

  vorn::testing::XmlEventLog parsed;
  at = 0;
  try {
    vorn::parse_xml("part", _reader(xml, 1u << 16, at), parsed);
  } catch (const vorn::WorkbookError& e) {
    std::fprintf(stderr, "scanner took a document expat refuses: %s\n", e.what());
    __builtin_trap();
  }
  const std::string by_scanner = scanned.done(), by_expat = parsed.done();
  if (by_scanner != by_expat) {
    std::fprintf(stderr, "events differ:\nscanner: %s\nexpat:   %s\n", by_scanner.c_str(),
                 by_expat.c_str());
    __builtin_trap();
  }
  return 0;
}
