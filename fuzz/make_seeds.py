#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/.

Usage: fuzz/make_seeds.py BUILD_DIR   (BUILD_DIR holds a built make_sample)

Workbook seeds come in two forms: a real .xlsx (a zip, fuzzed as bytes) and the same workbook
unpacked into "==> name" sections (see fuzz_input.hpp), which the targets pack into a zip
themselves so that mutations reach the XML. Theme, styles and document properties are left out
of the unpacked form: the reader does not use them. Hand-built workbooks add cell forms the
sample generator never writes. The seeds are committed; rerun this only to refresh them.
"""
import io
import os
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
KEEP = ("[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
        "xl/sharedStrings.xml")

NS = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
WS_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"
SST_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"


def unpacked(entries):
    out = b""
    for name, data in entries:
        out += b"==> " + name.encode() + b"\n" + data + b"\n"
    return out


def from_xlsx(path):
    with zipfile.ZipFile(path) as z:
        return [(n, z.read(n)) for n in z.namelist()
                if n in KEEP or n.startswith("xl/worksheets/")]


def stored_zip(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data)
    return buf.getvalue()


def hand_built(sheets, shared=None, target_prefix="worksheets/"):
    """A workbook of the given (name, sheetData XML) sheets, with optional shared strings."""
    wb = ['<?xml version="1.0" encoding="UTF-8"?><workbook %s><sheets>' % NS]
    rels = ['<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">' % REL_NS]
    entries = []
    for i, (name, data) in enumerate(sheets, 1):
        wb.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i, i))
        rels.append('<Relationship Id="rId%d" Type="%s" Target="%ssheet%d.xml"/>'
                    % (i, WS_TYPE, target_prefix, i))
        entries.append(("xl/worksheets/sheet%d.xml" % i,
                        ('<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s'
                         '</sheetData></worksheet>' % (NS, data)).encode()))
    if shared is not None:
        rels.append('<Relationship Id="rId99" Type="%s" Target="sharedStrings.xml"/>' % SST_TYPE)
        entries.append(("xl/sharedStrings.xml",
                        ('<?xml version="1.0" encoding="UTF-8"?><sst %s count="%d">%s</sst>'
                         % (NS, len(shared), "".join(shared))).encode()))
    wb.append("</sheets></workbook>")
    rels.append("</Relationships>")
    return [("xl/workbook.xml", "".join(wb).encode()),
            ("xl/_rels/workbook.xml.rels", "".join(rels).encode())] + entries


ODD_SHARED = ['<si><t>stu_id</t></si>', '<si><r><t>ra</t></r><r><rPr><b/></rPr><t>ce</t></r></si>',
              '<si><t xml:space="preserve">  sex </t><rPh><t>x</t></rPh></si>',
              '<si><t>&amp;&lt;&#x1F600;&#233;</t></si>', '<si><t/></si>']

# Escaped characters as a spreadsheet program stores them, where texts are kept.
ESCAPED_SHARED = ['<si><t>race_eth</t></si>', '<si><t>First line_x000D_\nsecond_x0009_</t></si>',
                  '<si><r><t>_x0033_</t></r><r><t>_x00</t></r><r><t>41_</t></r></si>',
                  '<si><t>_x005F_x0041__x00e9__xD83D__xDE00__xD800_</t></si>',
                  '<si><t>_x0000_ _xFFFF_ _x004_ _X0041_</t></si>']

ODD = {
    # shared, inline, formula, boolean, error, date and typed-number cells
    "cell_types": [("Data", (
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
        '<c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c><c r="E1" t="s"><v>4</v></c></row>'
        '<row r="2"><c r="A2"><v>1E+308</v></c><c r="B2" t="b"><v>1</v></c>'
        '<c r="C2" t="e"><v>#N/A</v></c><c r="D2" t="str"><f>A2*2</f><v>x</v></c>'
        '<c r="E2" t="d"><v>2020-01-31T00:00:00</v></c></row>'
        '<row r="3"><c r="A3" t="n"><v>-0</v></c><c r="B3" t="inlineStr"><is><r><t>in</t></r>'
        '<r><t>line</t></r></is></c><c r="C3" s="3"><v>43831</v></c><c r="D3"><v> 12 </v></c>'
        '<c r="E3" t="s"><v>7</v></c></row>'
        '<row r="4"><c r="A4"><v>9223372036854775807</v></c><c r="B4"><v>-1.5e-320</v></c>'
        '<c r="C4" t="inlineStr"><is><t>NaN</t></is></c><c r="D4"><v>inf</v></c>'
        '<c r="E4" t="inlineStr"><is><t><![CDATA[a<b]]></t></is></c></row>'))],
    # rows and cells without references, gaps, far columns, repeated and out-of-order rows
    "positions": [("Sheet1", (
        '<row><c t="inlineStr"><is><t>a</t></is></c><c t="inlineStr"><is><t>a</t></is></c>'
        '<c/><c t="inlineStr"><is><t></t></is></c></row>'
        '<row r="3"><c r="A3"><v>1</v></c><c r="D3"><v>2</v></c></row>'
        '<row r="2"><c r="B2"><v>3</v></c></row>'
        '<row r="3"><c r="A3"><v>4</v></c></row>'
        '<row r="9" spans="1:3" hidden="1"><c r="XFD9"><v>5</v></c><c r="C9"><v>6</v></c></row>'
        )), ("Empty", ""), ("Ünïcode &amp; sheet", '<row r="1048576"><c r="A1048576"><v>1</v></c></row>')],
    # the Instructions sheet shape with odd availability cells, sheets targeted by absolute path
    "instructions": [("Instructions_19-20", (
        '<row r="24"><c r="A24" t="inlineStr"><is><t>UGAdm</t></is></c>'
        '<c r="B24" t="inlineStr"><is><t> yes </t></is></c></row>'
        '<row r="25"><c r="A25" t="inlineStr"><is><t>UGComp</t></is></c><c r="B25" t="b"><v>1</v></c></row>'
        '<row r="26"><c r="B26" t="s"><v>0</v></c></row>')),
        ("Template_UGAdm_1920", '<row r="4"><c r="A4" t="s"><v>0</v></c></row>')],
    # escapes in headers, shared and inline strings, runs and formula texts; boolean codes
    "escapes": [("Template_UGAdm_1920", (
        '<row r="4"><c r="A4" t="inlineStr"><is><t>stu_x005F_id</t></is></c>'
        '<c r="B4" t="s"><v>0</v></c><c r="C4" t="inlineStr"><is><t>_x0073_ex</t></is></c></row>'
        '<row r="5"><c r="A5"><v>1</v></c><c r="B5" t="inlineStr"><is><t>_x0033_</t></is></c>'
        '<c r="C5" t="b"><v>1</v></c><c r="D5" t="s"><v>1</v></c></row>'
        '<row r="6"><c r="A6"><v>2</v></c><c r="B6" t="str"><f>"3"</f><v>_x0033_</v></c>'
        '<c r="C6" t="b"><v>0</v></c><c r="D6" t="s"><v>2</v></c></row>'
        '<row r="7"><c r="A7"><v>3</v></c><c r="B7" t="inlineStr"><is><r><t>_x0031_</t></r>'
        '<r><t>a_x000d_</t></r></is></c><c r="C7" t="b"><v>true</v></c>'
        '<c r="D7" t="s"><v>3</v></c><c r="E7" t="s"><v>4</v></c></row>'))],
}


def main():
    build = sys.argv[1]
    make_sample = os.path.join(build, "make_sample")
    samples = {
        "tiny": ["--students", "4", "--seed", "7"],
        "ugadm": ["--students", "8", "--cohorts", "UGAdm", "--seed", "3"],
        "none": ["--cohorts", ""],
        "textnum": ["--students", "6", "--fault", "text-numbers", "--seed", "5"],
        "rules": ["--students", "6", "--fault", "rule-violation", "--seed", "5"],
        "badcode": ["--students", "4", "--fault", "invalid-code", "--seed", "5"],
        "escapes": ["--students", "4", "--fault", "escaped-code", "--fault", "boolean-code",
                    "--fault", "notes-line-break", "--seed", "5"],
    }
    seeds = {"workbook": {}, "run": {}}
    with tempfile.TemporaryDirectory() as tmp:
        for name, args in samples.items():
            path = os.path.join(tmp, name + ".xlsx")
            subprocess.run([make_sample, "--year", "2019-20", "--out", path] + args, check=True)
            entries = from_xlsx(path)
            seeds["run"]["sample_" + name] = unpacked(entries)
            if name in ("tiny", "textnum"):
                with open(path, "rb") as f:
                    seeds["run"]["sample_%s.xlsx" % name] = f.read()
            if name == "escapes":
                seeds["workbook"]["sample_escapes"] = unpacked(entries)
            if name == "tiny":
                seeds["workbook"]["sample_tiny"] = unpacked(entries)
                with open(path, "rb") as f:
                    seeds["workbook"]["sample_tiny.xlsx"] = f.read()
    for name, sheets in ODD.items():
        shared = {"positions": None, "escapes": ESCAPED_SHARED}.get(name, ODD_SHARED)
        prefix = "/xl/worksheets/" if name == "instructions" else "worksheets/"
        entries = hand_built(sheets, shared, prefix)
        seeds["workbook"]["odd_" + name] = unpacked(entries)
        seeds["workbook"]["odd_%s.xlsx" % name] = stored_zip(entries)
        seeds["run"]["odd_" + name] = unpacked(entries)
    for target, files in seeds.items():
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
