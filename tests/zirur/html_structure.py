#!/usr/bin/python3
"""Parses an HTML file with html5lib and prints its structure as JSON: title,
author, tables (rows of cells with spans, text, style and the style of a
<div> holding the cell's content; each table's and row's style), links, embedded images
(type, MD5 of the decoded bytes, size), lists and the external resources it
would load. Layout tables of tab stops are left out of the tables."""
import base64
import hashlib
import json
import sys

import html5lib

with open(sys.argv[1], "rb") as f:
    data = f.read()
tree = html5lib.parse(data, treebuilder="etree", namespaceHTMLElements=False)


def text(element):
    return "".join(element.itertext())


row_styles = {}


def table(element):
    rows = []
    styles = row_styles.setdefault(id(element), [])
    for tr in element.iter("tr"):
        # Rows of nested tables belong to those tables.
        if tr.get("data-seen"):
            continue
        tr.set("data-seen", "1")
        styles.append(tr.get("style", ""))
        cells = []
        for cell in tr:
            if cell.tag not in ("td", "th"):
                continue
            cells.append({"text": text(cell).strip(), "header": cell.tag == "th",
                          "colspan": int(cell.get("colspan", "1")),
                          "rowspan": int(cell.get("rowspan", "1")),
                          "style": cell.get("style", ""),
                          "box": cell[0].get("style", "") if len(cell) and cell[0].tag == "div"
                          else ""})
        rows.append(cells)
    return rows


# Tables that lay a paragraph's tab stops out (role="presentation") are not
# tables of the document: their rows belong to no table here.
for layout in tree.iter("table"):
    if layout.get("role") == "presentation":
        for tr in layout.iter("tr"):
            tr.set("data-seen", "1")
elements = [t for t in tree.iter("table") if t.get("role") != "presentation"]
tables = [table(t) for t in reversed(elements)]
tables.reverse()
images = []
external = []
for img in tree.iter("img"):
    src = img.get("src", "")
    if src.startswith("data:"):
        head, _, payload = src.partition(",")
        images.append({"type": head[5:].split(";")[0],
                       "md5": hashlib.md5(base64.b64decode(payload)).hexdigest(),
                       "width": img.get("width"), "height": img.get("height")})
    else:
        external.append(src)
for element in tree.iter():
    if element.tag in ("link", "script", "iframe", "object", "style"):
        external.append(element.tag)
title = tree.find(".//head/title")
author = [m.get("content") for m in tree.iter("meta") if m.get("name") == "author"]
json.dump({
    "title": text(title) if title is not None else None,
    "author": author[0] if author else None,
    "body": text(tree.find(".//body")),
    "tables": tables,
    "tableStyles": [t.get("style", "") for t in elements],
    "rowStyles": [row_styles[id(t)] for t in elements],
    "links": [{"href": a.get("href"), "text": text(a)} for a in tree.iter("a")],
    "images": images,
    "lists": [{"tag": l.tag, "items": [text(li) for li in l if li.tag == "li"]}
              for l in tree.iter() if l.tag in ("ol", "ul")],
    "external": external,
}, sys.stdout, ensure_ascii=False)
