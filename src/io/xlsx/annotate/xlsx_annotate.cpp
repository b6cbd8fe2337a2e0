#include "io/xlsx/annotate/xlsx_annotate.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>

#include "core/errors.hpp"
#include "io/xlsx/annotate/xlsx_annotate_comments.hpp"
#include "io/xlsx/annotate/xlsx_annotate_earlier.hpp"
#include "io/xlsx/annotate/xlsx_annotate_parts.hpp"
#include "io/xlsx/annotate/xlsx_annotate_sheet.hpp"
#include "io/xlsx/annotate/xlsx_annotate_styles.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/xlsx/vocabulary.hpp"
#include "io/xml/tag_splice.hpp"
#include "io/xml/xlsx_xml.hpp"
#include "io/xml/xml_splice.hpp"
#include "io/zip/xlsx_zip.hpp"
#include "io/zip/zip_stream.hpp"

namespace vorn {
namespace {

constexpr size_t CHUNK = 1u << 16;
// Longest comment text written for one cell: a spreadsheet cell's limit, with room to spare.
constexpr size_t MAX_COMMENT_BYTES = 30000;
// The styles of a workbook that has none: one font, the two fills every workbook starts with,
// one border and the default cell style.
std::string _default_styles() {
  return std::string(XLSX_XML_HEAD) + "<styleSheet xmlns=\"" + XLSX_NS_MAIN +
         "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
         "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/>"
         "<top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf "
         "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs "
         "count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles></styleSheet>";
}
// Content types of a package that has none, by the relationship type of each part.
std::string _bare_types() {
  return std::string(XLSX_XML_HEAD) + "<Types xmlns=\"" + XLSX_NS_CONTENT_TYPES +
         "\"><Default Extension=\"rels\" ContentType=\"" + XLSX_CT_RELS +
         "\"/><Default Extension=\"xml\" ContentType=\"" + XLSX_CT_XML + "\"/></Types>";
}
constexpr std::pair<std::string_view, const char*> CONTENT_TYPES[] = {
    {"/worksheet", XLSX_CT_WORKSHEET},
    {"/styles", XLSX_CT_STYLES},
    {"/sharedStrings", XLSX_CT_SHARED_STRINGS},
    {"/theme", XLSX_CT_THEME},
};
// Compression of the entries the copy writes anew: the other texts are small and get the best
// compression; a rewritten worksheet the fastest, as a large sheet is compressed anew.
constexpr int TEXT_COMPRESSION_LEVEL = 9;
constexpr int SHEET_COMPRESSION_LEVEL = 1;
constexpr int COMPRESSION_MEMORY = 9;
// Whose attributes new entries carry (Unix), and theirs: a regular file, read and write for all.
constexpr uint8_t NEW_ENTRY_HOST = 3;
constexpr uint32_t NEW_ENTRY_ATTRIBUTES = 0100666u << 16;

[[noreturn]] void _refuse(std::string why) {
  throw WorkbookError("cannot annotate the workbook: " + why);
}

std::string _dir_of(std::string_view part) {
  size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string _rels_of(std::string_view part) {
  std::string dir = _dir_of(part);
  return dir + "_rels/" + std::string(part.substr(dir.size())) + ".rels";
}

bool _type_is(const PartRelationship& r, std::string_view tail) {
  return r.type.size() >= tail.size() && r.type.substr(r.type.size() - tail.size()) == tail;
}

std::string _read_part(const ZipArchive& zip, const std::string& name) {
  std::string text;
  zip.stream(name, {PART_LIMIT}, [&](const char* s, size_t n) { text.append(s, n); });
  return text;
}

// Cuts a text at a character boundary at most `max` bytes long, marking the cut.
void _cap(std::string& text, size_t max) {
  if (text.size() <= max) return;
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += "\n…";
}

// The marks of each sheet as cells, ascending, marks on one cell merged.
std::map<std::string, std::vector<MarkedCell>> _group(const std::vector<CellMark>& marks) {
  std::vector<const CellMark*> sorted;
  for (const CellMark& m : marks) {
    if (m.row >= MAX_SHEET_ROWS || m.col >= MAX_SHEET_COLS)
      _refuse("a marked cell lies beyond the last row or column of a sheet");
    sorted.push_back(&m);
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const CellMark* a, const CellMark* b) {
    if (a->sheet != b->sheet) return a->sheet < b->sheet;
    return a->row != b->row ? a->row < b->row : a->col < b->col;
  });
  std::map<std::string, std::vector<MarkedCell>> by_sheet;
  for (const CellMark* m : sorted) {
    auto& cells = by_sheet[m->sheet];
    if (!cells.empty() && cells.back().row == m->row && cells.back().col == m->col) {
      MarkedCell& cell = cells.back();
      bool repeated = ("\n" + cell.text + "\n").find("\n" + m->text + "\n") != std::string::npos;
      if (!repeated && cell.text.size() < MAX_COMMENT_BYTES) cell.text += "\n" + m->text;
      if (m->severity == MarkSeverity::Error) cell.severity = MarkSeverity::Error;
    } else {
      cells.push_back({m->row, m->col, m->text, m->severity});
    }
  }
  for (auto& [sheet, cells] : by_sheet)
    for (MarkedCell& cell : cells) _cap(cell.text, MAX_COMMENT_BYTES);
  return by_sheet;
}

// The <sheet name r:id> elements of the workbook part.
class SheetListHandler : public SpliceHandler {
 public:
  std::vector<std::pair<std::string, std::string>> sheets;
  void on_start(SpliceCursor&, const char* qname, const char** attrs) override {
    if (local_name(qname) != "sheet") return;
    const char* name = find_attr(attrs, "name");
    const char* id = find_attr(attrs, "id");
    if (name) sheets.emplace_back(name, id ? id : "");
  }
  void on_end(SpliceCursor&, const char*) override {}
};

// What changes for one rewritten sheet.
struct SheetPlan {
  std::string part;
  const std::vector<MarkedCell>* cells = nullptr;
  std::string drawing_id;
};

// Everything the copy changes or adds, by entry name.
struct Plan {
  std::string styles_part;
  std::string styles_text;
  std::unique_ptr<AnnotationStyles> styles;
  std::vector<SheetPlan> sheets;
  absl::flat_hash_map<std::string, std::string> replaced;  // whole new texts of existing entries
  std::vector<std::pair<std::string, std::string>> added;  // new entries, in order
};

// A content written into the copy piece by piece.
class EntrySource {
 public:
  virtual ~EntrySource() = default;
  // Appends the next piece to `out`; false at the end.
  virtual bool next(std::string& out) = 0;
};

// A marked worksheet, rewritten as it is written into the copy. The reader has parsed the sheet
// already, so the fast tag scan serves: only the tags of rows and of marked rows' cells are looked
// at.
class SheetSource : public EntrySource {
 public:
  SheetSource(const ZipArchive& zip, const SheetPlan& plan, AnnotationStyles& styles, int& finished)
      : reader_(zip, plan.part, {SHEET_LIMIT}),
        annotator_(*plan.cells, styles, plan.drawing_id),
        splicer_(plan.part, annotator_, [this](std::string_view s) { out_->append(s); }),
        finished_(finished) {}

  bool next(std::string& out) override {
    if (ended_) return false;
    out_ = &out;
    char chunk[CHUNK];
    size_t n = reader_.read(chunk, CHUNK);
    splicer_.feed(chunk, n, n == 0);
    if (n == 0) {
      ended_ = true;
      ++finished_;
    }
    return true;
  }

 private:
  ZipEntryReader reader_;
  SheetAnnotator annotator_;
  TagSplicer splicer_;
  std::string* out_ = nullptr;
  int& finished_;
  bool ended_ = false;
};

// The styles part, written once every marked sheet has been rewritten and the clones are known.
class StylesSource : public EntrySource {
 public:
  StylesSource(const Plan& plan, const int& finished) : plan_(plan), finished_(finished) {}

  bool next(std::string& out) override {
    if (written_) return false;
    if (finished_ != static_cast<int>(plan_.sheets.size()))
      _refuse("the styles were due before the sheets were rewritten");
    out = plan_.styles->written(plan_.styles_part, plan_.styles_text);
    written_ = true;
    return true;
  }

 private:
  const Plan& plan_;
  const int& finished_;
  bool written_ = false;
};

// The smallest "<stem>N<ext>" that is neither an entry nor taken.
std::string _free_name(const ZipArchive& zip, absl::flat_hash_set<std::string>& taken,
                       std::string_view stem, std::string_view ext) {
  for (int n = 1;; ++n) {
    std::string name = std::string(stem) + std::to_string(n) + std::string(ext);
    if (!zip.has(name) && taken.insert(name).second) return name;
  }
}

// Plans the changes of one sheet: its new marks, and the marks of an earlier annotation taken
// away (notes always, highlights when the styles have any).
void _plan_sheet(const ZipArchive& zip, Plan& plan, const std::string& sheet,
                 const std::string& part, const std::vector<MarkedCell>& cells,
                 absl::flat_hash_set<std::string>& taken,
                 std::vector<std::pair<std::string, std::string>>& overrides, uint32_t& block) {
  SheetPlan sp{part, &cells, {}};
  const std::string rels_part = _rels_of(sp.part);
  std::string rels_text = zip.has(rels_part) ? _read_part(zip, rels_part) : std::string();
  std::vector<PartRelationship> rels = rels_text.empty()
                                           ? std::vector<PartRelationship>()
                                           : parse_relationships(rels_part, rels_text);
  const PartRelationship* comments = nullptr;
  std::vector<const PartRelationship*> drawings;
  for (const auto& r : rels) {
    if (r.external) continue;
    if (_type_is(r, "/comments")) comments = comments ? nullptr : &r;
    if (_type_is(r, "/vmlDrawing")) drawings.push_back(&r);
  }
  // A sheet without new marks that the copy cannot change in full keeps its notes as they are.
  auto unusable = [&](const std::string& why) {
    if (!cells.empty()) _refuse(why);
    if (plan.styles->restyles()) plan.sheets.push_back({sp.part, &cells, {}});
  };
  std::string sheet_dir = _dir_of(sp.part);
  std::string comments_part, drawing_part, old_comments, old_drawing;
  EarlierNotes earlier;
  if (comments) {
    if (drawings.size() > 1)
      return unusable("the notes of sheet '" + sheet + "' have no single drawing");
    comments_part = resolve_target(sheet_dir, comments->target);
    if (!zip.has(comments_part))
      return unusable("a notes part of sheet '" + sheet + "' is missing");
    old_comments = _read_part(zip, comments_part);
    earlier = comments_without_marks(comments_part, old_comments);
    if (earlier.found) old_comments = earlier.text;
    if (!drawings.empty()) {
      drawing_part = resolve_target(sheet_dir, drawings[0]->target);
      if (!zip.has(drawing_part))
        return unusable("a notes part of sheet '" + sheet + "' is missing");
      old_drawing = _read_part(zip, drawing_part);
      if (earlier.found)
        old_drawing = drawing_without_boxes(old_drawing, earlier.removed, earlier.kept);
      sp.drawing_id = drawings[0]->id;
    }
  } else if (!drawings.empty()) {
    return unusable("sheet '" + sheet +
                    "' has a drawing of another kind (controls or header images)");
  }
  if (cells.empty()) {
    // No new marks: the sheet keeps its notes parts, without the earlier marks.
    if (earlier.found) {
      plan.replaced[comments_part] = old_comments;
      if (!drawing_part.empty()) plan.replaced[drawing_part] = old_drawing;
    }
    if (plan.styles->restyles()) plan.sheets.push_back({sp.part, &cells, {}});
    return;
  }
  std::vector<PartRelationship> added;
  if (!comments) {
    comments_part = _free_name(zip, taken, "xl/comments", ".xml");
    PartRelationship c{unused_relationship_id(rels), XLSX_REL_COMMENTS, "/" + comments_part, false};
    rels.push_back(c);
    added.push_back(c);
    overrides.emplace_back(comments_part, XLSX_CT_COMMENTS);
  }
  if (drawing_part.empty()) {
    // A new drawing; also for notes that lost theirs (a re-save may drop it).
    drawing_part = _free_name(zip, taken, "xl/drawings/vmlDrawing", ".vml");
    PartRelationship d{unused_relationship_id(rels), XLSX_REL_VML, "/" + drawing_part, false};
    rels.push_back(d);
    added.push_back(d);
    sp.drawing_id = d.id;
    overrides.emplace_back(drawing_part, XLSX_CT_VML);
  }
  CommentsEdit edit = comments_with(comments_part, old_comments, cells);
  std::string drawing;
  if (old_drawing.empty()) {
    // Boxes for the notes the sheet keeps and for the new ones.
    std::vector<MarkedCell> boxed = earlier.kept;
    for (size_t i = 0; i < cells.size(); ++i)
      if (!edit.had_comment[i]) boxed.push_back(cells[i]);
    drawing =
        drawing_with(drawing_part, "", boxed, std::vector<bool>(boxed.size(), false), ++block);
  } else {
    drawing = drawing_with(drawing_part, old_drawing, cells, edit.had_comment, 0);
  }
  auto put = [&](const std::string& name, std::string text, bool is_new) {
    if (is_new)
      plan.added.emplace_back(name, std::move(text));
    else
      plan.replaced[name] = std::move(text);
  };
  put(comments_part, std::move(edit.text), !comments);
  put(drawing_part, std::move(drawing), drawings.empty());
  if (!added.empty())
    put(rels_part, relationships_with(rels_part, rels_text, added), rels_text.empty());
  plan.sheets.push_back(std::move(sp));
}

Plan _plan(const ZipArchive& zip, const std::vector<std::string>& entries,
           const std::map<std::string, std::vector<MarkedCell>>& by_sheet) {
  Plan plan;
  std::string main_part = "xl/workbook.xml";
  if (zip.has("_rels/.rels"))
    for (const auto& r : parse_relationships("_rels/.rels", _read_part(zip, "_rels/.rels")))
      if (!r.external && _type_is(r, "/officeDocument")) main_part = resolve_target("", r.target);
  const std::string dir = _dir_of(main_part);
  SheetListHandler list;
  splice_text(main_part, _read_part(zip, main_part), list);
  absl::flat_hash_map<std::string, std::string> targets;
  std::vector<std::pair<std::string, std::string>> typed;  // part, relationship type
  for (const auto& r :
       parse_relationships(_rels_of(main_part), _read_part(zip, _rels_of(main_part)))) {
    if (r.external) continue;
    targets[r.id] = resolve_target(dir, r.target);
    typed.emplace_back(targets[r.id], r.type);
    if (_type_is(r, "/styles")) plan.styles_part = resolve_target(dir, r.target);
  }
  absl::flat_hash_set<std::string> taken;
  std::vector<std::pair<std::string, std::string>> overrides;
  if (!plan.styles_part.empty() && zip.has(plan.styles_part)) {
    plan.styles_text = _read_part(zip, plan.styles_part);
  } else {
    // A workbook without styles (some writers leave them out) gets the default ones.
    plan.styles_part = zip.has(dir + "styles.xml") ? _free_name(zip, taken, dir + "styles", ".xml")
                                                   : dir + "styles.xml";
    plan.styles_text = _default_styles();
    const std::string wb_rels = _rels_of(main_part);
    std::string text = _read_part(zip, wb_rels);
    std::vector<PartRelationship> rels = parse_relationships(wb_rels, text);
    plan.replaced[wb_rels] = relationships_with(
        wb_rels, text,
        {{unused_relationship_id(rels), XLSX_REL_STYLES, "/" + plan.styles_part, false}});
    overrides.emplace_back(plan.styles_part, XLSX_CT_STYLES);
  }

  // Shape blocks of the notes drawings must differ across the workbook.
  uint32_t block = 0;
  for (const std::string& e : entries)
    if (e.size() > 4 && e.substr(e.size() - 4) == ".vml")
      block = std::max(block, drawing_block(_read_part(zip, e)));

  plan.styles = std::make_unique<AnnotationStyles>(plan.styles_part, plan.styles_text);
  for (const auto& entry : by_sheet)
    if (std::none_of(list.sheets.begin(), list.sheets.end(),
                     [&](const auto& s) { return s.first == entry.first; }))
      _refuse("it has no sheet named '" + entry.first + "'");
  // Every sheet: the marks of an earlier annotation may be on any of them.
  static const std::vector<MarkedCell> NO_MARKS;
  for (const auto& [sheet, id] : list.sheets) {
    auto marked = by_sheet.find(sheet);
    const std::vector<MarkedCell>& cells = marked == by_sheet.end() ? NO_MARKS : marked->second;
    auto target = targets.find(id);
    if (target == targets.end() || !zip.has(target->second)) {
      if (cells.empty()) continue;
      _refuse("the part of sheet '" + sheet + "' is missing");
    }
    _plan_sheet(zip, plan, sheet, target->second, cells, taken, overrides, block);
  }
  if (!overrides.empty()) {
    if (zip.has("[Content_Types].xml")) {
      plan.replaced["[Content_Types].xml"] =
          content_types_with(_read_part(zip, "[Content_Types].xml"), overrides);
    } else {
      // Some writers leave the content types out; the copy gets them, for its known parts.
      overrides.insert(overrides.begin(), {main_part, XLSX_CT_WORKBOOK});
      for (const auto& [part, type] : typed)
        for (const auto& [tail, content_type] : CONTENT_TYPES)
          if (type.ends_with(tail) && zip.has(part)) overrides.emplace_back(part, content_type);
      plan.added.emplace_back("[Content_Types].xml", content_types_with(_bare_types(), overrides));
    }
  }
  return plan;
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

[[noreturn]] void _zip_failure(zip_error_t* err, std::string_view doing) {
  _refuse(std::string(doing) + ": " + zip_error_strerror(err));
}

// How an entry the copy writes anew is stored: with the time the input gives it (the time of
// the copy when it gives none), as a regular file readable and writable by all.
ZipEntryInfo _new_entry_info(const zip_stat_t& st) {
  ZipEntryInfo info;
  info.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : std::time(nullptr);
  info.host_system = NEW_ENTRY_HOST;
  info.external_attributes = NEW_ENTRY_ATTRIBUTES;
  return info;
}

// Writes the new archive front to back: unchanged entries as their compressed bytes, the others
// anew. The input is read through the zip library; the copy is written by our own zip writer.
class Copier {
 public:
  Copier(const std::string& input_path, const ZipArchive& zip, Plan& plan)
      : zip_(zip), plan_(plan) {
    int code = 0;
    in_.reset(zip_open(input_path.c_str(), ZIP_RDONLY, &code));
    if (!in_) _refuse("the input cannot be opened again for copying");
  }

  // Writes the copy to `output_path`, under a temporary name until it is complete.
  void write(const std::string& output_path) {
    ZipStreamWriter out(output_path, TEXT_COMPRESSION_LEVEL, COMPRESSION_MEMORY);
    absl::flat_hash_map<std::string, const SheetPlan*> sheets;
    for (const SheetPlan& sp : plan_.sheets) sheets[sp.part] = &sp;
    zip_int64_t n = zip_get_num_entries(in_.get(), 0);
    zip_stat_t styles_stat;
    zip_stat_init(&styles_stat);
    for (zip_int64_t i = 0; i < n; ++i) {
      auto index = static_cast<zip_uint64_t>(i);
      zip_stat_t st;
      if (zip_stat_index(in_.get(), index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        _zip_failure(zip_get_error(in_.get()), "cannot read the list of entries");
      std::string name = st.name;
      if (name == plan_.styles_part) {
        styles_stat = st;  // written last, when the clones are known
        continue;
      }
      if (auto it = plan_.replaced.find(name); it != plan_.replaced.end()) {
        out.add_entry(name, it->second, _new_entry_info(st));
      } else if (auto sheet = sheets.find(name); sheet != sheets.end()) {
        ZipEntryInfo info = _new_entry_info(st);
        info.level = SHEET_COMPRESSION_LEVEL;
        SheetSource source(zip_, *sheet->second, *plan_.styles, finished_);
        _write(out, name, source, info);
      } else {
        _copy(out, index, st);
      }
    }
    StylesSource styles(plan_, finished_);
    _write(out, plan_.styles_part, styles, _new_entry_info(styles_stat));
    zip_stat_t none;
    zip_stat_init(&none);
    for (const auto& [name, text] : plan_.added) out.add_entry(name, text, _new_entry_info(none));
    out.commit();
  }

 private:
  static void _write(ZipStreamWriter& out, const std::string& name, EntrySource& source,
                     const ZipEntryInfo& info) {
    out.begin_entry(name, info);
    std::string piece;
    while (source.next(piece)) {
      out.write(piece);
      piece.clear();
    }
    out.end_entry();
  }

  // An entry that needs no change: its compressed bytes as they are, with its attributes.
  void _copy(ZipStreamWriter& out, zip_uint64_t index, const zip_stat_t& st) {
    const std::string name = st.name;
    constexpr zip_uint64_t NEEDED =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & NEEDED) != NEEDED) _refuse("cannot copy " + name + ": its sizes are not known");
    ZipEntryInfo info;
    if (st.valid & ZIP_STAT_MTIME) info.mtime = st.mtime;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(in_.get(), index, 0, &opsys, &attributes) == 0) {
      info.host_system = opsys;
      info.external_attributes = attributes;
    }
    std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(in_.get(), index, ZIP_FL_COMPRESSED));
    if (!file) _zip_failure(zip_get_error(in_.get()), "cannot copy " + name);
    out.begin_stored_entry(name, {st.comp_method, st.crc, st.comp_size, st.size}, info);
    std::unique_ptr<char[]> buf(new char[CHUNK]);
    for (;;) {
      zip_int64_t got = zip_fread(file.get(), buf.get(), CHUNK);
      if (got < 0) _zip_failure(zip_file_get_error(file.get()), "cannot copy " + name);
      if (got == 0) break;
      out.write(std::string_view(buf.get(), static_cast<size_t>(got)));
    }
    out.end_entry();
  }

  const ZipArchive& zip_;
  Plan& plan_;
  int finished_ = 0;
  std::unique_ptr<zip_t, ZipCloser> in_;
};

std::vector<std::string> _entry_names(const std::string& input_path) {
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(input_path.c_str(), ZIP_RDONLY, &code));
  if (!z) _refuse("the input cannot be opened again for copying");
  std::vector<std::string> names;
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
      names.emplace_back(name);
  return names;
}

}  // namespace

void annotate_workbook(const std::string& input_path, const std::string& output_path,
                       const std::vector<CellMark>& marks) {
  std::map<std::string, std::vector<MarkedCell>> by_sheet = _group(marks);
  ZipArchive zip(input_path);
  Plan plan = _plan(zip, _entry_names(input_path), by_sheet);
  Copier copier(input_path, zip, plan);
  copier.write(output_path);
}

}  // namespace vorn
