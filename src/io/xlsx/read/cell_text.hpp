// The text of one cell or shared string as a workbook part stores it, gathered from the parser's
// pieces: each text element (<t>, or the <v> of a formula's text result) has its workbook
// escapes decoded on its own once it ends, and the whole is held against the most characters a
// cell may hold. Every reader of cell texts gathers them here, so that the escapes are decoded
// alike whichever tokeniser read the part.
#pragma once

#include <cstddef>
#include <string>

namespace vorn {

class CellText {
 public:
  // Starts the text of a new cell or item.
  void clear();
  // A text element starts: what follows up to end_element() is decoded on its own.
  void start_element();
  // Adds a piece of the stored text. False once the text cannot fit a cell whatever its
  // escapes decode to; the piece is then not kept.
  bool append(const char* s, size_t len);
  // The open text element ends: its escapes are decoded. Nothing happens outside an element
  // (the <v> of a number or a shared string index is taken as stored).
  void end_element();

  // Whether the text, as decoded so far, fits a cell (MAX_CELL_CHARS characters).
  bool fits() const;
  const std::string& str() const { return text_; }

 private:
  std::string text_;
  size_t chars_ = 0;          // characters of text_
  size_t element_start_ = 0;  // where the open element's text starts in text_
  bool in_element_ = false;
  bool over_ = false;  // more was stored than any cell's text can take
};

}  // namespace vorn
