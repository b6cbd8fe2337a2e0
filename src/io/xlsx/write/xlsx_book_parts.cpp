/*
 * Builds the package parts that sit around the worksheets and adds them to the zip once every
 * sheet entry is written: the workbook part, its relationships, the given styles text, the package
 * relationships, the optional application properties and the content types. The sheet at index i
 * gets sheetId i+1, relationship rId{i+1} and target worksheets/sheet{i+1}.xml, so the sheet
 * entries must already carry those names. Each XlsxBookSheet may bring a ready <definedName>
 * element, made by xlsx_defined_name, and these are joined into the workbook's <definedNames>.
 */
#include "io/xlsx/write/xlsx_book_parts.hpp"

#include "io/xlsx/vocabulary.hpp"
#include "io/xml/xml_escape.hpp"

namespace vorn {

// Only the formula is escaped; `name` goes into the attribute as given. Example:
// ("_xlnm.Print_Titles", 1, "Data!$1:$2", false) gives <definedName name="_xlnm.Print_Titles"
// localSheetId="1">Data!$1:$2</definedName>, localSheetId being the sheet's position counted from
// 0.
std::string xlsx_defined_name(std::string_view name, size_t sheet_index, std::string_view formula,
                              bool hidden) {
  std::string out = "<definedName name=\"";
  out += name;
  out += "\" localSheetId=\"" + std::to_string(sheet_index) + "\"";
  if (hidden) out += " hidden=\"1\"";
  out += '>';
  append_xml_escaped(out, formula, XmlEscape::WorkbookText);
  out += "</definedName>";
  return out;
}

void write_xlsx_book_parts(ZipStreamWriter& zip, const std::vector<XlsxBookSheet>& sheets,
                           std::string_view styles_part, bool app_properties) {
  std::string wb = XLSX_XML_HEAD;
  wb += "<workbook xmlns=\"";
  wb += XLSX_NS_MAIN;
  wb += "\" xmlns:r=\"";
  wb += XLSX_NS_REL;
  wb += "\"><bookViews><workbookView/></bookViews><sheets>";
  std::string names, rels, types;
  // One pass builds four texts at once: the sheet list, the joined defined names, the sheet
  // relationships and the content-type overrides. With two sheets, these are rId1 and rId2 for
  // sheet1.xml and sheet2.xml.
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    wb += "<sheet name=\"";
    append_xml_escaped(wb, sheets[i].name, XmlEscape::WorkbookText);
    wb += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    // An empty defined_name adds nothing, so a book with no names leaves `names` empty and no
    // <definedNames> element is written.
    names += sheets[i].defined_name;
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + XLSX_NS_REL +
            "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" +
             XLSX_CT_OFFICE + "worksheet+xml\"/>";
  }
  wb += "</sheets>";
  if (!names.empty()) wb += "<definedNames>" + names + "</definedNames>";
  wb += "</workbook>";
  zip.add_entry("xl/workbook.xml", wb);

  // The styles relationship takes the first id after the sheets so it cannot clash with them: with
  // three sheets it is rId4.
  rels += "<Relationship Id=\"rId" + std::to_string(sheets.size() + 1) + "\" Type=\"" +
          XLSX_NS_REL + "/styles\" Target=\"styles.xml\"/>";
  zip.add_entry("xl/_rels/workbook.xml.rels", std::string(XLSX_XML_HEAD) +
                                                  "<Relationships xmlns=\"" + XLSX_NS_PKG_REL +
                                                  "\">" + rels + "</Relationships>");
  zip.add_entry("xl/styles.xml", styles_part);
  // Left without its closing tag so the application-properties relationship can be appended before
  // the closing tag is added.
  std::string package_rels = std::string(XLSX_XML_HEAD) + "<Relationships xmlns=\"" +
                             XLSX_NS_PKG_REL + "\"><Relationship Id=\"rId1\" Type=\"" +
                             XLSX_NS_REL + "/officeDocument\" Target=\"xl/workbook.xml\"/>";
  std::string app_type;
  if (app_properties) {
    // The application the package names: spreadsheet programs that open it (LibreOffice among
    // them) then size rows without an explicit height as that program does, as they do for the
    // files of most other writers.
    zip.add_entry("docProps/app.xml", std::string(XLSX_XML_HEAD) + "<Properties xmlns=\"" +
                                          XLSX_NS_EXTENDED_PROPERTIES +
                                          "\"><Application>Microsoft Excel</Application>"
                                          "</Properties>");
    package_rels += std::string("<Relationship Id=\"rId2\" Type=\"") + XLSX_NS_REL +
                    "/extended-properties\" Target=\"docProps/app.xml\"/>";
    app_type = std::string("<Override PartName=\"/docProps/app.xml\" ContentType=\"") +
               XLSX_CT_EXTENDED_PROPERTIES + "\"/>";
  }
  zip.add_entry("_rels/.rels", package_rels + "</Relationships>");
  // Default types cover every .rels and .xml part. The workbook, each sheet, the styles and the
  // application properties get overrides because the .xml default is only the generic XML type.
  zip.add_entry("[Content_Types].xml",
                std::string(XLSX_XML_HEAD) + "<Types xmlns=\"" + XLSX_NS_CONTENT_TYPES +
                    "\"><Default Extension=\"rels\" ContentType=\"" + XLSX_CT_RELS +
                    "\"/><Default Extension=\"xml\" ContentType=\"" + XLSX_CT_XML +
                    "\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
                    XLSX_CT_WORKBOOK + "\"/>" + types +
                    "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + XLSX_CT_STYLES +
                    "\"/>" + app_type + "</Types>");
}

}  // namespace vorn
