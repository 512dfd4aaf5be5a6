"""Reads exported Word documents and workbooks with independent readers and
writes what they found as JSON.

    python3 read_export.py found.json file.docx file.xlsx ...

Every XML part of each package is checked by xmllint (libxml2-utils).  A
Word document is read by python-docx; a workbook by openpyxl (its sheets
and footers) and by LibreOffice, which converts every sheet to CSV (its
cell texts: openpyxl 3.0 decodes no "_xHHHH_" escape in a cell and strips
every "x005F_").  The readers come with scripts/setup (python3-docx,
python3-openpyxl, libreoffice-calc-nogui).  For each file the JSON holds
"xml_errors" (part and xmllint's complaint), and

* a Word document: "title" (the core properties' title), "paragraphs" (the
  body's paragraph texts) and "footers" (the footer paragraph texts);
* a workbook: "sheets", each with its "name", its "cells" (rows of cell
  texts as LibreOffice shows them) and the left part of its odd-page
  "footer" (null when there is none);
* a file a reader refuses: "error", what it said.
"""
import csv
import json
import os
import subprocess
import sys
import tempfile
import zipfile

import docx
import openpyxl

CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"


def xml_errors(path):
    errors = []
    with zipfile.ZipFile(path) as package:
        for name in package.namelist():
            if not (name.endswith(".xml") or name.endswith(".rels")):
                continue
            checked = subprocess.run(["xmllint", "--noout", "-"], input=package.read(name),
                                     capture_output=True, check=False)
            if checked.returncode != 0:
                errors.append(name + ": " + checked.stderr.decode("utf-8", "replace")[:500])
    return errors


def read_docx(path):
    document = docx.Document(path)
    footers = []
    for section in document.sections:
        footers.extend(p.text for p in section.footer.paragraphs)
    return {
        "title": document.core_properties.title,
        "paragraphs": [p.text for p in document.paragraphs],
        "footers": footers,
    }


def convert_workbooks(paths, folder):
    """Every sheet of every workbook as CSV in `folder`, one LibreOffice run."""
    if not paths:
        return
    profile = "file://" + os.path.join(folder, "profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", CSV_FILTER,
                    "--outdir", folder] + paths, capture_output=True, check=True)


def read_xlsx(path, folder):
    book = openpyxl.load_workbook(path)
    stem = os.path.splitext(os.path.basename(path))[0]
    sheets = []
    for sheet in book.worksheets:
        footer = sheet.oddFooter.left.text if sheet.oddFooter is not None else None
        name = os.path.join(folder, stem + "-" + sheet.title + ".csv")
        if not os.path.exists(name) and len(book.worksheets) == 1:
            name = os.path.join(folder, stem + ".csv")
        with open(name, newline="", encoding="utf-8") as f:
            cells = list(csv.reader(f))
        sheets.append({"name": sheet.title, "cells": cells, "footer": footer})
    return {"sheets": sheets}


def main(target, paths):
    found = []
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(target))) as folder:
        convert_workbooks([p for p in paths if p.lower().endswith(".xlsx")], folder)
        for path in paths:
            errors = xml_errors(path)
            try:
                item = read_docx(path) if path.lower().endswith(".docx") else read_xlsx(path, folder)
            except Exception as e:  # the reader refused the file
                item = {"error": repr(e)}
            item["xml_errors"] = errors
            found.append(item)
    with open(target, "w", encoding="ascii") as out:
        json.dump(found, out, ensure_ascii=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
