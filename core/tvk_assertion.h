#pragma once

#include <ostream>
#include <string>

// Raised inside the TIFF stack code for a broken invariant; the cube's TIFF
// entry points catch it and report it.
class tvkAssertion {
 public:
  int code = 0;
  std::string reason;
  std::string message;
  std::string file;
  int line = 0;

  tvkAssertion() = default;
  tvkAssertion(const std::string& reason, const std::string& message, const std::string& file,
               int line);
  tvkAssertion(const tvkAssertion& other) = default;
  tvkAssertion& operator=(const tvkAssertion& other) = default;
  virtual ~tvkAssertion();
};

std::ostream& operator<<(std::ostream& os, const tvkAssertion& a);
