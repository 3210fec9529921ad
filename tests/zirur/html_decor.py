#!/usr/bin/python3
"""Parses an HTML file with html5lib and prints, as JSON, how paragraph
decorations came out: every <div> that draws borders (its style and the text
of its paragraphs), and every table of tab stops outside another table (its
innermost cells' text and style, in order)."""
import json
import sys

import html5lib

with open(sys.argv[1], "rb") as f:
    tree = html5lib.parse(f.read(), treebuilder="etree", namespaceHTMLElements=False)

parents = {child: parent for parent in tree.iter() for child in parent}


def inside_table(element):
    element = parents.get(element)
    while element is not None:
        if element.tag == "table":
            return True
        element = parents.get(element)
    return False


boxes = [{"style": div.get("style", ""),
          "paragraphs": ["".join(p.itertext()) for p in div.iter("p")]}
         for div in tree.iter("div") if "border-" in div.get("style", "")]
rows = []
for table in tree.iter("table"):
    if table.get("role") != "presentation" or inside_table(table):
        continue
    cells = [{"text": "".join(td.itertext()), "style": td.get("style", "")}
             for td in table.iter("td") if td.find(".//table") is None]
    outer = [td.get("style", "") for td in table.find(".//tr").findall("td")]
    rows.append({"cells": cells, "outer": outer})
json.dump({"boxes": boxes, "rows": rows}, sys.stdout, ensure_ascii=False)
