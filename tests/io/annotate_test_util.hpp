// Reading an annotated copy back for the tests: zip entries with their raw compressed bytes, a
// small element tree of an XML part, the cell styles and fills, the notes of a sheet.
#pragma once

#include <expat.h>
#include <zip.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/xlsx/read/xlsx_sheet_parser.hpp"

namespace vorn::testing {

struct ZipEntry {
  uint32_t crc = 0;
  uint16_t method = 0;
  std::string raw;   // the compressed bytes as stored
  std::string data;  // the uncompressed bytes
};

inline std::string _read_index(zip_t* z, zip_uint64_t i, zip_flags_t flags) {
  zip_file_t* f = zip_fopen_index(z, i, flags);
  if (!f) throw std::runtime_error("cannot open zip entry");
  std::string out;
  char buf[65536];
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  zip_fclose(f);
  if (n < 0) throw std::runtime_error("cannot read zip entry");
  return out;
}

inline std::map<std::string, ZipEntry> zip_entries(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!z) throw std::runtime_error("cannot open zip " + path);
  std::map<std::string, ZipEntry> out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    auto idx = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_index(z, idx, 0, &st);
    ZipEntry e{st.crc, st.comp_method, _read_index(z, idx, ZIP_FL_COMPRESSED),
               _read_index(z, idx, 0)};
    out.emplace(st.name, std::move(e));
  }
  zip_discard(z);
  return out;
}

// An element with its attributes, children and own text.
struct Node {
  std::string name;                          // local name
  std::map<std::string, std::string> attrs;  // by local name
  std::vector<std::unique_ptr<Node>> children;
  std::string text;

  const Node* child(const std::string& n) const {
    for (const auto& c : children)
      if (c->name == n) return c.get();
    return nullptr;
  }
  std::vector<const Node*> all(const std::string& n) const {
    std::vector<const Node*> out;
    for (const auto& c : children)
      if (c->name == n) out.push_back(c.get());
    return out;
  }
  std::string attr(const std::string& n, const std::string& def = "") const {
    auto it = attrs.find(n);
    return it == attrs.end() ? def : it->second;
  }
  // The texts of every <t> below, joined.
  std::string t_text() const {
    std::string out = name == "t" ? text : "";
    for (const auto& c : children) out += c->t_text();
    return out;
  }
};

inline std::string _local(const char* n) {
  std::string s(n);
  size_t colon = s.rfind(':');
  return colon == std::string::npos ? s : s.substr(colon + 1);
}

inline std::unique_ptr<Node> parse_xml(const std::string& text) {
  struct State {
    std::unique_ptr<Node> root;
    std::vector<Node*> stack;
  } st;
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUserData(p, &st);
  XML_SetElementHandler(
      p,
      [](void* d, const XML_Char* name, const XML_Char** attrs) {
        auto* s = static_cast<State*>(d);
        auto node = std::make_unique<Node>();
        node->name = _local(name);
        for (const char** a = attrs; a[0]; a += 2) node->attrs[_local(a[0])] = a[1];
        Node* raw = node.get();
        if (s->stack.empty())
          s->root = std::move(node);
        else
          s->stack.back()->children.push_back(std::move(node));
        s->stack.push_back(raw);
      },
      [](void* d, const XML_Char*) { static_cast<State*>(d)->stack.pop_back(); });
  XML_SetCharacterDataHandler(p, [](void* d, const XML_Char* s, int len) {
    auto* st = static_cast<State*>(d);
    if (!st->stack.empty()) st->stack.back()->text.append(s, static_cast<size_t>(len));
  });
  bool ok = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(p);
  if (!ok) throw std::runtime_error("malformed XML in a test part");
  return std::move(st.root);
}

using CellPos = std::pair<uint32_t, uint32_t>;  // 0-based row, column

// The style index of every cell of a worksheet part (cells without a reference follow the one
// before them).
inline std::map<CellPos, uint32_t> cell_styles(const std::string& sheet_xml) {
  std::map<CellPos, uint32_t> out;
  auto root = parse_xml(sheet_xml);
  long row = -1;
  for (const Node* r : root->child("sheetData")->all("row")) {
    row = r->attrs.count("r") ? std::stol(r->attr("r")) - 1 : row + 1;
    long col = -1;
    for (const Node* c : r->all("c")) {
      uint32_t rr = 0, cc = 0;
      if (c->attrs.count("r") && parse_cell_ref(c->attr("r"), rr, cc))
        col = cc;
      else
        ++col;
      out[{static_cast<uint32_t>(row), static_cast<uint32_t>(col)}] =
          static_cast<uint32_t>(std::stoul(c->attr("s", "0")));
    }
  }
  return out;
}

// A cell text as a spreadsheet program shows it: "_xHHHH_" escapes of ASCII characters decoded.
inline std::string shown_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "_x") == 0 && i + 6 < text.size() && text[i + 6] == '_') {
      unsigned code = std::stoul(text.substr(i + 2, 4), nullptr, 16);
      if (code < 0x80) {
        out += static_cast<char>(code);
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The notes of a comments part as shown: reference -> text.
inline std::map<std::string, std::string> notes(const std::string& comments_xml) {
  std::map<std::string, std::string> out;
  auto root = parse_xml(comments_xml);
  for (const Node* c : root->child("commentList")->all("comment"))
    out[c->attr("ref")] += shown_text(c->child("text")->t_text());
  return out;
}

}  // namespace vorn::testing
