/*
 * Splits text at every run of delimiter characters, ignoring any at either end.
 */
#include "vexl/digest/split_string.h"

void split_string(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters) {
  std::string::size_type start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    const std::string::size_type end = text.find_first_of(delimiters, start);
    tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // For example, "  a,,b " with delimiters " ," gives the tokens "a" and "b".
    start = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
  }
}
