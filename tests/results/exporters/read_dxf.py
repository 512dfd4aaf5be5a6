"""Reads a DXF file with ezdxf and writes what it found as JSON.

    python3 read_dxf.py sheet.dxf found.json

The JSON holds the version, the three header variables, the number of
errors the auditor fixed or found, and every entity of the model space with
its layer, points (insert, centre, start and end), height or radius, and
its text as the loader decoded its "\\U+XXXX" escapes (surrogate pairs
joined), as ezdxf's plain text ("plain": carets and "%%" codes decoded)
and as the codes of the DXF reference show it ("shown").
"""
import json
import sys

import ezdxf
from ezdxf import recover
from ezdxf.tools.text import caret_decode

# The special codes of a TEXT value, as the DXF reference lists them.
SPECIAL = {"c": "\u2300", "d": "\u00b0", "p": "\u00b1", "%": "%"}


def shown(text):
    """What a CAD program shows of a TEXT value, by the codes of the DXF
    reference: caret notation first (a caret and a character: a control
    character, "^ " a caret), then "%%c" a diameter sign, "%%d" a degree
    sign, "%%p" a plus-minus sign, "%%%" one percent sign, "%%nnn" the
    character of decimal code nnn, and the toggles "%%k", "%%o" and "%%u"
    drawn as nothing; any other percent sign as written.  (ezdxf's own
    plain_text knows no "%%%".)"""
    text = caret_decode(text)
    out = []
    i = 0
    while i < len(text):
        if text.startswith("%%", i) and i + 2 < len(text):
            code = text[i + 2].lower()
            if code in SPECIAL:
                out.append(SPECIAL[code])
                i += 3
                continue
            if code in "kou":
                i += 3
                continue
            digits = text[i + 2:i + 5]
            if len(digits) == 3 and digits.isdigit():
                out.append(chr(int(digits)))
                i += 5
                continue
        out.append(text[i])
        i += 1
    return "".join(out)


def main(source, target):
    doc, auditor = recover.readfile(source)
    found = {
        "ezdxf": ezdxf.__version__,
        "dxfversion": doc.dxfversion,
        "header": {name: doc.header.get(name) for name in ("$ACADVER", "$DWGCODEPAGE", "$INSUNITS")},
        "encoding": doc.encoding,
        "errors": [str(e.message) for e in auditor.errors],
        "entities": [],
    }
    for e in doc.modelspace():
        item = {"type": e.dxftype(), "layer": e.dxf.layer}
        if item["type"] == "LINE":
            item["points"] = [[e.dxf.start.x, e.dxf.start.y], [e.dxf.end.x, e.dxf.end.y]]
        elif item["type"] == "CIRCLE":
            item["points"] = [[e.dxf.center.x, e.dxf.center.y]]
            item["size"] = e.dxf.radius
        elif item["type"] == "TEXT":
            item["points"] = [[e.dxf.insert.x, e.dxf.insert.y]]
            item["size"] = e.dxf.height
            # The loader has decoded the escapes, each one UTF-16 unit: pairs
            # are joined.
            text = e.dxf.text
            item["text"] = text.encode("utf-16", "surrogatepass").decode("utf-16")
            # What a CAD program shows: carets and "%%" codes decoded.
            item["plain"] = e.plain_text().encode("utf-16", "surrogatepass").decode("utf-16")
            item["shown"] = shown(item["text"])
        found["entities"].append(item)
    with open(target, "w", encoding="utf-8") as out:
        json.dump(found, out, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
