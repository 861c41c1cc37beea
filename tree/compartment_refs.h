#pragma once

#include <cstddef>
#include <list>
#include <memory>

class Compartment;

// A list of compartments that costs one pointer while it is empty, as it is
// for almost every compartment of the finest level; the list itself is made
// on the first insertion.
class CompartmentRefs {
 public:
  using List = std::list<Compartment*>;
  using value_type = Compartment*;
  using iterator = List::iterator;
  using const_iterator = List::const_iterator;
  using size_type = List::size_type;

  CompartmentRefs() = default;
  CompartmentRefs(const CompartmentRefs& o) : list_(o.list_ ? new List(*o.list_) : nullptr) {}
  CompartmentRefs& operator=(const CompartmentRefs& o) {
    if (this != &o) list_.reset(o.list_ ? new List(*o.list_) : nullptr);
    return *this;
  }
  CompartmentRefs(CompartmentRefs&&) noexcept = default;
  CompartmentRefs& operator=(CompartmentRefs&&) noexcept = default;

  void push_back(Compartment* c) { Made().push_back(c); }
  void push_front(Compartment* c) { Made().push_front(c); }
  void clear() { list_.reset(); }
  bool empty() const { return !list_ || list_->empty(); }
  size_type size() const { return list_ ? list_->size() : 0; }
  Compartment* front() const { return list_->front(); }
  Compartment* back() const { return list_->back(); }

  iterator begin() { return list_ ? list_->begin() : Empty().begin(); }
  iterator end() { return list_ ? list_->end() : Empty().end(); }
  const_iterator begin() const { return list_ ? list_->cbegin() : Empty().cbegin(); }
  const_iterator end() const { return list_ ? list_->cend() : Empty().cend(); }

  // The entries as a list, in order.
  List ToList() const { return list_ ? *list_ : List(); }

  bool operator==(const List& other) const { return list_ ? *list_ == other : other.empty(); }
  bool operator!=(const List& other) const { return !(*this == other); }
  bool operator==(const CompartmentRefs& other) const { return other == (list_ ? *list_ : List()); }

 private:
  List& Made() {
    if (!list_) list_.reset(new List());
    return *list_;
  }
  static List& Empty() {
    static List empty;
    return empty;
  }

  std::unique_ptr<List> list_;
};
