#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>

#include "tree/compartment.h"
#include "tree/compartment_pool.h"

// The compartments of a level in list order, linked through two handles in
// each compartment instead of a heap node per entry: the finest level has
// one compartment per structure voxel. Reads and edits as a list of
// compartment pointers; a compartment is in at most one sequence at a time,
// and never null. Iterators stay valid until their compartment is erased.
class CompartmentSequence {
 public:
  class iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Compartment*;
    using difference_type = std::ptrdiff_t;
    using pointer = Compartment* const*;
    using reference = Compartment*;

    iterator() = default;
    iterator(const CompartmentSequence* sequence, Compartment* at) : sequence_(sequence), at_(at) {}
    Compartment* operator*() const { return at_; }
    iterator& operator++() {
      at_ = CompartmentPool::At(at_->listNext_);
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    // From the end, the back.
    iterator& operator--() {
      at_ = at_ != nullptr ? CompartmentPool::At(at_->listPrev_) : sequence_->back();
      return *this;
    }
    iterator operator--(int) {
      iterator was = *this;
      --*this;
      return was;
    }
    bool operator==(const iterator& o) const { return at_ == o.at_; }
    bool operator!=(const iterator& o) const { return at_ != o.at_; }

   private:
    friend class CompartmentSequence;
    const CompartmentSequence* sequence_ = nullptr;
    Compartment* at_ = nullptr;
  };
  using const_iterator = iterator;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = reverse_iterator;
  using value_type = Compartment*;
  using size_type = size_t;

  CompartmentSequence() = default;
  // The links live in the compartments: a sequence is not copied.
  CompartmentSequence(const CompartmentSequence&) = delete;
  CompartmentSequence& operator=(const CompartmentSequence&) = delete;

  bool empty() const { return count_ == 0; }
  size_type size() const { return count_; }
  Compartment* front() const { return CompartmentPool::At(head_); }
  Compartment* back() const { return CompartmentPool::At(tail_); }

  iterator begin() const { return iterator(this, front()); }
  iterator end() const { return iterator(this, nullptr); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  void push_front(Compartment* c) { insert(begin(), c); }
  void push_back(Compartment* c) { insert(end(), c); }
  void pop_front() { erase(begin()); }
  void pop_back() { erase(iterator(this, back())); }

  // Puts c before `position`; returns c's position.
  iterator insert(iterator position, Compartment* c) {
    Compartment* next = position.at_;
    const uint32_t prev = next != nullptr ? next->listPrev_ : tail_;
    c->listPrev_ = prev;
    c->listNext_ = next != nullptr ? next->Handle() : CompartmentPool::kNull;
    if (prev != CompartmentPool::kNull)
      CompartmentPool::At(prev)->listNext_ = c->Handle();
    else
      head_ = c->Handle();
    if (next != nullptr)
      next->listPrev_ = c->Handle();
    else
      tail_ = c->Handle();
    ++count_;
    return iterator(this, c);
  }

  // Takes out the compartment at `position` (not freed); returns the
  // position that followed it.
  iterator erase(iterator position) {
    Compartment* c = position.at_;
    Compartment* next = CompartmentPool::At(c->listNext_);
    if (c->listPrev_ != CompartmentPool::kNull)
      CompartmentPool::At(c->listPrev_)->listNext_ = c->listNext_;
    else
      head_ = c->listNext_;
    if (next != nullptr)
      next->listPrev_ = c->listPrev_;
    else
      tail_ = c->listPrev_;
    c->listPrev_ = c->listNext_ = CompartmentPool::kNull;
    --count_;
    return iterator(this, next);
  }

  // Forgets every entry without touching the compartments, which may be
  // freed already.
  void clear() {
    head_ = tail_ = CompartmentPool::kNull;
    count_ = 0;
  }

  void reverse() {
    uint32_t h = head_;
    while (h != CompartmentPool::kNull) {
      Compartment* c = CompartmentPool::At(h);
      const uint32_t next = c->listNext_;
      c->listNext_ = c->listPrev_;
      c->listPrev_ = next;
      h = next;
    }
    const uint32_t was = head_;
    head_ = tail_;
    tail_ = was;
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
