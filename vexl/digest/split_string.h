// Splitting a text into tokens.
#pragma once

#include <string>
#include <vector>

// Appends to tokens every maximal run of characters that are not in
// delimiters, in order; no empty tokens.
void split_string(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters);
