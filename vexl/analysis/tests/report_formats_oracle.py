#!/usr/bin/env python3
"""Reads a report with Python's own parsers and prints what they found, one
line per row, every text as the hex of its UTF-8 bytes (for CSV: of the raw
bytes), so that a test can compare it with the values it put in.

  xml FILE   the whole document through xml.etree (expat): fails on any
             ill-formed byte. Lines: "E" per Entry, "S <type>" per Section,
             "F <tag> <text>" per field.
  csv FILE   csv.reader over the bytes (read as Latin-1, so each byte is one
             character). Lines: "R" then one tab-separated field each.
  html FILE  html.parser over the UTF-8 text. Lines: "T" per table, "R"
             then one tab-separated cell text each per table row; any text
             or tag outside the expected table shape is printed as "X ...".
  xmltext FILE
             lines "INPUT-HEX OUTPUT-HEX" of the XML text escape: each
             output must be what Python's UTF-8 decoder (with U+FFFD for
             broken sequences) and the XML character rules make of the
             input. Prints "X ..." for each line where they differ.
"""
import csv
import io
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser


def hx(text):
    return text.encode("utf-8").hex()


def read_xml(data):
    root = ET.fromstring(data)
    print("V", hx(root.tag), hx(root.get("version", "")))
    for entry in root:
        print("E", hx(entry.tag))
        for section in entry:
            print("S", hx(section.tag), hx(section.get("type", "")))
            for field in section:
                if len(field):
                    print("X nested", hx(field.tag))
                print("F", hx(field.tag), hx(field.text or ""))


def read_csv(data):
    text = data.decode("latin-1")
    for row in csv.reader(io.StringIO(text, newline="")):
        print("\t".join(["R"] + [f.encode("latin-1").hex() for f in row]))


class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.row = None
        self.cell = None
        self.open_tags = []

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            print("T")
        elif tag == "tr":
            self.row = []
        elif tag == "td":
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"
            return
        elif tag in ("b", "h2"):
            pass
        else:
            print("X start", hx(tag))
        if tag != "br":
            self.open_tags.append(tag)

    def handle_endtag(self, tag):
        if not self.open_tags or self.open_tags[-1] != tag:
            print("X end", hx(tag))
            return
        self.open_tags.pop()
        if tag == "td":
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr":
            print("\t".join(["R"] + [hx(c) for c in self.row]))
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        elif data.strip() and (not self.open_tags or self.open_tags[-1] != "h2"):
            print("X data", hx(data))

    def close(self):
        super().close()
        if self.open_tags:
            print("X unclosed", " ".join(self.open_tags))


def read_html(data):
    parser = Cells()
    parser.feed(data.decode("utf-8"))
    parser.close()


def xml_char(ch):
    code = ord(ch)
    if ch in "\t\n":
        return ch
    if ch == "\r":
        return "&#xD;"
    if code < 0x20 or 0x7F <= code < 0xA0 or 0xFDD0 <= code <= 0xFDEF or (code & 0xFFFE) == 0xFFFE:
        return "\uFFFD"
    return {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;"}.get(ch, ch)


def read_xmltext(data):
    for line in data.decode("ascii").splitlines():
        given, made = (bytes.fromhex(h) for h in (line.split(" ") + [""])[:2])
        wanted = "".join(xml_char(c) for c in given.decode("utf-8", "replace")).encode("utf-8")
        if made != wanted:
            print("X", given.hex(), made.hex(), wanted.hex())


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    {"xml": read_xml, "csv": read_csv, "html": read_html, "xmltext": read_xmltext}[kind](data)


if __name__ == "__main__":
    main()
