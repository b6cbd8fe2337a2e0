#include "post_processing/ir_report/write_report.hpp"

#include <xlsxwriter.h>
#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <unordered_map>

#include "io/native_files.hpp"
#include "post_processing/ir_report/sheet_layout.hpp"

namespace vorn {

namespace {

// Widths as the writer library takes them: it stores (pixels of w) / 7 characters, so these
// give the stored widths 40 and 14 exactly.
constexpr double _LABEL_WIDTH_ARG = (LABEL_COLUMN_WIDTH * 7 - 5) / 7;
constexpr double _VALUE_WIDTH_ARG = (VALUE_COLUMN_WIDTH * 7 - 5) / 7;

class _Formats {
 public:
  explicit _Formats(lxw_workbook* wb) : wb_(wb) {}

  lxw_format* get(const CellStyle& style) {
    auto it = cache_.find(style.key());
    if (it != cache_.end()) return it->second;
    lxw_format* f = workbook_add_format(wb_);
    switch (style.font) {
      case CellFont::Title:
        format_set_bold(f);
        format_set_font_size(f, 14);
        break;
      case CellFont::TabTitle:
        format_set_bold(f);
        format_set_font_size(f, 12);
        break;
      case CellFont::TabDescription:
        // Its own font entry (the family marks it apart from the default font), which the
        // styles rewrite then reduces to name and size.
        format_set_font_size(f, 11);
        format_set_font_family(f, 0);
        break;
      case CellFont::TableDescription:
        format_set_bold(f);
        format_set_font_size(f, 10);
        break;
      case CellFont::Default:
        break;
    }
    switch (style.align) {
      case CellAlign::WrapTop:
        format_set_text_wrap(f);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        break;
      case CellAlign::LeftCenter:
        format_set_align(f, LXW_ALIGN_LEFT);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        break;
      case CellAlign::Center:
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        break;
      case CellAlign::None:
        break;
    }
    if (style.fill != CellFill::None) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, style.fill == CellFill::White ? 0xFFFFFF : 0xF2F2F2);
    }
    if (style.thousands) format_set_num_format_index(f, 3);  // "#,##0"
    cache_.emplace(style.key(), f);
    return f;
  }

 private:
  lxw_workbook* wb_;
  std::unordered_map<uint32_t, lxw_format*> cache_;
};

// A cell holds at most 32767 characters; longer texts (free-text notes, for example) are cut
// at a character boundary rather than making the workbook unwritable.
std::string _cell_text(const std::string& text) {
  constexpr size_t MAX_CHARS = 32767;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++chars > MAX_CHARS) return text.substr(0, i);
  }
  return text;
}

void _check(lxw_error err, const char* what) {
  if (err != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(err));
}

void _write_sheet(lxw_workbook* wb, _Formats& formats, const SheetLayout& layout) {
  lxw_worksheet* ws = workbook_add_worksheet(wb, layout.name.c_str());
  if (!ws) throw std::runtime_error("cannot add sheet '" + layout.name + "'");
  for (const MergeRange& m : layout.merges)
    _check(worksheet_merge_range(ws, m.row - 1, static_cast<lxw_col_t>(m.first_col - 1), m.row - 1,
                                 static_cast<lxw_col_t>(m.last_col - 1), "", nullptr),
           "merge");
  // Rows go out in order, each with its height first.
  auto height = layout.row_heights.begin();
  auto set_heights_upto = [&](uint32_t row) {
    for (; height != layout.row_heights.end() && height->first <= row; ++height) {
      // The library leaves out a height equal to its default (15); nudging it by one unit in
      // the last place, below the written precision, keeps the explicit height "15".
      double h = height->second == 15 ? std::nextafter(15.0, 16.0) : height->second;
      _check(worksheet_set_row(ws, height->first - 1, h, nullptr), "row height");
    }
  };
  for (const auto& [pos, cell] : layout.cells) {
    set_heights_upto(pos.first);
    lxw_row_t r = pos.first - 1;
    lxw_col_t c = static_cast<lxw_col_t>(pos.second - 1);
    lxw_format* f = formats.get(cell.style);
    const Value& v = cell.value;
    lxw_error err;
    if (v.is_number())
      err = worksheet_write_number(ws, r, c, v.number(), f);
    else if (v.is_text() && !v.as_text().empty())
      err = worksheet_write_string(ws, r, c, _cell_text(v.as_text()).c_str(), f);
    else
      err = worksheet_write_blank(ws, r, c, f);
    _check(err, "write cell");
  }
  set_heights_upto(UINT32_MAX);
  if (layout.column_widths) {
    _check(worksheet_set_column(ws, 1, 1, _LABEL_WIDTH_ARG, nullptr), "column width");
    _check(worksheet_set_column(ws, 2, LAST_WIDE_COLUMN - 1, _VALUE_WIDTH_ARG, nullptr),
           "column width");
  }
}

void _erase_all(std::string& text, std::string_view what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
}

// The styles part in the plain form other writers give it: the fonts the report sets carry
// only their name, size and weight (the library adds the theme's text colour, family and
// scheme, which only repeat the defaults), and a solid fill names its colour without alpha as
// both foreground and background.
std::string _plain_styles(std::string xml) {
  size_t fonts = xml.find("<fonts");
  size_t fonts_end = xml.find("</fonts>");
  size_t first_font_end = xml.find("</font>", fonts);
  if (fonts != std::string::npos && fonts_end != std::string::npos && first_font_end < fonts_end) {
    size_t from = first_font_end + 7;
    std::string rest = xml.substr(from, fonts_end - from);
    _erase_all(rest, "<color theme=\"1\"/>");
    _erase_all(rest, "<family val=\"0\"/>");
    _erase_all(rest, "<family val=\"2\"/>");
    _erase_all(rest, "<scheme val=\"minor\"/>");
    xml.replace(from, fonts_end - from, rest);
  }
  for (const char* rgb : {"F2F2F2", "FFFFFF"}) {
    std::string from = std::string("<fgColor rgb=\"FF") + rgb + "\"/><bgColor indexed=\"64\"/>";
    std::string to =
        std::string("<fgColor rgb=\"00") + rgb + "\"/><bgColor rgb=\"00" + rgb + "\"/>";
    for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
      xml.replace(at, from.size(), to);
  }
  return xml;
}

// Rewrites the styles part of the saved package in place.
void _rewrite_styles(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), 0, &err);
  if (!z) throw std::runtime_error("cannot reopen the workbook");
  auto fail = [&](const char* what) {
    zip_discard(z);
    throw std::runtime_error(what);
  };
  const char* entry = "xl/styles.xml";
  zip_stat_t st;
  zip_int64_t index = zip_name_locate(z, entry, 0);
  if (index < 0 || zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0)
    fail("workbook without styles");
  std::string xml(st.size, '\0');
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
  if (!f) fail("cannot read the styles");
  zip_int64_t n = zip_fread(f, xml.data(), st.size);
  zip_fclose(f);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) fail("cannot read the styles");
  std::string plain = _plain_styles(std::move(xml));
  // The buffer must outlive zip_close, which writes the archive.
  zip_source_t* src = zip_source_buffer(z, plain.data(), plain.size(), 0);
  if (!src) fail("cannot replace the styles");
  if (zip_file_replace(z, static_cast<zip_uint64_t>(index), src, 0) < 0) {
    zip_source_free(src);
    fail("cannot replace the styles");
  }
  if (zip_close(z) != 0) fail("cannot save the workbook");
}

[[noreturn]] void _fail(const std::string& output_path) {
  std::throw_with_nested(std::runtime_error("Failed to write Excel workbook to '" + output_path +
                                            "'. Verify the directory exists and the file is not "
                                            "currently open."));
}

}  // namespace

void write_report_workbook(const Report& reports, const std::string& output_path) {
  std::vector<SheetLayout> layouts;
  for (const auto& [tab, spec] : reports) layouts.push_back(layout_report_sheet(tab, spec));

  const std::string tmp = output_path + ".tmp" + std::to_string(process_id());
  // Try the folder first, so a missing or read-only folder is reported with the system's
  // reason and before any work.
  if (std::FILE* probe = open_file(tmp, "wb")) {
    std::fclose(probe);
  } else {
    int code = errno;
    try {
      throw std::runtime_error(tmp + ": " + std::strerror(code));
    } catch (...) {
      _fail(output_path);
    }
  }
  lxw_workbook* wb = workbook_new(tmp.c_str());
  if (!wb) {
    try {
      throw std::runtime_error("cannot create workbook");
    } catch (...) {
      _fail(output_path);
    }
  }
  try {
    _Formats formats(wb);
    for (const SheetLayout& layout : layouts) _write_sheet(wb, formats, layout);
  } catch (...) {
    workbook_close(wb);
    std::remove(tmp.c_str());
    throw;
  }
  lxw_error err = workbook_close(wb);
  try {
    if (err != LXW_NO_ERROR) throw std::runtime_error(lxw_strerror(err));
    _rewrite_styles(tmp);
    if (std::string problem = replace_file(tmp, output_path); !problem.empty())
      throw std::runtime_error("cannot move the workbook into place: " + problem);
  } catch (...) {
    std::remove(tmp.c_str());
    _fail(output_path);
  }
}

}  // namespace vorn
