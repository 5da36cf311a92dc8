// The order of the slideshow's pictures: in turn, or shuffled afresh for each
// round, never the same picture twice in a row where two rounds meet.
// Portable, tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

class ShowOrder {
 public:
  // `count` pictures, at least one.
  ShowOrder(std::size_t count, bool shuffle, std::uint32_t seed);

  std::size_t Current() const { return order_[position_]; }
  // The picture after the current one, deciding the next round when needed.
  std::size_t Upcoming();
  void Advance();

 private:
  void AddRound();

  std::size_t count_;
  bool shuffle_;
  std::mt19937 random_;
  std::vector<std::size_t> order_;  // this round, and the next once decided
  std::size_t position_ = 0;
};
