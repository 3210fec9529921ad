#!/usr/bin/python3
"""Parses an HTML file with html5lib and prints what the tests compare, as JSON:
the title, the author meta, the charset meta, every paragraph's text and style,
and the text of the page's header and footer."""
import json
import sys

import html5lib

with open(sys.argv[1], "rb") as f:
    data = f.read()


def text_of(tag):
    """The text of the first such element, its white space collapsed; None without one."""
    found = tree.find(".//" + tag)
    return " ".join("".join(found.itertext()).split()) if found is not None else None


tree = html5lib.parse(data, treebuilder="etree", namespaceHTMLElements=False)
title = tree.find(".//head/title")
author = [m.get("content") for m in tree.iter("meta") if m.get("name") == "author"]
charset = [m.get("charset") for m in tree.iter("meta") if m.get("charset")]
paragraphs = [{"text": "".join(p.itertext()), "style": p.get("style", "")}
              for p in tree.iter("p")]
spans = [{"text": "".join(s.itertext()), "style": s.get("style", "")}
         for s in tree.iter("span")]
json.dump({
    "doctype": data.lstrip().lower().startswith(b"<!doctype html>"),
    "title": "".join(title.itertext()) if title is not None else None,
    "author": author[0] if author else None,
    "charset": charset[0] if charset else None,
    "paragraphs": paragraphs,
    "spans": spans,
    "header": text_of("header"),
    "footer": text_of("footer"),
}, sys.stdout, ensure_ascii=False)
