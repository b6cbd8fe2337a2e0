#include "post_processing/ir_report/write_report.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "io/file_writer.hpp"
#include "io/native_files.hpp"
#include "io/stderr_capture.hpp"
#include "io/temp_files.hpp"
#include "post_processing/ir_report/sheet_layout.hpp"

namespace vorn {

namespace {

// Widths as the writer library takes them: it stores (pixels of w) / 7 characters, so these
// give the stored widths 40 and 14 exactly.
constexpr double _LABEL_WIDTH_ARG = (LABEL_COLUMN_WIDTH * 7 - 5) / 7;
constexpr double _VALUE_WIDTH_ARG = (VALUE_COLUMN_WIDTH * 7 - 5) / 7;

// Repeated on every printed page: the report title and tab title rows, and the row-label column
// (B). Rows and columns counted from 1.
constexpr lxw_row_t PRINT_TITLE_FIRST_ROW = 1;
constexpr lxw_row_t PRINT_TITLE_LAST_ROW = 2;
constexpr lxw_col_t PRINT_LABEL_COLUMN = 2;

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

// Printed, a sheet reads like the screen: landscape, every column on one page width (as many
// pages down as needed), and the report title, tab title and row-label column on every page.
// Page setup only: cells, formats and widths stay as laid out.
void _set_up_printing(lxw_worksheet* ws) {
  worksheet_set_landscape(ws);
  worksheet_fit_to_pages(ws, 1, 0);
  _check(worksheet_repeat_rows(ws, PRINT_TITLE_FIRST_ROW - 1, PRINT_TITLE_LAST_ROW - 1),
         "print titles");
  _check(worksheet_repeat_columns(ws, PRINT_LABEL_COLUMN - 1, PRINT_LABEL_COLUMN - 1),
         "print titles");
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
  _set_up_printing(ws);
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

// A failure to save the workbook's content; its text is "Cannot write {path}: {reason}".
class _WriteFailure : public std::runtime_error {
 public:
  _WriteFailure(const std::string& path, const std::string& reason)
      : std::runtime_error("Cannot write " + path + ": " + reason) {}
};

struct _ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct _SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// An XML part cut short: its text does not end where its root element ends.
bool _is_cut_short(std::string_view xml) {
  size_t at = 0;
  while ((at = xml.find('<', at)) != std::string_view::npos && at + 1 < xml.size() &&
         (xml[at + 1] == '?' || xml[at + 1] == '!'))
    ++at;
  if (at == std::string_view::npos) return true;
  size_t name_end = xml.find_first_of(" \t\r\n/>", at + 1);
  size_t last = xml.find_last_not_of(" \t\r\n");
  if (name_end == std::string_view::npos || last == std::string_view::npos) return true;
  std::string_view body = xml.substr(0, last + 1);
  std::string close = "</" + std::string(xml.substr(at + 1, name_end - at - 1)) + ">";
  // A root that closes itself is whole when its start tag ends the text.
  return !body.ends_with(close) && !(body.ends_with("/>") && xml.find('>', at) == last);
}

// Why the library's parts came out cut short. It writes each part to a temporary file of its
// own in the system's temporary folder and does not check those writes, so the reason is
// inferred: a file-size limit that the part reached, or else that folder (full, most likely;
// its space is free again by now, the library having removed its files).
std::string _cut_short_reason([[maybe_unused]] zip_uint64_t part_size) {
#ifndef _WIN32
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      part_size >= limit.rlim_cur)
    return std::strerror(EFBIG);
#endif
  return std::string("the workbook library could not write its temporary files in ") + P_tmpdir +
         " in full (is that folder full?)";
}

std::string _read_entry(zip_t* z, zip_uint64_t index, zip_uint64_t size,
                        const std::string& output_path) {
  std::string text(size, '\0');
  zip_file_t* f = zip_fopen_index(z, index, 0);
  zip_int64_t n = f ? zip_fread(f, text.data(), size) : -1;
  if (f) zip_fclose(f);
  if (n < 0 || static_cast<zip_uint64_t>(n) != size)
    throw _WriteFailure(output_path, "cannot read a workbook part back");
  return text;
}

// A copy of `bytes` in memory from malloc, for libzip to take over and free.
void* _malloc_copy(const std::string& bytes) {
  void* copy = std::malloc(std::max<size_t>(bytes.size(), 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, bytes.data(), bytes.size());
  return copy;
}

// The saved package, checked part by part and with its styles part rewritten (_plain_styles),
// as bytes.
std::string _finish_package(const std::string& saved, const std::string& output_path) {
  zip_error_t error;
  zip_error_init(&error);
  // The source owns a copy of the bytes: once the archive is written back into it, libzip
  // frees the buffer it started from.
  std::unique_ptr<zip_source_t, _SourceFree> source(
      zip_source_buffer_create(_malloc_copy(saved), saved.size(), 1, &error));
  if (!source) throw _WriteFailure(output_path, zip_error_strerror(&error));
  std::unique_ptr<zip_t, _ZipDiscard> z(zip_open_from_source(source.get(), 0, &error));
  if (!z) throw _WriteFailure(output_path, zip_error_strerror(&error));
  // The archive now owns the source; one more reference keeps it for reading the result.
  zip_source_keep(source.get());

  std::string plain;
  zip_int64_t styles = -1;
  zip_int64_t entries = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t st;
    auto index = static_cast<zip_uint64_t>(i);
    if (zip_stat_index(z.get(), index, 0, &st) != 0)
      throw _WriteFailure(output_path, "cannot read a workbook part");
    std::string_view name = st.name;
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    std::string xml = _read_entry(z.get(), index, st.size, output_path);
    if (_is_cut_short(xml)) throw _WriteFailure(output_path, _cut_short_reason(st.size));
    if (name == "xl/styles.xml") {
      styles = i;
      plain = _plain_styles(std::move(xml));
    }
  }
  if (styles < 0) throw _WriteFailure(output_path, "workbook without styles");
  void* text = _malloc_copy(plain);
  zip_source_t* part = zip_source_buffer(z.get(), text, plain.size(), 1);
  if (!part) {
    std::free(text);
    throw _WriteFailure(output_path, "cannot replace the styles");
  }
  if (zip_file_replace(z.get(), static_cast<zip_uint64_t>(styles), part, 0) < 0) {
    zip_source_free(part);
    throw _WriteFailure(output_path, "cannot replace the styles");
  }
  if (zip_close(z.get()) != 0) throw _WriteFailure(output_path, zip_strerror(z.get()));
  z.release();

  std::string bytes;
  if (zip_source_open(source.get()) < 0 || zip_source_seek(source.get(), 0, SEEK_END) < 0)
    throw _WriteFailure(output_path, "cannot read the rewritten workbook");
  zip_int64_t size = zip_source_tell(source.get());
  bytes.resize(size < 0 ? 0 : static_cast<size_t>(size));
  bool read = size >= 0 && zip_source_seek(source.get(), 0, SEEK_SET) == 0 &&
              zip_source_read(source.get(), bytes.data(), bytes.size()) == size;
  zip_source_close(source.get());
  if (!read) throw _WriteFailure(output_path, "cannot read the rewritten workbook");
  return bytes;
}

// The whole content of the file the library saved (never through a link).
std::string _read_saved(const std::string& path, const std::string& output_path) {
#ifdef _WIN32
  // Windows has no open flag that refuses a link; the folder is new, under a random name, and
  // the library has just written this file in it.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(open_file(path, "rb"), std::fclose);
  if (!f) throw _WriteFailure(output_path, std::strerror(errno));
  std::string bytes;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
  if (std::ferror(f.get())) throw _WriteFailure(output_path, std::strerror(errno));
  return bytes;
#else
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw _WriteFailure(output_path, std::strerror(errno));
  std::string bytes;
  char buf[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      throw _WriteFailure(output_path, std::strerror(code));
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
#endif
}

// Lets the library save the workbook into a private temporary folder beside the output (it
// only takes a file name and would follow a link planted there) and returns the saved bytes.
// The library's own diagnostic lines are kept off the console; the reason goes into the error.
std::string _save_with_library(const std::vector<SheetLayout>& layouts,
                               const std::string& output_path) {
  TempFolder folder(output_path);
  StderrCapture quiet;
  lxw_workbook* wb = workbook_new(folder.file().c_str());
  if (!wb) throw _WriteFailure(output_path, "cannot create the workbook");
  try {
    _Formats formats(wb);
    for (const SheetLayout& layout : layouts) _write_sheet(wb, formats, layout);
  } catch (...) {
    workbook_close(wb);
    throw;
  }
  errno = 0;
  lxw_error err = workbook_close(wb);
  int code = errno;
  quiet.finish();
  if (err != LXW_NO_ERROR)
    throw _WriteFailure(output_path, code != 0 ? std::strerror(code) : lxw_strerror(err));
  return _read_saved(folder.file(), output_path);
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
  try {
    std::string saved = _save_with_library(layouts, output_path);
    write_file(output_path, _finish_package(saved, output_path));
  } catch (const _WriteFailure&) {
    _fail(output_path);
  } catch (const std::system_error&) {
    _fail(output_path);
  }
}

}  // namespace vorn
