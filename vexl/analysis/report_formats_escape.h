// Value texts made safe for the markup and comma-separated report formats.
// File names, member names and the bytes of an internal header come from
// outside and may hold any byte; the markup around them must stay intact
// and the document readable by any parser.
#pragma once

#include <string>
#include <string_view>

// Text content of an HTML element: '&', '<' and '>' as entities, every
// character beyond ASCII as a numeric reference (the log declares no
// character set, so the page then reads the same whatever a browser
// assumes).
std::string html_text(std::string_view text);

// Text content of an XML element: '&', '<', '>', '\'' and '"' as entities,
// a carriage return as a reference (a parser would turn a bare one into a
// line feed), valid UTF-8 beyond ASCII as it is.
std::string xml_text(std::string_view text);

// An XML attribute value written between double quotes: as xml_text, but
// the apostrophe stays as it is and tab, line feed and carriage return
// become references (a parser would turn them into blanks).
std::string xml_attribute(std::string_view text);

// The inside of a double-quoted CSV field: every double quote doubled.
// Commas, line ends and other bytes need nothing inside the quotes. A text
// that begins with '=', '+', '-', '@', a tab or a carriage return is led by
// an apostrophe, so that a spreadsheet does not take it for a formula.
std::string csv_field(std::string_view text);

// In html_text, xml_text and xml_attribute, what is not text becomes the
// replacement character U+FFFD: a byte that is not part of valid UTF-8 (the
// longest broken start of a sequence counts once), control characters
// other than tab, line feed and carriage return, DEL and the C1 controls,
// and the Unicode noncharacters. Neither XML nor HTML may carry them.
