// Test support: an XML handler that writes down every event it is given, so that two tokenizers
// can be compared on the same bytes: "<name a=v ...>", "</name>", and each run of text between
// tags joined into one "[text]" (handlers only ever append text, so how a tokenizer splits a run
// must not show).
#pragma once

#include <string>
#include <string_view>

#include "io/xml/xlsx_xml.hpp"

namespace vorn::testing {

class XmlEventLog : public XmlHandler {
 public:
  XmlEventLog() { want_text_ = true; }

  void on_start(std::string_view name, const char** attrs) override {
    _flush();
    log_.append("<").append(name);
    for (const char** a = attrs; a[0]; a += 2)
      log_.append(" ").append(a[0]).append("=").append(a[1]);
    log_.append(">");
  }
  void on_end(std::string_view name) override {
    _flush();
    log_.append("</").append(name).append(">");
  }
  void on_text(const char* s, int len) override { text_.append(s, static_cast<size_t>(len)); }

  // The events so far, the pending text run included.
  std::string done() {
    _flush();
    return log_;
  }

 private:
  void _flush() {
    if (!text_.empty()) log_.append("[").append(text_).append("]");
    text_.clear();
  }
  std::string log_;
  std::string text_;
};

}  // namespace vorn::testing
