#pragma once

#include <ostream>

namespace argwise {

// One option: "-name:value" or "/name:value"; the value is empty without ":".
struct option {
  char name[15];
  char value[96];
  // Set when the name or the value did not fit its field and was cut.
  bool cut = false;
  // Set when the argument began with '/': most likely an absolute path that
  // was meant as a file name.
  bool slash = false;

  void parse_option(const char* argument);
};

// Splits a program's arguments into options and file names, each list in
// command-line order. Fields are read directly by the programs.
class command_line_parser {
 public:
  option* options = nullptr;
  unsigned int option_count = 0;
  char** file_names = nullptr;
  unsigned int file_count = 0;
  // One flag per file name: set when the name did not fit its buffer.
  bool* file_name_cut = nullptr;

  command_line_parser() = default;
  command_line_parser(const command_line_parser&) = delete;
  command_line_parser& operator=(const command_line_parser&) = delete;
  ~command_line_parser();

  void count_entities(int count, char** arguments);
  void parse_entities(int count, char** arguments);

  // Whether any option or file name was cut to fit its field.
  bool any_cut() const;
};

std::ostream& operator<<(std::ostream& os, command_line_parser& parser);

}  // namespace argwise
