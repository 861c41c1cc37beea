#pragma once

#include <list>

// Label path of the shell model: the front label names the compartment's own
// piece of its shell, the following ones the pieces it grew from, back to the
// body. All compartments of one piece carry the same path, and each path
// continues the path of a piece of the previous shell, so the tails are
// shared: copying is a pointer copy and a push costs one node.
class ShellIndex {
 public:
  ShellIndex() = default;
  ShellIndex(const ShellIndex& other);
  ShellIndex& operator=(const ShellIndex& other);
  ~ShellIndex();

  bool empty() const { return head_ == nullptr; }
  // The front label; only call on a path that is not empty.
  int front() const { return head_->label; }
  int size() const;
  void push_front(int label);
  void clear();

  // The labels front to back.
  std::list<int> ToList() const;
  void Assign(const std::list<int>& labels);

  bool operator==(const ShellIndex& other) const;

 private:
  struct Node {
    int label;
    int refs;
    Node* next;
  };
  static void Release(Node* n);

  Node* head_ = nullptr;
};
