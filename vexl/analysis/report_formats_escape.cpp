/*
 * Escapes value texts for the HTML, XML and CSV reports. The markup escapers decode the text one
 * UTF-8 character at a time with decode_at and replace whatever is_text rejects. They then copy or
 * reference each character beyond ASCII and map the few ASCII characters that markup treats
 * specially. Each step advances by the decoded length, so one broken sequence is replaced once.
 * csv_field works on single bytes and needs no decoding.
 */
#include "vexl/analysis/report_formats_escape.h"

#include <cstdint>

#include "vexl/digest/hex_text.h"

namespace {

constexpr std::uint32_t not_text = 0x110000;  // above every code point

struct decoded {
  std::uint32_t code;  // not_text for bytes that are no character
  std::size_t length;  // bytes taken from the text
};

// One UTF-8 character at text[i]: no overlong forms, no surrogates,
// nothing above U+10FFFF. A broken sequence is taken up to the byte that
// breaks it.
decoded decode_at(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {lead, 1};
  std::size_t follow;
  std::uint32_t code;
  unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    code = lead & 0x0Fu;
    // After E0 the first continuation byte must be A0 or more, or the character would fit in two
    // bytes; after ED it must be at most 9F, which keeps out the surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    code = lead & 0x07u;
    // After F0 the first continuation byte must be 90 or more, which keeps out overlong four-byte
    // forms; after F4 it must be at most 8F, which keeps the code at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 and above cannot start a character; each counts as one
    // byte of non-text.
    return {not_text, 1};
  }
  std::size_t n = 1;
  for (; n <= follow; ++n) {
    // A sequence cut short ends before the byte that breaks it: E2 41 yields length 1, so 41 is
    // decoded next as 'A'.
    if (i + n >= text.size()) return {not_text, n};
    const auto next = static_cast<unsigned char>(text[i + n]);
    if (next < low || next > high) return {not_text, n};
    // Only the first continuation byte has the narrowed range; each later one may be anything from
    // 80 to BF.
    low = 0x80;
    high = 0xBF;
    code = code << 6 | (next & 0x3Fu);
  }
  return {code, n};
}

bool is_text(std::uint32_t code) {
  if (code == '\t' || code == '\n' || code == '\r') return true;
  // Rejects the C0 controls other than tab, LF and CR, and also DEL and the C1 controls 80 to 9F.
  if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
  if (code >= 0xFDD0 && code <= 0xFDEF) return false;
  // A code whose low 16 bits are FFFE or FFFF is a noncharacter in any plane; the bound also
  // rejects not_text itself, whose low bits are zero.
  return (code & 0xFFFEu) != 0xFFFEu && code < not_text;
}

const char* const replacement_utf8 = "\xEF\xBF\xBD";

void append_reference(std::string& out, std::uint32_t code) {
  char hex[8];
  int n = 0;
  // The do-while writes at least one digit, even for code 0. The digits go into hex in the order
  // they shift out and are appended in reverse.
  do {
    hex[n++] = hex_digit(code);
    code >>= 4;
  } while (code != 0);
  out += "&#x";
  while (n > 0) out += hex[--n];
  out += ';';
}

enum class xml_place { content, attribute };

std::string xml_escaped(std::string_view text, xml_place place) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t i = 0; i < text.size();) {
    const decoded c = decode_at(text, i);
    if (!is_text(c.code)) {
      out += replacement_utf8;
    } else if (c.code >= 0x80) {
      // A valid character beyond ASCII is copied as its own c.length bytes.
      out.append(text.data() + i, c.length);
    } else {
      switch (c.code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += place == xml_place::content ? "&apos;" : "'"; break;
        case '\r': out += "&#xD;"; break;
        case '\t': out += place == xml_place::content ? "\t" : "&#x9;"; break;
        case '\n': out += place == xml_place::content ? "\n" : "&#xA;"; break;
        default: out += static_cast<char>(c.code);
      }
    }
    i += c.length;
  }
  return out;
}

}  // namespace

std::string html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t i = 0; i < text.size();) {
    const decoded c = decode_at(text, i);
    if (!is_text(c.code)) {
      append_reference(out, 0xFFFD);
    } else if (c.code >= 0x80) {
      append_reference(out, c.code);
    } else {
      switch (c.code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += static_cast<char>(c.code);
      }
    }
    i += c.length;
  }
  return out;
}

std::string xml_text(std::string_view text) { return xml_escaped(text, xml_place::content); }

std::string xml_attribute(std::string_view text) { return xml_escaped(text, xml_place::attribute); }

std::string csv_field(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  // A spreadsheet would run such a cell as a formula: the apostrophe makes
  // it plain text there.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) out += '\'';
  for (const char c : text) {
    // Each quote is written twice: once here and once more as the byte itself on the next line.
    if (c == '"') out += '"';
    out += c;
  }
  return out;
}
