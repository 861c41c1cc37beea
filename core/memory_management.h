#pragma once

#include <ostream>

// Process-wide bump allocator for list nodes. Every instance counts as one
// user; the pages are freed together when the last user goes.
class MemoryManagement {
 public:
  static int nrOfUser;
  static int usedByte;
  static int maxByte;
  static int maxUsedBytes;
  static unsigned char* startPointer;
  static unsigned char* present;
  static int nrofpages;
  static unsigned char* page[200];

  explicit MemoryManagement(int megabytes);
  MemoryManagement();
  MemoryManagement(const MemoryManagement&);
  MemoryManagement& operator=(const MemoryManagement&) { return *this; }
  ~MemoryManagement();

  unsigned char* GetMemory(int n);
  int createNewPage(int megabytes);
  int freeAllPages();

 private:
  static void Register();
  static int OpenPage(int megabytes);
};

std::ostream& operator<<(std::ostream& os, const MemoryManagement& m);
