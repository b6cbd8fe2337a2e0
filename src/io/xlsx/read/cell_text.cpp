#include "io/xlsx/read/cell_text.hpp"

#include "io/xml/xlsx_xml.hpp"
#include "io/xml/xml_escape.hpp"

namespace vorn {
namespace {

// An escape takes seven stored characters for one UTF-16 unit of the text, so a text stored in
// more characters than this cannot fit a cell.
constexpr size_t MAX_STORED_CHARS = 7 * MAX_CELL_CHARS;

}  // namespace

void CellText::clear() {
  text_.clear();
  chars_ = 0;
  element_start_ = 0;
  in_element_ = false;
  over_ = false;
}

void CellText::start_element() {
  end_element();
  element_start_ = text_.size();
  in_element_ = true;
}

bool CellText::append(const char* s, size_t len) {
  if (over_) return false;
  chars_ += utf8_chars(s, len);
  if (chars_ > MAX_STORED_CHARS) {
    over_ = true;
    return false;
  }
  text_.append(s, len);
  return true;
}

void CellText::end_element() {
  if (!in_element_) return;
  in_element_ = false;
  if (over_ || text_.find("_x", element_start_) == std::string::npos) return;
  std::string element = text_.substr(element_start_);
  const size_t stored = utf8_chars(element.data(), element.size());
  if (!decode_workbook_escapes(element)) return;
  text_.resize(element_start_);
  text_ += element;
  chars_ = chars_ - stored + utf8_chars(element.data(), element.size());
}

bool CellText::fits() const {
  return !over_ && chars_ <= MAX_CELL_CHARS;
}

}  // namespace vorn
