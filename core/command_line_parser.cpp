/*
 * Sorts arguments into options and file names in two passes over the same list: count_entities
 * tallies both kinds and allocates, then parse_entities copies the text in. IsOption decides the
 * kind in both passes, so the tallies match what gets stored. Text goes into fixed-width fields
 * with a flag set wherever it was shortened, and any_cut gathers those flags.
 */
#include "core/command_line_parser.h"

#include <cstring>

namespace argwise {

namespace {

const size_t kFileNameBytes = 255;

// An empty argument counts as a file name, and a lone "-" as an option with an empty name.
bool IsOption(const char* argument) { return argument[0] == '-' || argument[0] == '/'; }

// Copies at most width - 1 characters and always terminates; tells whether
// the text was cut.
bool CopyCut(char* field, size_t width, const char* text, size_t length) {
  // One byte is kept for the terminator, so width must be at least 1. With a width of 15, 14
  // characters fit whole and 15 are cut to 14.
  const size_t n = length < width - 1 ? length : width - 1;
  std::memcpy(field, text, n);
  field[n] = '\0';
  return n < length;
}

}  // namespace

void option::parse_option(const char* argument) {
  slash = argument[0] == '/';
  const char* rest = argument[0] != '\0' ? argument + 1 : argument;
  // Only the first colon splits: "-size:3:4" gives the name "size" and the value "3:4".
  const char* colon = std::strchr(rest, ':');
  if (colon != nullptr) {
    const bool name_cut = CopyCut(name, sizeof(name), rest, static_cast<size_t>(colon - rest));
    const bool value_cut = CopyCut(value, sizeof(value), colon + 1, std::strlen(colon + 1));
    cut = name_cut || value_cut;
  } else {
    cut = CopyCut(name, sizeof(name), rest, std::strlen(rest));
    value[0] = '\0';
  }
}

void command_line_parser::count_entities(int count, char** arguments) {
  for (int i = 0; i < count; ++i) {
    if (IsOption(arguments[i])) {
      ++option_count;
    } else {
      ++file_count;
    }
  }
  delete[] options;
  options = new option[option_count > 0 ? option_count : 1];
  file_names = new char*[file_count > 0 ? file_count : 1];
  file_name_cut = new bool[file_count > 0 ? file_count : 1];
  for (unsigned int i = 0; i < file_count; ++i) {
    file_names[i] = new char[kFileNameBytes];
    file_names[i][0] = '\0';
    file_name_cut[i] = false;
  }
}

void command_line_parser::parse_entities(int count, char** arguments) {
  unsigned int next_option = 0;
  unsigned int next_file = 0;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (IsOption(argument)) {
      // The index checks matter if this list is longer than the counted one: the extra entries are
      // dropped.
      if (next_option < option_count) options[next_option++].parse_option(argument);
    } else if (next_file < file_count) {
      file_name_cut[next_file] =
          CopyCut(file_names[next_file], kFileNameBytes, argument, std::strlen(argument));
      ++next_file;
    }
  }
}

bool command_line_parser::any_cut() const {
  for (unsigned int i = 0; i < option_count; ++i)
    if (options[i].cut) return true;
  for (unsigned int i = 0; i < file_count; ++i)
    if (file_name_cut[i]) return true;
  return false;
}

command_line_parser::~command_line_parser() {
  delete[] options;
  if (file_names != nullptr) {
    // Relies on file_count still being the number of buffers that count_entities allocated.
    for (unsigned int i = 0; i < file_count; ++i) delete[] file_names[i];
    delete[] file_names;
  }
  delete[] file_name_cut;
}

std::ostream& operator<<(std::ostream& os, command_line_parser& parser) {
  os << "Options : \n";
  for (unsigned int i = 0; i < parser.option_count; ++i)
    os << parser.options[i].name << ':' << parser.options[i].value << '\n';
  os << "Filenames : \n";
  for (unsigned int i = 0; i < parser.file_count; ++i) os << parser.file_names[i] << '\n';
  return os;
}

}  // namespace argwise
