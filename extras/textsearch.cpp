/*
 * Splits text at a delimiter and extracts the contents of balanced angle brackets from streams and
 * strings. The stream form consumes input up to and including the closing bracket, which lets
 * FindTagInFile call it repeatedly to walk from one group to the next.
 */
#include "extras/textsearch.h"

#include <utility>

int split(std::vector<std::string>& pieces, const std::string& text, const std::string& delimiter) {
  pieces.clear();
  // Leading delimiters are skipped but later empty pieces are kept: ",a,,b" split at "," gives
  // "a", "" and "b".
  std::string::size_type start = text.find_first_not_of(delimiter);
  std::string::size_type pos = text.find(delimiter, start);
  while (pos != std::string::npos) {
    pieces.push_back(text.substr(start, pos - start));
    start = pos + 1;
    pos = text.find(delimiter, start);
  }
  // A text of delimiters only has no start (npos): substr throws out_of_range.
  pieces.push_back(text.substr(start));
  return 1;
}

int FindMatchingBracketsInFile(std::istream& in, std::string& content, std::string& before) {
  content.clear();
  before.clear();
  char c;
  bool open = false;
  while (in.get(c)) {
    if (c == '<') {
      open = true;
      break;
    }
    before += c;
  }
  if (!open) return 1;
  // Nested brackets stay in the content: "x<a<b>c>y" gives before "x" and content "a<b>c", with
  // the stream left at "y".
  int depth = 1;
  while (in.get(c)) {
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (--depth == 0) break;
    }
    content += c;
  }
  return 1;
}

int FindMatchingBracketsInString(const std::string& text, std::string& content, std::string& rest,
                                 std::string& before) {
  // Built apart and stored at the end: an output may be the text itself.
  std::string inner, after, front;
  const std::string::size_type open = text.find('<');
  if (open == std::string::npos) {
    front = text;
  } else {
    front = text.substr(0, open);
    int depth = 1;
    std::string::size_type i = open + 1;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '<') {
        ++depth;
      } else if (c == '>') {
        if (--depth == 0) break;
      }
      inner += c;
    }
    // An unclosed bracket leaves i at the end, so the rest stays empty.
    if (i < text.size()) after = text.substr(i + 1);
  }
  content = std::move(inner);
  rest = std::move(after);
  before = std::move(front);
  return 1;
}

int FindTagInFile(std::istream& in, const std::string& tag, std::string& before) {
  std::string content;
  for (;;) {
    // Each call clears before, so on success it holds only the text since the previous group: "b"
    // when searching "a<x>b<y>" for y.
    FindMatchingBracketsInFile(in, content, before);
    if (content == tag) return 1;
    if (in.eof() || in.fail()) return 0;
  }
}
