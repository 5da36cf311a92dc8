// implode.cpp -- compresses into an imploded stream (format notes in
// tables.h and explode.cpp). All state lives in the caller's work area.
//
// The codes are fixed, so the exact cost in bits of every literal and match
// is known up front, and the cheapest way to code a block of input over the
// matches found is a shortest path: for each position the finder lists the
// nearest match of every length it can reach, and each literal and match
// relaxes the cost of the position it leads to. A match of kNiceLength bytes
// or more ends the block and is taken as it is; inside other long repeats only
// some positions are searched.
//
// The finder keeps the positions of the dictionary in binary trees, one per
// 3-byte hash, ordered by the bytes that follow and with newer positions
// nearer the root (as LZMA's and zstd's best levels do). Walking down from the
// root meets, for every length, the nearest position that matches at least
// that far, however many nearer positions match less: on pictures, where the
// row above is the long match and the near repeats are short, a hash chain
// spends its candidates on the near ones. Length-2 matches, which reach only
// 256 bytes back, come from a table of the latest position of every 2-byte string.
#include "codec/engine.h"
#include "codec/pklib.h"
#include "codec/tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

namespace codec::detail {
namespace {

using namespace codec::tables;

constexpr unsigned kWindow = kMaxWindow;  // the finder always keeps the largest dictionary
// Positions parsed together: no match crosses a block's end, so longer blocks
// lose less there.
constexpr unsigned kBlock = 4096;
// Bytes wanted past the start of a block: the block and a longest match at its end.
constexpr unsigned kLookahead = kBlock + kMaxMatch;
// The buffer slides by kWindow bytes once less than kLookahead bytes lie
// ahead of the position; a whole window must stay behind the position then.
constexpr unsigned kBufferSize = 2 * kWindow + kLookahead;
constexpr unsigned kMaxRead = 8192;  // asked of the read callback at a time
constexpr unsigned kHashBits = 15;  // sparse enough that a tree seldom holds strings of other hashes
constexpr unsigned kHashSize = 1u << kHashBits;
constexpr unsigned kOutputSize = 512;
// Search effort: candidates per position, and a length that ends the search
// and the block (longer matches are rare enough to take as they come).
constexpr unsigned kMaxDepth = 48;   // tree nodes visited per position
constexpr unsigned kSkipDepth = 8;   // the same for positions inside a match taken as it is
constexpr unsigned kNiceLength = 200;
// The bytes by which the trees order their strings. Beyond them a tree keeps
// only the nearest of equal strings, whose match is then extended.
constexpr unsigned kTreeLength = 64;
static_assert(kTreeLength <= kNiceLength, "positions searched or inserted have kNiceLength bytes ahead");
constexpr unsigned kRepeatTail = 8;  // positions inserted at the end of a long match at a recent distance
constexpr unsigned kRecent = 8;      // distances of the latest matches, tried where the trees may lack one
constexpr unsigned kMaxCandidates = 24;
// Inside a match of kSampleLength bytes or more at a recent distance, once
// kSampleAfter positions from its start have been searched, only every
// kSampleStride-th position is, up to kSampleTail bytes before its end.
constexpr unsigned kSampleLength = 64;
constexpr unsigned kSampleAfter = 4;
constexpr unsigned kSampleStride = 16;
constexpr unsigned kSampleTail = 16;
constexpr unsigned kPairTail = 16;  // positions passed over that still go into the 2-byte table
constexpr unsigned kClearAhead = 512;  // block costs cleared beyond the farthest reach, in one go
// Positions that start kRunMin or more equal bytes are matched from records of
// the runs before them, not through the trees (see FindInRun).
constexpr unsigned kRunMin = 8;
constexpr unsigned kRuns = 2048;      // run records kept, a ring
constexpr unsigned kRunEntries = 64;  // earlier runs of its byte a run is matched against
// Inside a run, past its second position, only the positions where an earlier
// run of its byte comes into reach and its last kRunTail positions are searched.
constexpr unsigned kRunTail = 8;
static_assert(kRunTail >= kRunMin, "positions passed over inside a run are never tree nodes");
constexpr std::uint16_t kNoRun = 0xFFFF;
static_assert(kRuns <= kNoRun && (kRuns & (kRuns - 1)) == 0, "run records are indexed by 16 bits");
// A chain of runs is read at most two windows and two longest matches back
// (see ScanRunsTo); that many bytes hold fewer runs than the ring, so no run
// a chain reaches has been overwritten.
static_assert(kRuns * kRunMin > 2 * (kWindow + kMaxMatch), "the ring must outlast a chain");
// An age that means "none": far beyond any dictionary, and far enough from
// wrapping round that it stays so until the heads are cleaned up again, every
// kCleanEvery slides. Between two clean-ups the position moves on by
// kCleanEvery windows and, as slides come when less than kLookahead lies
// ahead, by up to kLookahead more; before the first, by a window more still
// (the buffer holds two windows before it first slides). Links below the
// heads are read only within a window of being written, and never wrap.
constexpr unsigned kFarAge = 0x8000;
constexpr unsigned kCleanEvery = 4;
static_assert(kFarAge >= kWindow && kFarAge + (kCleanEvery + 1) * kWindow + kLookahead < 0x10000,
              "tags must not wrap round");
static_assert(kWindow % kMaxWindow == 0, "sliding by whole windows keeps a tag's slot its position's");
// Costs in bits within a block fit 16 bits: no step costs more than 30 bits a
// byte (a literal at most 14, a match less), so a path through a block stays far below.
constexpr std::uint16_t kUnreached = 0xFFFF;
static_assert(kBlock * 14 + 64 < kUnreached, "block costs must fit 16 bits");
// Consecutive lengths of a long match are relaxed kLanes at a time, in
// vectors (plain code where the target has none): on pictures this loop was a
// fifth of the time.
constexpr unsigned kLanes = 8;
using Costs = std::uint16_t __attribute__((vector_size(2 * kLanes)));
using Steps = std::uint32_t __attribute__((vector_size(2 * kLanes)));  // half the lanes
// The recent distances and where their matches end, one lane each: both fit
// 16 bits (a dictionary, a buffer position).
using Recent = std::uint16_t __attribute__((vector_size(2 * kRecent)));
static_assert(kBufferSize < 0x10000 && kMaxWindow < 0x10000, "recent distances and their ends fit 16 bits");

struct ImplodeState {
  Io io;
  std::uint64_t acc;  // bits not yet stored, first bit in bit 0
  unsigned accBits;
  unsigned outLen;
  unsigned end;       // bytes in buffer
  unsigned inserted;  // positions before this one are in the hash tables or were passed over
  // Distances of the latest coded matches, the latest first. Pictures repeat
  // a few distances (a pixel, a row), so these are tried where the trees may
  // lack a candidate: after a walk cut short, and near positions left out.
  Recent recent;
  // For each recent distance, where its match found last ends in a mismatch
  // (0 = not known): positions up to there match that far without comparing.
  Recent recentEnd;
  unsigned partialUntil;  // the trees lack positions of the dictionary before here
  bool inputEnded;
  bool aborted;
  // Positions in the tables are tags: the low 16 bits of their place in the
  // whole input, so that sliding the buffer moves none of them (rebasing
  // every entry at each slide was a tenth of the time on repeated rows).
  // A tag's age is what it lies back; one a dictionary or more back means none.
  unsigned base;    // the place in the input of buffer[0]
  unsigned slides;  // since the last clean-up of the heads (see Slide)
  std::uint16_t root[kHashSize];                   // 3-byte hash -> latest position, the root of its tree
  std::uint16_t child[2 * kWindow];                // position % dictionary -> its smaller and its greater subtree
  // 2 bytes -> their latest position. Indexed by the bytes themselves, so the
  // nearest length-2 match is one look-up: a hash chain of them, its steps and
  // its upkeep at every position, were up to a tenth of the time.
  std::uint16_t pairLast[0x10000];
  // Runs of kRunMin or more equal bytes that have ended: where (the tag of
  // the first byte after), how long, and the run of the same byte before.
  struct Run {
    std::uint16_t end;
    std::uint16_t length;
    std::uint16_t next;
    std::uint8_t byte;
  };
  Run runs[kRuns];
  std::uint16_t runHead[256];  // byte -> its latest run
  unsigned runCount;           // runs recorded so far; the next goes to runs[runCount % kRuns]
  unsigned runScanned;         // runs that ended before here are recorded
  int runOpen;                 // where the stretch of equal bytes at runScanned - 1 starts (may lie before the buffer)
  // The block being parsed: cheapest cost in bits to reach each position and
  // the last step on that path (length 1 = literal); then the path forwards.
  std::uint16_t cost[kBlock + 1];
  std::uint32_t step[kBlock + 1];  // length | distance << 16: one store per improvement
  std::uint8_t output[kOutputSize + 8];
  std::uint8_t buffer[kBufferSize + 8];  // slack for 8-byte loads at the last bytes
};
static_assert(sizeof(ImplodeState) + alignof(ImplodeState) - 1 <= PK_IMPLODE_WORK_SIZE,
              "implode state must fit the DCL work area");
static_assert(kBufferSize - kLookahead - kWindow >= kWindow, "sliding must keep a whole window behind the position");

// The match lengths after which the length codes grow (in bits, with their
// extra bits): 3 -> 4 costs 2 -> 3 bits, ..., 263 -> 264 costs 14 -> 15.
constexpr unsigned kLengthSteps[] = {3, 5, 8, 9, 11, 15, 23, 39, 71, 135, 263};
constexpr bool LengthStepsAreExact() {
  unsigned next = 0;
  for (unsigned length = 3; length < kMaxMatch; ++length) {
    const unsigned cost = kMatchLengthCodes[length].length;
    const unsigned longer = kMatchLengthCodes[length + 1].length;
    const bool listed = next < std::size(kLengthSteps) && kLengthSteps[next] == length;
    if (longer < cost || (longer > cost) != listed) return false;
    next += listed ? 1 : 0;
  }
  return next == std::size(kLengthSteps);
}
static_assert(LengthStepsAreExact(), "kLengthSteps must list every length after which a match costs more");

// The length part of a match's cost, by length: what the parse reads its costs from.
constexpr auto kLengthCost = [] {
  std::array<std::uint16_t, kMaxMatch + 1> cost{};
  for (unsigned length = 2; length <= kMaxMatch; ++length) cost[length] = kMatchLengthCodes[length].length;
  return cost;
}();

// How many of kLengthSteps lie below each length, and, by gain (0, 1, 2 or
// more), the steps (bit i for kLengthSteps[i]) after which a match costs more than that.
constexpr auto kStepsBelow = [] {
  std::array<std::uint8_t, kMaxMatch + 2> below{};
  unsigned n = 0;
  for (unsigned length = 0; length < below.size(); ++length) {
    below[length] = static_cast<std::uint8_t>(n);
    if (n < std::size(kLengthSteps) && kLengthSteps[n] == length) ++n;
  }
  return below;
}();
constexpr auto kStepsDearerThan = [] {
  std::array<unsigned, 3> dearer{};
  for (unsigned gain = 0; gain < dearer.size(); ++gain)
    for (unsigned i = 0; i < std::size(kLengthSteps); ++i)
      if (kLengthCost[kLengthSteps[i] + 1] > kLengthCost[kLengthSteps[i]] + gain) dearer[gain] |= 1u << i;
  return dearer;
}();
static_assert(kStepsDearerThan[2] == 0, "no step in the length codes costs more than 2 bits");

struct Match {
  unsigned length;
  unsigned distance;
};
constexpr Match kBeyond{~0u, ~0u};  // ends a list of matches: longer and farther than any

// Matches found at one position: the nearest of each greater length.
struct Candidates {
  Match match[kMaxCandidates + 1];  // and kBeyond after the last, once the parse reads them
  unsigned count;
  void End() { match[count] = kBeyond; }
  void Clear() {
    count = 0;
    End();
  }
  Match pair;  // nearest length-2 match (length 0 if none)
  unsigned Longest() const { return count == 0 ? 0 : match[count - 1].length; }
};

// Compares 8 bytes at a time, also the last few: it may read up to 7 bytes
// past `limit`, which the buffer's slack allows.
inline unsigned CommonLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
  for (unsigned n = 0; n < limit; n += 8) {
    const std::uint64_t diff = Load64(a + n) ^ Load64(b + n);
    if (diff != 0) return std::min(limit, n + static_cast<unsigned>(std::countr_zero(diff)) / 8);
  }
  return limit;
}

class Encoder {
 public:
  Encoder(ImplodeState& state, bool ascii, unsigned dictionaryBits)
      : s_(state), ascii_(ascii), dictionaryBits_(dictionaryBits), dictionarySize_(1u << (dictionaryBits + 6)) {}

  unsigned Run();

 private:
  unsigned LiteralCost(std::uint8_t byte) const { return 1 + (ascii_ ? kLiteralCodes[byte].length : 8u); }
  // Flag bit, distance code and low bits: the part of a match's cost its length does not change.
  unsigned DistanceCost(unsigned distance, unsigned lowBits) const {
    return 1 + kDistanceCodes[(distance - 1) >> lowBits].length + lowBits;
  }

  void Put(std::uint64_t value, unsigned count);
  void Flush();
  void EmitLiteral(std::uint8_t byte);
  void EmitMatch(const Match& m);
  void Finish();

  void Fill();
  void Slide(unsigned& pos);
  unsigned InsertPair(unsigned pos);
  // Passes over the positions up to `to` inside a long repeat: they stay out
  // of the trees, and only the last few go into the 2-byte table (length-2
  // matches into a repeat's inside were too rare to pay for an update at
  // every byte).
  void PassOver(unsigned to) {
    SkipTo(to);
    s_.partialUntil = to + dictionarySize_;
  }
  // The same for positions that would never be tree nodes (inside runs): no hole.
  void SkipTo(unsigned to) {
    for (unsigned p = std::max(s_.inserted, to > kPairTail ? to - kPairTail : 0); p < to; ++p) InsertPair(p);
    s_.inserted = to;
  }
  std::uint16_t Tag(unsigned pos) const { return static_cast<std::uint16_t>(s_.base + pos); }
  std::uint16_t FarTag(unsigned pos) const { return static_cast<std::uint16_t>(s_.base + pos - kFarAge); }
  unsigned Age(unsigned pos, unsigned tag) const { return static_cast<std::uint16_t>(s_.base + pos - tag); }
  bool IsRecent(unsigned distance) const {
    for (unsigned i = 0; i < kRecent; ++i)
      if (s_.recent[i] == distance) return true;
    return false;
  }
  // The root of the tree of the 3 bytes at `p`, read as one word (the buffer's slack covers a fourth).
  std::uint16_t& RootOf(const std::uint8_t* p) {
    return s_.root[((Load32(p) & 0xFFFFFF) * 2654435761u) >> (32 - kHashBits)];
  }
  template <bool kSearch>
  bool InsertTree(unsigned pos, Candidates* found);
  // Inserts the positions before `pos` that are not in the finder yet, but
  // (while input is still to come) only those with kNiceLength bytes ahead,
  // as the positions searched have: see InsertTree. The others wait for the
  // next block.
  void InsertUpTo(unsigned pos) {
    while (s_.inserted < pos && (s_.inputEnded || s_.end - s_.inserted >= kNiceLength)) {
      InsertPair(s_.inserted);
      InsertTree<false>(s_.inserted, nullptr);
      ++s_.inserted;
    }
  }
  void AddRecent(unsigned pos, Candidates& found);
  // Whether the string at `pos` starts with kRunMin equal bytes: such
  // positions are matched by FindInRun and are never tree nodes. Shorter runs
  // stay in the trees, so a run's last positions are there for the others.
  bool InRun(unsigned pos) const {
    const std::uint8_t* p = s_.buffer + pos;
    static_assert(kRunMin == 8, "one word holds the bytes compared");
    if (p[0] != p[1]) return false;  // most positions: one byte test
    const std::uint64_t word = Load64(p);
    return ((word ^ (word >> 8)) & 0x00FF'FFFF'FFFF'FFFF) == 0 && s_.end - pos >= kRunMin;
  }
  void ScanRunsTo(unsigned pos);
  unsigned FindInRun(unsigned pos, Candidates& found);
  unsigned Find(unsigned pos, Candidates& found);
  unsigned EncodeBlock(unsigned start);

  ImplodeState& s_;
  const bool ascii_;
  const unsigned dictionaryBits_;
  const unsigned dictionarySize_;
  // The recent distances in use, as indices into s_.recent by distance, nearest
  // first. They change only when a block is coded, after its parse.
  unsigned recentOrder_[kRecent] = {};
  unsigned recentOrderCount_ = 0;
  // The run FindInRun last matched: positions runFrom_ up to runEnd_ hold
  // one byte; the earlier runs of that byte, nearest first, with how far the
  // bytes after each agree with those after this run. Valid within one block
  // (the buffer neither slides nor grows there).
  struct RunEntry {
    std::uint16_t distance;  // from this run's end to the earlier one's
    std::uint16_t length;
    std::uint16_t after;
  };
  unsigned runFrom_ = 0;
  unsigned runEnd_ = 0;
  unsigned runEntries_ = 0;
  RunEntry runEntry_[kRunEntries];
  unsigned runInsideCount_ = 0;
  RunEntry runInside_[kRunEntries];  // those that can matter inside the run, nearest first
};

// Every call stores the bits at hand and keeps the last few that fill no
// byte: a test for a full word was a mispredicted branch every few tokens.
// At most 7 bits wait and a token has at most 30, so at most 4 bytes go out
// and the 8-byte store stays within the buffer's slack.
inline void Encoder::Put(std::uint64_t value, unsigned count) {
  s_.acc |= value << s_.accBits;
  s_.accBits += count;
  Store64(s_.output + s_.outLen, s_.acc);
  const unsigned bytes = s_.accBits / 8;
  s_.outLen += bytes;
  s_.acc >>= 8 * bytes;
  s_.accBits -= 8 * bytes;
  if (s_.outLen >= kOutputSize) Flush();
}

void Encoder::Flush() {
  if (s_.outLen != 0 && !s_.aborted && !s_.io.write(s_.io.context, s_.output, s_.outLen)) s_.aborted = true;
  s_.outLen = 0;
}

inline void Encoder::EmitLiteral(std::uint8_t byte) {
  if (ascii_) {
    const Code code = kLiteralCodes[byte];
    Put(std::uint64_t{code.bits} << 1, code.length + 1u);
  } else {
    Put(std::uint64_t{byte} << 1, 9);
  }
}

void Encoder::EmitMatch(const Match& m) {
  if (m.length > 2 && m.distance != s_.recent[0]) {
    // The distance moves to the front; those before its old place (or all
    // but the last) move back one. In vectors, without a branch: which place
    // it had is hard to foretell, and a loop over the places was a tenth of
    // the time on photographs.
    const Recent zero{};
    const Recent same = s_.recent == static_cast<std::uint16_t>(m.distance);  // one lane at most
    // Lanes after the one that held it stay: a running "or" of `same`, one lane on.
    Recent stays = __builtin_shufflevector(same, zero, 8, 0, 1, 2, 3, 4, 5, 6);
    stays |= __builtin_shufflevector(stays, zero, 8, 0, 1, 2, 3, 4, 5, 6);
    stays |= __builtin_shufflevector(stays, zero, 8, 8, 0, 1, 2, 3, 4, 5);
    stays |= __builtin_shufflevector(stays, zero, 8, 8, 8, 8, 0, 1, 2, 3);
    Recent end = same & s_.recentEnd;  // its match's end, if it had a place
    end |= __builtin_shufflevector(end, end, 4, 5, 6, 7, 0, 1, 2, 3);
    end |= __builtin_shufflevector(end, end, 2, 3, 0, 1, 6, 7, 4, 5);
    end |= __builtin_shufflevector(end, end, 1, 0, 3, 2, 5, 4, 7, 6);
    // One lane on, with a zero in the first, which is written below: a shift
    // of the whole vector, where a lane copied into the first took word moves.
    const Recent distances = __builtin_shufflevector(s_.recent, zero, 8, 0, 1, 2, 3, 4, 5, 6);
    const Recent ends = __builtin_shufflevector(s_.recentEnd, zero, 8, 0, 1, 2, 3, 4, 5, 6);
    s_.recent = (s_.recent & stays) | (distances & ~stays);
    s_.recentEnd = (s_.recentEnd & stays) | (ends & ~stays);
    s_.recent[0] = static_cast<std::uint16_t>(m.distance);
    s_.recentEnd[0] = end[0];
  }
  const unsigned lowBits = m.length == 2 ? kShortMatchLowBits : dictionaryBits_;
  const unsigned distance = m.distance - 1;
  const Code length = kMatchLengthCodes[m.length];
  const Code high = kDistanceCodes[distance >> lowBits];
  std::uint64_t value = 1 | (std::uint64_t{length.bits} << 1);
  unsigned count = 1 + length.length;
  value |= std::uint64_t{high.bits} << count;
  count += high.length;
  value |= std::uint64_t{distance & ((1u << lowBits) - 1)} << count;
  count += lowBits;
  Put(value, count);
}

void Encoder::Finish() {
  const Code end = kMatchLengthCodes[kEndOfStream];
  Put(1 | (std::uint64_t{end.bits} << 1), 1u + end.length);
  while (s_.accBits > 0) {  // the last byte is padded with zero bits
    s_.output[s_.outLen++] = static_cast<std::uint8_t>(s_.acc);
    s_.acc >>= 8;
    s_.accBits = s_.accBits > 8 ? s_.accBits - 8 : 0;
  }
  Flush();
}

void Encoder::Fill() {
  while (!s_.inputEnded && s_.end < kBufferSize) {
    const std::size_t wanted = std::min(kBufferSize - s_.end, kMaxRead);
    const std::size_t got = s_.io.read(s_.io.context, s_.buffer + s_.end, wanted);
    if (got == 0) {
      s_.inputEnded = true;
      break;
    }
    s_.end += static_cast<unsigned>(std::min(got, wanted));
  }
}

// Drops the oldest kWindow bytes; positions in the buffer move along, tags stay.
void Encoder::Slide(unsigned& pos) {
  // Runs that end before the bytes kept are out of reach; one under way is
  // taken to start there (shorter than it is, which only costs a match).
  if (s_.runScanned < kWindow) {
    s_.runScanned = kWindow;
    s_.runOpen = static_cast<int>(kWindow);
  }
  std::memmove(s_.buffer, s_.buffer + kWindow, s_.end - kWindow);
  s_.end -= kWindow;
  s_.inserted -= kWindow;
  pos -= kWindow;
  s_.base += kWindow;
  s_.recentEnd = (s_.recentEnd - kWindow) & (s_.recentEnd > kWindow);
  s_.partialUntil = s_.partialUntil > kWindow ? s_.partialUntil - kWindow : 0;
  s_.runScanned -= kWindow;
  s_.runOpen -= static_cast<int>(kWindow);
  if (++s_.slides < kCleanEvery) return;
  // A head not renewed for long would, once its tag wraps round, look near:
  // every head a window or more back is made far again.
  s_.slides = 0;
  const std::uint16_t far = FarTag(pos);
  auto clean = [&](std::uint16_t& head) { head = Age(pos, head) >= kWindow ? far : head; };
  for (auto& head : s_.root) clean(head);
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::uint16_t& head = s_.runHead[byte];
    if (head != kNoRun && (s_.runs[head].byte != byte || Age(pos, s_.runs[head].end) >= kWindow)) head = kNoRun;
  }
}

// Records the runs of kRunMin or more equal bytes that end before `pos`. Each links
// to the run of its byte before, if that ended at most kWindow + kMaxMatch
// back: a link never spans more, so the ages along a chain stay far from
// wrapping round.
void Encoder::ScanRunsTo(unsigned pos) {
  static_assert(kRunMin >= 8, "a run recorded spans 8 bytes, so at most one ends in each 8 scanned");
  const std::uint8_t* const b = s_.buffer;
  for (unsigned at = std::max(s_.runScanned, 1u); at < pos; at += 8) {
    // Where a byte differs from the one before, a run ends: 8 bytes at a
    // time. Only the first can end a run long enough to record.
    std::uint64_t ends = Load64(b + at) ^ Load64(b + at - 1);
    if (pos - at < 8) ends &= (std::uint64_t{1} << (8 * (pos - at))) - 1;
    if (ends == 0) continue;
    const unsigned end = at + static_cast<unsigned>(std::countr_zero(ends)) / 8;
    const int length = static_cast<int>(end) - s_.runOpen;
    s_.runOpen = static_cast<int>(at + static_cast<unsigned>(63 - std::countl_zero(ends)) / 8);
    if (length < static_cast<int>(kRunMin)) continue;
    const std::uint8_t byte = b[end - 1];
    const unsigned slot = s_.runCount++ % kRuns;
    unsigned next = s_.runHead[byte];
    if (next != kNoRun && (s_.runs[next].byte != byte || Age(end, s_.runs[next].end) > kWindow + kMaxMatch))
      next = kNoRun;
    s_.runs[slot] = ImplodeState::Run{Tag(end), static_cast<std::uint16_t>(std::min(length, 0xFFFF)),
                                      static_cast<std::uint16_t>(next), byte};
    s_.runHead[byte] = static_cast<std::uint16_t>(slot);
  }
  s_.runScanned = std::max(s_.runScanned, pos);
}

// Lists the matches at `pos`, whose string starts with a run of kRunMin or
// more equal bytes. In the trees such positions were much of the time on flat
// areas: their strings share long prefixes, so every walk was deep and
// compared far. Their matches follow from the runs alone. Inside a run, the
// byte before matches as far as the run goes; only an earlier run of the byte
// at least as long reaches farther, by as far as the bytes after the two runs
// agree, and at the same distance from every position of this run. At a
// run's first position, each earlier run gives a match as long as the shorter
// of the two runs (or longer, as above). Returns how many positions after
// `pos` add no match of their own (see EncodeBlock), or 0. Out of line:
// inlined into the search, it slowed the positions that are not in runs.
__attribute__((noinline)) unsigned Encoder::FindInRun(unsigned pos, Candidates& found) {
  const std::uint8_t* const b = s_.buffer;
  const std::uint8_t byte = b[pos];
  if (pos < runFrom_ || pos >= runEnd_) {
    runFrom_ = pos;
    runEnd_ = pos + 1 + CommonLength(b + pos, b + pos + 1, s_.end - pos - 1);
    ScanRunsTo(pos);
    const std::uint16_t endTag = Tag(runEnd_);
    const unsigned afterLimit = std::min(kMaxMatch, s_.end - runEnd_);  // 0 when the bytes after are still to come
    unsigned count = 0;
    unsigned last = 0;
    for (unsigned r = s_.runHead[byte]; r != kNoRun && count < kRunEntries;) {
      const ImplodeState::Run& run = s_.runs[r];
      const unsigned distance = static_cast<std::uint16_t>(endTag - run.end);
      // A slot taken over by a newer run ends the chain (its byte or its age tells).
      if (run.byte != byte || distance <= last || distance > kWindow + kMaxMatch || distance > runEnd_) break;
      last = distance;
      const unsigned after = CommonLength(b + runEnd_ - distance, b + runEnd_, afterLimit);
      runEntry_[count++] = RunEntry{static_cast<std::uint16_t>(distance), run.length, static_cast<std::uint16_t>(after)};
      r = run.next;
    }
    runEntries_ = count;
    // Inside the run, an earlier run matters only where no nearer one is as
    // long and agrees as far after: those are all that the positions there
    // try. A nearer run as long as this one hides, whatever their lengths, all
    // farther ones that agree no farther after: one comparison settles most.
    const unsigned length = runEnd_ - pos;
    unsigned kept = 0;
    unsigned hiddenUpTo = 0;  // the bytes after that a nearer run as long as this one agrees
    for (unsigned i = 0; i < count; ++i) {
      const RunEntry& e = runEntry_[i];
      if (e.after <= hiddenUpTo) continue;  // also where none agrees: the byte before reaches as far
      bool dominated = false;
      for (unsigned j = 0; j < kept && !dominated; ++j)
        dominated = runInside_[j].length >= e.length && runInside_[j].after >= e.after;
      if (dominated) continue;
      runInside_[kept++] = e;
      if (e.length >= length) hiddenUpTo = e.after;
    }
    runInsideCount_ = kept;
  }
  const unsigned available = std::min(kMaxMatch, s_.end - pos);
  const unsigned length = runEnd_ - pos;  // of the run from here
  const unsigned reach = std::min(length, available);
  auto add = [&](unsigned matchLength, unsigned distance) {
    if (found.count == kMaxCandidates) --found.count;  // keep the longest
    found.match[found.count++] = Match{matchLength, distance};
  };
  if (pos > 0 && b[pos - 1] == byte) {
    // The positions after this one have the same matches, one byte shorter,
    // until the longest earlier run shorter than the match at distance 1
    // comes into reach, or the run's last kRunTail positions.
    unsigned searchAt = kRunTail;  // what is left of the run at the next position that adds a match
    for (unsigned i = 0; i < runInsideCount_; ++i)
      if (runInside_[i].length < reach) searchAt = std::max<unsigned>(searchAt, runInside_[i].length);
    const unsigned skip = reach >= searchAt + 2 ? reach - searchAt : 0;
    if (length >= available) {
      add(available, 1);
      return skip;
    }
    add(length, 1);
    unsigned longest = length;
    for (unsigned i = 0; i < runInsideCount_; ++i) {
      const RunEntry& e = runInside_[i];
      if (e.length < length || length + e.after <= longest) continue;
      if (e.distance > dictionarySize_ || e.distance > pos) break;
      longest = std::min(length + e.after, available);
      add(longest, e.distance);
      if (longest == available) break;
    }
    return skip;
  }
  // The run's first position. A match from an earlier run starts where that
  // run starts or, if it is as long as this one, as far before its end as
  // this run is long; either way before every match from a later run, so the
  // runs give their matches in order of distance.
  unsigned longest = 2;
  for (unsigned i = 0; i < runEntries_; ++i) {
    const RunEntry& e = runEntry_[i];
    const unsigned shared = std::min<unsigned>(e.length, reach);
    const unsigned distance = e.distance - length + shared;
    if (distance > dictionarySize_ || distance > pos) break;
    const unsigned matchLength =
        e.length >= length && length < available ? std::min(length + e.after, available) : shared;
    if (matchLength <= longest) continue;
    longest = matchLength;
    add(matchLength, distance);
    if (longest == available) break;
  }
  return 0;
}

// Makes `pos` the latest position of its 2 bytes; returns the one before.
inline unsigned Encoder::InsertPair(unsigned pos) {
  if (pos + 2 > s_.end) return FarTag(pos);
  std::uint16_t& slot = s_.pairLast[Load32(s_.buffer + pos) & 0xFFFF];
  const unsigned last = slot;
  slot = Tag(pos);
  return last;
}

// Makes `pos` the root of its tree: walks down from the old root, splitting
// the tree into the positions whose bytes sort before and after the bytes at
// `pos`, which become its two subtrees. Each node on the way is newer than
// the ones below it, so the first node that matches to a length is the
// nearest one that does; with `kSearch`, each new longest match goes into
// `found`. Returns false where the walk stopped before the tree's end (at its
// depth limit, or at a match as long as it compares): the nodes below,
// farther back, were not seen. Made twice, with and without the search, and
// inlined: the call and the tests for `found` were a few per cent of the time
// on files searched at every position.
template <bool kSearch>
inline bool Encoder::InsertTree(unsigned pos, Candidates* found) {
  const unsigned available = std::min(kMaxMatch, s_.end - pos);
  if (available < 3) return true;  // too near the end of the input to match; never a node
  if (!kSearch && InRun(pos)) return true;  // FindInRun matches it (Find tells the searched ones apart)
  // The tree orders strings by their first kTreeLength bytes: longer equal
  // prefixes cost a long comparison at every node on highly repetitive data
  // (ordered by 200 bytes, 32-bit flat areas took a third more instructions,
  // code a tenth). A match that reaches this far is extended below. Every walk,
  // with the search or without, must compare as far: a walk skips the bytes that
  // the order says a node shares with `pos`, so a node placed by a shorter
  // comparison (as positions only inserted once were for a round, by 64 bytes
  // while searches compared 200) can make a later search report a match longer
  // than it is. Near the end of the input fewer bytes are left, but only ever
  // fewer for the walks that follow.
  const unsigned limit = std::min(available, kTreeLength);
  const std::uint8_t* here = s_.buffer + pos;
  std::uint16_t& rootSlot = RootOf(here);
  unsigned link = rootSlot;
  const unsigned tag = Tag(pos);
  rootSlot = static_cast<std::uint16_t>(tag);
  const std::uint16_t far = FarTag(pos);

  // The buffer moves by whole windows, so a tag's low bits are its position's
  // slot: the walk needs no positions, only tags and ages.
  const unsigned mask = dictionarySize_ - 1;
  std::uint16_t* const child = s_.child;
  std::uint16_t* smaller = &child[2 * (tag & mask)];  // where the next node sorting before `pos` goes
  std::uint16_t* greater = smaller + 1;
  unsigned smallerLength = 0;  // bytes every node of the smaller side shares with `pos`
  unsigned greaterLength = 0;
  unsigned longest = 2;
  for (unsigned depth = kSearch ? kMaxDepth : kSkipDepth;; --depth) {
    // The cyclic child slots hold a dictionary's worth of positions.
    const unsigned age = static_cast<std::uint16_t>(tag - link);
    if (age >= dictionarySize_) break;
    if (depth == 0) {
      *smaller = far;
      *greater = far;
      return false;
    }
    std::uint16_t* pair = &child[2 * (link & mask)];
    const std::uint8_t* there = here - age;
    unsigned length = std::min(smallerLength, greaterLength);
    if (there[length] == here[length]) {
      length += CommonLength(there + length + 1, here + length + 1, limit - length - 1) + 1;
      if (length > longest) {
        longest = length;
        if constexpr (kSearch) {
          if (found->count == kMaxCandidates) --found->count;  // keep the longest
          found->match[found->count++] = Match{length, age};
        }
      }
      if (length >= limit) {
        // Equal as far as we compare: `pos` takes the node's place.
        *smaller = pair[0];
        *greater = pair[1];
        if (kSearch && length < available) {
          Match& last = found->match[found->count - 1];
          last.length += CommonLength(there + length, here + length, available - length);
        }
        return false;
      }
    }
    if (there[length] < here[length]) {
      *smaller = static_cast<std::uint16_t>(link);
      smaller = pair + 1;
      link = *smaller;
      smallerLength = length;
    } else {
      *greater = static_cast<std::uint16_t>(link);
      greater = pair;
      link = *greater;
      greaterLength = length;
    }
  }
  *smaller = far;
  *greater = far;
  return true;
}

// Merges the matches at the recent distances into `found`, which keeps the
// nearest match of each length: a recent distance takes over the lengths it
// reaches from farther candidates.
void Encoder::AddRecent(unsigned pos, Candidates& found) {
  const unsigned available = std::min(kMaxMatch, s_.end - pos);
  if (available < 3) return;
  const std::uint8_t* here = s_.buffer + pos;
  Match recent[kRecent];  // by distance, nearest first
  unsigned recentCount = 0;
  // The longest match, found or recent, as near as the recent distance at
  // hand: a recent match that reaches no farther adds nothing. On flat areas,
  // screenshots and dithering 19 in 20 add nothing, and merging them in was a
  // tenth of the time.
  unsigned nearer = 0;
  unsigned nearerLength = 0;
  for (unsigned k = 0; k < recentOrderCount_; ++k) {
    const unsigned r = recentOrder_[k];
    const unsigned distance = s_.recent[r];
    if (distance > pos) continue;
    unsigned length;
    if (pos < s_.recentEnd[r]) {
      length = s_.recentEnd[r] - pos;  // never more than `available`: that match ended in a mismatch
    } else {
      const std::uint8_t* there = here - distance;
      // Most recent distances fail in their first bytes: one 4-byte test settles those.
      if (((Load32(there) ^ Load32(here)) & 0xFFFFFF) != 0) continue;
      length = CommonLength(there, here, available);
      if (length < available) s_.recentEnd[r] = static_cast<std::uint16_t>(pos + length);
    }
    while (nearer < found.count && found.match[nearer].distance <= distance)
      nearerLength = std::max(nearerLength, found.match[nearer++].length);
    if (length >= 3 && length > nearerLength) {
      recent[recentCount++] = Match{length, distance};
      nearerLength = length;
    }
  }
  if (recentCount == 0) return;
  // Both lists in order of distance; a match is kept where it reaches farther
  // than every nearer one (of two at one distance, the longer comes first).
  Match merged[kMaxCandidates + kRecent];
  unsigned count = 0;
  unsigned longest = 0;
  for (unsigned i = 0, j = 0; i < found.count || j < recentCount;) {
    const bool tree = j == recentCount ||
                      (i < found.count && (found.match[i].distance < recent[j].distance ||
                                           (found.match[i].distance == recent[j].distance &&
                                            found.match[i].length >= recent[j].length)));
    const Match m = tree ? found.match[i++] : recent[j++];
    if (m.length > longest) {
      merged[count++] = m;
      longest = m.length;
    }
  }
  if (count > kMaxCandidates) {  // keep the longest
    merged[kMaxCandidates - 1] = merged[count - 1];
    count = kMaxCandidates;
  }
  for (unsigned i = 0; i < count; ++i) found.match[i] = merged[i];
  found.count = count;
}

// Lists the matches at `pos` (see Candidates) and inserts `pos` into the
// finder. Returns how many positions after `pos` add no match of their own
// (inside a run; see FindInRun), or 0.
unsigned Encoder::Find(unsigned pos, Candidates& found) {
  found.count = 0;
  found.pair = Match{0, 0};
  // The root table is larger than the first-level cache: the next position's
  // root is fetched while this one is searched.
  __builtin_prefetch(&RootOf(s_.buffer + pos + 1), 1);
  const unsigned pairLast = InsertPair(pos);
  unsigned same = 0;
  if (InRun(pos))
    same = FindInRun(pos, found);
  else if (!InsertTree<true>(pos, &found) || pos < s_.partialUntil)
    AddRecent(pos, found);
  s_.inserted = pos + 1;
  const unsigned limit = std::min(kMaxMatch, s_.end - pos);
  if (limit < kMinMatch) return same;
  // The table's entries are never cleaned up, so one not renewed for 64 Ki
  // positions looks near again (or, at 0, like this one): the bytes are
  // compared. They lie in the buffer: by then a window stays behind `pos`.
  const std::uint8_t* here = s_.buffer + pos;
  const unsigned age = Age(pos, pairLast);
  if (age - 1 < kMaxShortMatchDistance && ((Load32(here - age) ^ Load32(here)) & 0xFFFF) == 0)
    found.pair = Match{2, age};
  return same;
}

// Codes the cheapest path through up to kBlock positions from `start`;
// returns the position after what it coded.
unsigned Encoder::EncodeBlock(unsigned start) {
  recentOrderCount_ = 0;
  runEnd_ = 0;  // the buffer may have slid or grown since
  for (unsigned r = 0; r < kRecent; ++r) {
    const unsigned distance = s_.recent[r];
    if (distance == 0 || distance >= dictionarySize_) continue;
    unsigned at = recentOrderCount_++;
    for (; at > 0 && s_.recent[recentOrder_[at - 1]] > distance; --at) recentOrder_[at] = recentOrder_[at - 1];
    recentOrder_[at] = r;
  }
  // Every position searched or inserted while input is still to come has
  // kNiceLength bytes ahead: every walk compares as far as kTreeLength (see
  // InsertTree), and a nice match is seen whole. After a slide less than
  // kLookahead may lie ahead.
  InsertUpTo(start);
  const unsigned ahead = s_.end - start;
  const unsigned size = std::min(kBlock, s_.inputEnded || ahead <= kNiceLength ? ahead : ahead - kNiceLength);
  std::uint16_t* const cost = s_.cost;
  cost[0] = 0;
  // Costs are cleared as far as the parse can reach, not the whole block: a
  // long match often ends a block after a few positions.
  unsigned cleared = 0;
  auto relax = [&](unsigned to, unsigned price, unsigned length, unsigned distance) {
    if (price < cost[to]) {
      cost[to] = static_cast<std::uint16_t>(price);
      s_.step[to] = length | (distance << 16);
    }
  };
  // The same for kLanes lengths of a match from `length` on, at once.
  auto relaxLanes = [&](unsigned at, unsigned base, unsigned length, unsigned distance) {
    Costs price;
    std::memcpy(&price, &kLengthCost[length], sizeof price);
    price += static_cast<std::uint16_t>(base);
    Costs old;
    std::memcpy(&old, cost + at + length, sizeof old);
    const auto better = price < old;
    const Costs now = better ? price : old;
    std::memcpy(cost + at + length, &now, sizeof now);
    const Steps first = Steps{0, 1, 2, 3} + (length | (distance << 16));
    const Steps take[2] = {__builtin_convertvector(__builtin_shufflevector(better, better, 0, 1, 2, 3), Steps),
                           __builtin_convertvector(__builtin_shufflevector(better, better, 4, 5, 6, 7), Steps)};
    for (unsigned half = 0; half < 2; ++half) {
      std::uint32_t* const steps = s_.step + at + length + 4 * half;
      Steps was;
      std::memcpy(&was, steps, sizeof was);
      const Steps next = ((first + 4 * half) & take[half]) | (was & ~take[half]);
      std::memcpy(steps, &next, sizeof next);
    }
  };

  // The matches found here and at the previous position; the two lists swap places.
  Candidates lists[2];
  Candidates* found = &lists[0];
  Candidates* previous = &lists[1];
  previous->Clear();
  Match taken{0, 0};  // a nice match that ends the block
  unsigned before = 0;  // the cost of the position before
  unsigned stop = 0;
  // Long matches at recent distances, while positions inside them are sampled.
  constexpr unsigned kNone = ~0u;
  unsigned longSince = kNone;  // where the first such match of the stretch was found
  unsigned longEnd = 0;        // where the farthest-reaching one ends
  for (; stop < size; ++stop) {
    const unsigned pos = start + stop;
    const unsigned here = cost[stop];
    if (cleared < std::min(size, stop + kMaxMatch)) {
      // Some way ahead at a time: clearing a few entries per position was a call per position.
      const unsigned reach = std::min(size, stop + kMaxMatch + kClearAhead);
      std::fill(cost + cleared + 1, cost + reach + 1, kUnreached);
      cleared = reach;
    }
    relax(stop + 1, here + LiteralCost(s_.buffer[pos]), 1, 0);
    const unsigned same = Find(pos, *found);
    found->End();
    if (found->Longest() >= kNiceLength) {
      taken = found->match[found->count - 1];
      break;
    }
    const unsigned room = size - stop;
    if (found->pair.length != 0 && room >= 2)
      relax(stop + 2, here + DistanceCost(found->pair.distance, kShortMatchLowBits) + kLengthCost[2], 2,
            found->pair.distance);
    // A match the previous position's matches cover (one of them, as near or
    // nearer, is longer by one or more): each of its lengths costs at most
    // what the previous position paid for one byte more, plus `gain`, the
    // difference in reaching the two positions. Where `gain` is at least the
    // step in the length codes, the previous position already relaxed the
    // same target as cheaply; only the lengths where the codes step up by
    // more are left to relax. They come from a mask of the steps: a test per
    // step was a tenth of the branch mispredictions on text. `gain` is used
    // only where the previous position's matches are at hand, and `before`
    // is then the cost of the position just before.
    const int gain = static_cast<int>(here) - static_cast<int>(before);
    unsigned covered = 0;  // the previous position's first match longer than the one at hand
    unsigned length = 3;
    for (unsigned k = 0; k < found->count; ++k) {
      const Match m = found->match[k];
      const unsigned base = here + DistanceCost(m.distance, dictionaryBits_);
      const unsigned last = std::min(m.length, room);
      // Mostly none or one step: the first two without a branch.
      covered += previous->match[covered].length <= m.length;
      covered += previous->match[covered].length <= m.length;
      while (previous->match[covered].length <= m.length) ++covered;
      if (gain >= 0 && previous->match[covered].distance <= m.distance) {
        unsigned steps = kStepsDearerThan[std::min(gain, 2)] &
                         ((1u << kStepsBelow[last + 1]) - (1u << kStepsBelow[length]));
        for (; steps != 0; steps &= steps - 1) {
          const unsigned step = kLengthSteps[std::countr_zero(steps)];
          relax(stop + step, base + kLengthCost[step], step, m.distance);
        }
        length = last + 1;
        continue;
      }
      // Long matches a vector of lengths at a time; the rest, and short ones, one by one.
      for (; length + kLanes <= last + 1; length += kLanes) relaxLanes(stop, base, length, m.distance);
      for (; length <= last; ++length) relax(stop + length, base + kLengthCost[length], length, m.distance);
    }
    std::swap(found, previous);
    before = here;
    if (previous->count != 0) {
      const Match best = previous->match[previous->count - 1];
      if (best.length >= kSampleLength && stop + best.length <= size && IsRecent(best.distance)) {
        if (longSince == kNone) longSince = stop;
        longEnd = std::max(longEnd, stop + best.length);
      }
    }
    if (longSince != kNone && stop >= longSince + kSampleAfter) {
      // Pictures repeat long stretches at a pixel's or a row's distance, and
      // searching every position inside them was most of their time. A match
      // that starts between two sampled positions is found at the next one
      // too, where the long match still covers the bytes between. The
      // positions passed over stay out of the trees (a hole the recent
      // distances mostly fill): inserting them cost as much as searching.
      const unsigned next = std::min(stop + kSampleStride, longEnd - kSampleTail);
      // The next sample is always reached: the long match's lengths were
      // relaxed from where it starts (or, where the covered-match rule left
      // them out, from the position before, at no greater cost).
      if (next > stop + 1) {
        PassOver(start + next);
        previous->Clear();  // the covered-match rule needs the position just before
        stop = next - 1;
      } else {
        longSince = kNone;
        longEnd = 0;
      }
    } else if (same != 0) {
      // Inside a run, the positions FindInRun counts add no match of their
      // own, only places where the parse could start the next one; those
      // where earlier runs come into reach, and the run's last ones, keep
      // most of that choice. They were two thirds of the positions searched
      // on 8-bit flat areas. The match at distance 1 reaches the next
      // position searched.
      const unsigned next = std::min(size, stop + same);
      SkipTo(start + next);
      previous->Clear();  // the covered-match rule needs the position just before
      stop = next - 1;
    }
  }

  // Walk the path back from `stop`, leaving each step's length at its start...
  for (unsigned at = stop; at > 0;) {
    const unsigned length = s_.step[at] & 0xFFFF;
    at -= length;
    cost[at] = length;
  }
  // ...then code it forwards.
  for (unsigned at = 0; at < stop;) {
    const unsigned length = cost[at];
    if (length == 1)
      EmitLiteral(s_.buffer[start + at]);
    else
      EmitMatch(Match{length, s_.step[at + length] >> 16});
    at += length;
  }
  unsigned next = start + stop;
  if (taken.length != 0) {
    // A long match at a recent distance is a picture's row or pixel repeating:
    // the positions inside it repeat positions the finder already holds one
    // period back, and inserting them, each a walk with long comparisons, is
    // most of the time such pictures take. Only its last positions, whose
    // strings run past the copy, go in. Other long matches (copies in code,
    // whose insides later copies reach) are inserted whole.
    const bool repeat = IsRecent(taken.distance);
    EmitMatch(taken);
    next += taken.length;
    if (repeat && s_.inserted + kRepeatTail < next) {
      PassOver(next - kRepeatTail);
    }
    InsertUpTo(next);
  }
  return next;
}

unsigned Encoder::Run() {
  Put(static_cast<std::uint64_t>(ascii_ ? PK_ASCII : PK_BINARY) | (std::uint64_t{dictionaryBits_} << 8), 16);
  Fill();
  unsigned pos = 0;
  while (!s_.aborted) {
    if (!s_.inputEnded && s_.end - pos < kLookahead) {
      if (s_.end == kBufferSize) Slide(pos);
      Fill();
    }
    if (pos >= s_.end) break;
    pos = EncodeBlock(pos);
  }
  if (!s_.aborted) Finish();
  return s_.aborted ? PK_ABORTED : PK_OK;
}

}  // namespace

unsigned ImplodeStream(const Io& io, char* work, unsigned literalMode, unsigned dictionarySize) {
  if (literalMode != PK_BINARY && literalMode != PK_ASCII) return PK_BAD_LITERAL_MODE;
  unsigned dictionaryBits = 0;
  switch (dictionarySize) {
    case 1024: dictionaryBits = 4; break;
    case 2048: dictionaryBits = 5; break;
    case 4096: dictionaryBits = 6; break;
    default: return PK_BAD_DICTIONARY_SIZE;
  }
  ImplodeState& s = *PlaceIn<ImplodeState>(work);
  s.io = io;
  s.acc = 0;
  s.accBits = 0;
  s.outLen = 0;
  s.end = 0;
  s.inserted = 0;
  s.partialUntil = 0;
  s.base = 0;
  s.slides = 0;
  s.recent = Recent{};
  s.recentEnd = Recent{};
  s.inputEnded = false;
  s.aborted = false;
  // Every tag far back: none.
  constexpr std::uint16_t kNone = static_cast<std::uint16_t>(0x10000 - kFarAge);
  std::fill(std::begin(s.root), std::end(s.root), kNone);
  std::fill(std::begin(s.pairLast), std::end(s.pairLast), kNone);
  std::fill(std::begin(s.child), std::end(s.child), kNone);
  std::fill(std::begin(s.runHead), std::end(s.runHead), kNoRun);
  s.runCount = 0;
  s.runScanned = 0;
  s.runOpen = 0;
  std::memset(s.buffer, 0, sizeof s.buffer);  // comparisons read past the input's end
  return Encoder(s, literalMode == PK_ASCII, dictionaryBits).Run();
}

}  // namespace codec::detail

extern "C" unsigned pk_implode(pk_read_fn read, pk_write_fn write, char* work, void* context,
                               unsigned* literalMode, unsigned* dictionarySize) {
  codec::detail::PkCallbacks callbacks{read, write, context};
  return codec::detail::ImplodeStream(codec::detail::Io{codec::detail::PkRead, codec::detail::PkWrite, &callbacks},
                                      work, *literalMode, *dictionarySize);
}
