/*
 * Counts owners per node: refs holds the number of paths and preceding nodes pointing at it, and
 * the node is freed when that reaches zero.
 */
#include "tree/shell_index.h"

ShellIndex::ShellIndex(const ShellIndex& other) : head_(other.head_) {
  if (head_ != nullptr) ++head_->refs;
}

ShellIndex& ShellIndex::operator=(const ShellIndex& other) {
  // Count up first: on self-assignment a lone node goes 1, 2, 1 instead of being freed.
  if (other.head_ != nullptr) ++other.head_->refs;
  Release(head_);
  head_ = other.head_;
  return *this;
}

ShellIndex::~ShellIndex() { Release(head_); }

// Iterative, so a long path does not recurse once per shell.
void ShellIndex::Release(Node* n) {
  while (n != nullptr && --n->refs == 0) {
    Node* next = n->next;
    delete n;
    n = next;
  }
}

int ShellIndex::size() const {
  int n = 0;
  for (const Node* p = head_; p != nullptr; p = p->next) ++n;
  return n;
}

// The new node takes over this path's reference to the old head, so that count stays unchanged.
void ShellIndex::push_front(int label) { head_ = new Node{label, 1, head_}; }

void ShellIndex::clear() {
  Release(head_);
  head_ = nullptr;
}

std::list<int> ShellIndex::ToList() const {
  std::list<int> out;
  for (const Node* p = head_; p != nullptr; p = p->next) out.push_back(p->label);
  return out;
}

void ShellIndex::Assign(const std::list<int>& labels) {
  clear();
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) push_front(*it);
}

bool ShellIndex::operator==(const ShellIndex& other) const {
  const Node* a = head_;
  const Node* b = other.head_;
  while (a != nullptr && b != nullptr) {
    // From a shared node on both paths are the same nodes, so the rest is equal.
    if (a == b) return true;
    if (a->label != b->label) return false;
    a = a->next;
    b = b->next;
  }
  return a == b;
}
