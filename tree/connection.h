#pragma once

#include <ostream>

class Compartment;

// Typed, directed edge of the compartment graph. Kinds 0..8 lead to children,
// 9..34 to the 26 neighbours on the same level, 35 to the father.
struct Connection {
  short kind = 0;
  Compartment* from = nullptr;  // the holder
  Compartment* to = nullptr;    // the target

  Connection() = default;
  Connection(short k, Compartment* f, Compartment* t) : kind(k), from(f), to(t) {}

  bool operator==(const Connection& c) const {
    return kind == c.kind && from == c.from && to == c.to;
  }
};

inline bool isKindEqual(const Connection& c, short k) { return c.kind == k; }

// "----Connection----", kind, both addresses, closing rule; one item a line.
std::ostream& operator<<(std::ostream& os, const Connection& c);
