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

#include "core/errors.hpp"
#include "io/xlsx_xml.hpp"
#include "io/xml_scan.hpp"

namespace {

// Writes down every event; text runs joined, as handlers only ever append them.
class Recorder : public vorn::XmlHandler {
 public:
  Recorder() { want_text_ = true; }
  std::string log;
  void on_start(std::string_view name, const char** attrs) override {
    _flush();
    log.append("<").append(name);
    for (const char** a = attrs; a[0]; a += 2)
      log.append(" ").append(a[0]).append("=").append(a[1]);
    log.append(">");
  }
  void on_end(std::string_view name) override {
    _flush();
    log.append("</").append(name).append(">");
  }
  void on_text(const char* s, int len) override { text_.append(s, static_cast<size_t>(len)); }
  std::string done() {
    _flush();
    return log;
  }

 private:
  void _flush() {
    if (!text_.empty()) log.append("[").append(text_).append("]");
    text_.clear();
  }
  std::string text_;
};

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

  Recorder scanned;
  size_t at = 0;
  if (!vorn::scan_xml(_reader(xml, step, at), scanned)) return 0;

  Recorder parsed;
  at = 0;
  try {
    vorn::parse_xml("part", _reader(xml, 1u << 16, at), parsed);
  } catch (const vorn::WorkbookError& e) {
    std::fprintf(stderr, "scanner took a document expat refuses: %s\n", e.what());
    __builtin_trap();
  }
  if (scanned.done() != parsed.done()) {
    std::fprintf(stderr, "events differ:\nscanner: %s\nexpat:   %s\n", scanned.log.c_str(),
                 parsed.log.c_str());
    __builtin_trap();
  }
  return 0;
}
