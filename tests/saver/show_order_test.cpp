// The order in which the slideshow shows its pictures.
#include "saver/show_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

std::vector<std::size_t> Shown(ShowOrder& order, std::size_t count) {
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < count; ++i) {
    shown.push_back(order.Current());
    const std::size_t upcoming = order.Upcoming();
    order.Advance();
    EXPECT_EQ(order.Current(), upcoming);  // what was prepared is what comes
  }
  return shown;
}

TEST(ShowOrder, InTurnRoundAfterRound) {
  ShowOrder order(3, false, 1);
  EXPECT_EQ(Shown(order, 7), (std::vector<std::size_t>{0, 1, 2, 0, 1, 2, 0}));
  ShowOrder single(1, true, 1);
  EXPECT_EQ(Shown(single, 3), (std::vector<std::size_t>{0, 0, 0}));
}

// Every round shows each picture once, the rounds differ, and no picture
// comes twice in a row where two rounds meet.
TEST(ShowOrder, ShuffledRoundsArePermutationsThatDiffer) {
  constexpr std::size_t kCount = 6, kRounds = 40;
  for (const std::uint32_t seed : {1u, 2u, 12345u}) {
    SCOPED_TRACE(seed);
    ShowOrder order(kCount, true, seed);
    const std::vector<std::size_t> shown = Shown(order, kCount * kRounds);
    std::set<std::vector<std::size_t>> rounds;
    for (std::size_t round = 0; round < kRounds; ++round) {
      std::vector<std::size_t> one(shown.begin() + static_cast<std::ptrdiff_t>(round * kCount),
                                   shown.begin() + static_cast<std::ptrdiff_t>((round + 1) * kCount));
      rounds.insert(one);
      std::sort(one.begin(), one.end());
      EXPECT_EQ(one, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << "round " << round;
    }
    EXPECT_GT(rounds.size(), kRounds / 2);
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
  }
}

}  // namespace
