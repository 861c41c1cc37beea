#pragma once

#include <istream>
#include <string>
#include <vector>

// Cuts text at delimiter into pieces. Leading delimiter characters are
// skipped, every further occurrence of the whole delimiter ends a piece (empty
// pieces kept) and the rest after the last one is the final piece. A text
// that is empty or made only of delimiter characters throws std::out_of_range
// and leaves pieces empty. Returns 1.
int split(std::vector<std::string>& pieces, const std::string& text, const std::string& delimiter);

// Reads up to the first '<' (that text goes to before), then up to its
// matching '>' (the text in between, inner brackets included, goes to
// content). Both brackets are consumed. Returns 1, also at the end of input.
int FindMatchingBracketsInFile(std::istream& in, std::string& content, std::string& before);

// The same on a text; everything after the matching '>' goes to rest.
int FindMatchingBracketsInString(const std::string& text, std::string& content, std::string& rest,
                                 std::string& before);

// Searches the stream for a bracket holding exactly tag. Returns 1 when found
// (before then holds the text between the previous bracket and the tag), 0
// when the input ends first.
int FindTagInFile(std::istream& in, const std::string& tag, std::string& before);
