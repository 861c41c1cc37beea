/*
 * Hands out memory by advancing a pointer through large malloc'd pages. All state is static, so
 * every MemoryManagement object is only a registered user of one common pool: the first user opens
 * a page, GetMemory opens further ones as they fill, and the last user to go frees them all.
 * Blocks cannot be returned singly, and none may be used after that last user is gone.
 */
#include "core/memory_management.h"

#include <cstdio>
#include <cstdlib>

int MemoryManagement::nrOfUser = 0;
int MemoryManagement::usedByte = 0;
int MemoryManagement::maxByte = 0;
int MemoryManagement::maxUsedBytes = 0;
unsigned char* MemoryManagement::startPointer = nullptr;
unsigned char* MemoryManagement::present = nullptr;
int MemoryManagement::nrofpages = 0;
unsigned char* MemoryManagement::page[200] = {};

namespace {
const int kPageMegabytes = 50;
// Must equal the dimension of the page array, since it bounds both the clearing loop and OpenPage.
const int kMaxPages = 200;
}  // namespace

void MemoryManagement::Register() {
  if (nrOfUser == 0) {
    usedByte = 0;
    maxByte = 0;
    maxUsedBytes = 0;
    startPointer = nullptr;
    present = nullptr;
    nrofpages = 0;
    for (int i = 0; i < kMaxPages; ++i) page[i] = nullptr;
    OpenPage(kPageMegabytes);
  }
  ++nrOfUser;
}

// The argument is ignored: the first page has kPageMegabytes whatever the caller passes.
MemoryManagement::MemoryManagement(int) { Register(); }
MemoryManagement::MemoryManagement() { Register(); }
// A copy must register too, because its destructor lowers the user count like any other.
MemoryManagement::MemoryManagement(const MemoryManagement&) { Register(); }

MemoryManagement::~MemoryManagement() {
  --nrOfUser;
  if (nrOfUser == 0) {
    freeAllPages();
    std::printf("MemoryManagement: Freed memory!!!\n");
  }
}

int MemoryManagement::createNewPage(int megabytes) { return OpenPage(megabytes); }

int MemoryManagement::OpenPage(int megabytes) {
  if (nrofpages >= kMaxPages) {
    std::fflush(stdout);
    std::fprintf(stderr, "MemoryManagement::Cant Malloc, max nr of pages reached, quit\n");
    std::exit(1);
  }
  std::printf("MemoryManagement: Malloc %dMB.\n", megabytes);
  const int bytes = megabytes << 20;
  unsigned char* fresh = static_cast<unsigned char*>(std::malloc(bytes));
  if (fresh == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "MemoryManagement::Cant Malloc, quit\n");
    std::exit(1);
  }
  page[nrofpages] = fresh;
  std::printf("MemoryManagement:: Created Page %d\n", nrofpages);
  // Whatever was left of the previous page is given up here; that page stays allocated until
  // freeAllPages.
  present = fresh;
  startPointer = fresh;
  ++nrofpages;
  maxByte = bytes;
  usedByte = 0;
  return 0;
}

unsigned char* MemoryManagement::GetMemory(int n) {
  if (nrOfUser == 0) {
    std::printf("request for memory but no User!!!, quit\n");
    std::exit(1);
  }
  // The comparison is strict, so a page of 52,428,800 bytes serves at most 52,428,799. A request
  // larger than that fails again on the new page and ends the program.
  if (!(usedByte + n < maxByte)) {
    std::fflush(stdout);
    std::fprintf(stderr, "Out of memory in Page %d\n", nrofpages - 1);
    OpenPage(kPageMegabytes);
    if (!(usedByte + n < maxByte)) {
      std::fprintf(stderr, "Page to small try to alloc %d quit.\n", n);
      std::exit(1);
    }
  }
  unsigned char* result = present;
  present += n;
  usedByte += n;
  // usedByte restarts at 0 with each page, so this is the highest fill of a single page, not the
  // pool's total.
  if (usedByte > maxUsedBytes) maxUsedBytes = usedByte;
  return result;
}

// Leaves the counters and present as they were; Register resets them when the next first user
// arrives.
int MemoryManagement::freeAllPages() {
  for (int i = 0; i < nrofpages; ++i) {
    std::printf("Free page %d\n", i);
    std::free(page[i]);
    page[i] = nullptr;
  }
  return 0;
}

std::ostream& operator<<(std::ostream& os, const MemoryManagement&) {
  os << "------MemoryManagement----\n"
     << "NrOfUser:" << MemoryManagement::nrOfUser << '\n'
     << "UsedByte:" << MemoryManagement::usedByte << '\n'
     << "maxByte:" << MemoryManagement::maxByte << '\n'
     << "maxUsedBytes:" << MemoryManagement::maxUsedBytes << '\n'
     << "--------------------------\n";
  return os;
}
