#pragma once

#include <ostream>

namespace argwise {

// One option: "-name:value" or "/name:value"; the value is empty without ":".
struct option {
  char name[15];
  char value[96];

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

  command_line_parser() = default;
  command_line_parser(const command_line_parser&) = delete;
  command_line_parser& operator=(const command_line_parser&) = delete;
  ~command_line_parser();

  void count_entities(int count, char** arguments);
  void parse_entities(int count, char** arguments);
};

std::ostream& operator<<(std::ostream& os, command_line_parser& parser);

}  // namespace argwise
