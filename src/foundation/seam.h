// Seams: how a lower layer reaches a higher one, or a subsystem that is not built yet.
//
// A seam is a peer table: a struct of function pointers declared in foundation/peers.h, where
// every layer can see it. The layer that needs the calls (the caller) reads the table; the
// layer that implements them (the filler) fills its slots from a static initialiser in its own
// source file, so the caller never includes the filler's headers:
//
//   // in src/tables/layer_queries.cpp (the filler)
//   const bool filled = seam::Fill<&seam::LayerQueries::hidden>(&LayersGetInvisibleOrFrozen) &&
//                       seam::Fill<&seam::LayerQueries::hidden_or_read_only>(&...);
//
//   // in src/graphics (the caller): an empty slot gives the neutral answer
//   bool hidden = seam::Ask<&seam::LayerQueries::hidden>(0, g) != 0;
//
// The tables are hidden inside the library (nothing is exported and no symbol is resolved at
// load), constant-initialised (a slot is empty before any static initialiser runs, whatever
// the order of initialisation) and filled once (a second filler of one slot is refused and
// traced). Tests replace a whole table for a scope with seam::Swap.
//
// Slots are written only while the library loads (static initialisers) and by tests; calls
// read them without a lock.
#pragma once

#include "platform/trace.h"

#include <utility>

namespace drawbase::seam {

// The one instance of a peer table, every slot empty until filled.
template <class Table>
inline constinit Table g_table{};

template <class Table>
inline const Table& Peers() noexcept {
  return g_table<Table>;
}

namespace detail {
template <class Member>
struct SlotOf;
template <class Table, class Fn>
struct SlotOf<Fn Table::*> {
  using TableType = Table;
  using FnType = Fn;
};
template <auto Slot>
using TableOf = typename SlotOf<decltype(Slot)>::TableType;
template <auto Slot>
using FnOf = typename SlotOf<decltype(Slot)>::FnType;
}  // namespace detail

// Fills one slot with `fn`; true when the slot was empty. Meant to initialise a namespace-scope
// constant of the filler's source file.
template <auto Slot>
bool Fill(detail::FnOf<Slot> fn) noexcept {
  auto& slot = g_table<detail::TableOf<Slot>>.*Slot;
  if (slot) {
    DB_TRACE("a seam slot is already filled");
    return false;
  }
  slot = fn;
  return true;
}

// True when the slot is filled.
template <auto Slot>
bool Filled() noexcept {
  return (g_table<detail::TableOf<Slot>>.*Slot) != nullptr;
}

// The slot's answer, or `neutral` when it is empty.
template <auto Slot, class Result, class... Args>
Result Ask(Result neutral, Args&&... args) {
  auto fn = g_table<detail::TableOf<Slot>>.*Slot;
  return fn ? static_cast<Result>(fn(std::forward<Args>(args)...)) : neutral;
}

// Calls the slot for its effect; nothing happens when it is empty.
template <auto Slot, class... Args>
void Tell(Args&&... args) {
  if (auto fn = g_table<detail::TableOf<Slot>>.*Slot) fn(std::forward<Args>(args)...);
}

// For tests: `table` stands in for the whole peer table while the object lives; the table
// before it comes back at the end of the scope.
template <class Table>
class Swap {
 public:
  explicit Swap(const Table& table) : saved_(g_table<Table>) { g_table<Table> = table; }
  ~Swap() { g_table<Table> = saved_; }
  Swap(const Swap&) = delete;
  Swap& operator=(const Swap&) = delete;

 private:
  Table saved_;
};

}  // namespace drawbase::seam
