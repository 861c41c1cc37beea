#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>

#include "tree/compartment.h"
#include "tree/compartment_pool.h"

// The compartments of one shell, in the order they were added. The links
// live in the compartments themselves (two handles each), so a bucket entry
// costs no heap node: at the finest level every reached compartment is in a
// bucket. A compartment is in at most one bucket at a time.
class ShellBucket {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Compartment*;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    Iterator() = default;
    explicit Iterator(Compartment* at) : at_(at) {}
    reference operator*() const { return at_; }
    Iterator& operator++() {
      at_ = CompartmentPool::At(at_->bucketNext_);
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const Iterator& o) const { return at_ == o.at_; }
    bool operator!=(const Iterator& o) const { return at_ != o.at_; }

   private:
    Compartment* at_ = nullptr;
  };
  using iterator = Iterator;
  using const_iterator = Iterator;
  using value_type = Compartment*;
  using size_type = size_t;

  bool empty() const { return count_ == 0; }
  size_type size() const { return count_; }
  Compartment* front() const { return CompartmentPool::At(head_); }
  Compartment* back() const { return CompartmentPool::At(tail_); }
  iterator begin() const { return iterator(front()); }
  iterator end() const { return iterator(); }

  void push_back(Compartment* c) {
    c->bucketPrev_ = tail_;
    c->bucketNext_ = CompartmentPool::kNull;
    if (tail_ != CompartmentPool::kNull)
      CompartmentPool::At(tail_)->bucketNext_ = c->Handle();
    else
      head_ = c->Handle();
    tail_ = c->Handle();
    ++count_;
  }

  // Takes out c, which must be in this bucket.
  void erase(Compartment* c) {
    if (c->bucketPrev_ != CompartmentPool::kNull)
      CompartmentPool::At(c->bucketPrev_)->bucketNext_ = c->bucketNext_;
    else
      head_ = c->bucketNext_;
    if (c->bucketNext_ != CompartmentPool::kNull)
      CompartmentPool::At(c->bucketNext_)->bucketPrev_ = c->bucketPrev_;
    else
      tail_ = c->bucketPrev_;
    c->bucketPrev_ = c->bucketNext_ = CompartmentPool::kNull;
    --count_;
  }

  // The entries as a list, in order.
  std::list<Compartment*> ToList() const { return std::list<Compartment*>(begin(), end()); }

  bool operator==(const std::list<Compartment*>& other) const {
    if (other.size() != count_) return false;
    auto o = other.begin();
    for (Compartment* c : *this)
      if (c != *o++) return false;
    return true;
  }
  bool operator!=(const std::list<Compartment*>& other) const { return !(*this == other); }

 private:
  uint32_t head_ = CompartmentPool::kNull;
  uint32_t tail_ = CompartmentPool::kNull;
  size_t count_ = 0;
};
