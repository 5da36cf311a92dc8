#include "saver/show_order.h"

#include <algorithm>
#include <numeric>

ShowOrder::ShowOrder(std::size_t count, bool shuffle, std::uint32_t seed)
    : count_(std::max<std::size_t>(count, 1)), shuffle_(shuffle), random_(seed) {
  AddRound();
}

void ShowOrder::AddRound() {
  std::vector<std::size_t> round(count_);
  std::iota(round.begin(), round.end(), std::size_t{0});
  if (shuffle_) {
    std::shuffle(round.begin(), round.end(), random_);
    if (count_ > 1 && !order_.empty() && round.front() == order_.back())
      std::swap(round.front(), round.back());
  }
  order_.insert(order_.end(), round.begin(), round.end());
}

std::size_t ShowOrder::Upcoming() {
  if (position_ + 1 >= order_.size()) {
    // The rounds shown are forgotten; the order never grows beyond two rounds.
    order_.erase(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = 0;
    AddRound();
  }
  return order_[position_ + 1];
}

void ShowOrder::Advance() {
  Upcoming();
  ++position_;
}
