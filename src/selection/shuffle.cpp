// The shuffled order: a keyed permutation of the record indices 0 to
// total - 1, a Feistel network on the smallest even power of two that
// holds them, brought into range by walking its cycles. Every step is
// fixed here, bit for bit, so that a cycle is the same on every machine and
// in every version; tamro(1) spells it out for other implementations.
#include <cstdint>

#include "selection.h"

namespace {

constexpr int shuffle_rounds = 8;

// A bijection of 32-bit numbers that lets every bit reach every other.
std::uint32_t mix32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// The network for one total and one number: indices are split into two
// halves of half_bits bits each, 4^half_bits >= total.
struct shuffle_key {
  int half_bits = 1;
  std::uint32_t mask = 1;
  std::uint32_t round_keys[shuffle_rounds] = {};
};

shuffle_key make_key(std::int32_t total, std::uint32_t number) {
  shuffle_key key;
  while ((std::uint64_t{1} << (2 * key.half_bits)) <
         static_cast<std::uint64_t>(total)) {
    ++key.half_bits;
  }
  key.mask = (std::uint32_t{1} << key.half_bits) - 1;
  for (int i = 0; i < shuffle_rounds; ++i) {
    key.round_keys[i] =
        mix32(number ^ mix32(static_cast<std::uint32_t>(i + 1)));
  }
  return key;
}

std::uint32_t round_value(const shuffle_key& key, int i, std::uint32_t half) {
  return mix32(half ^ key.round_keys[i]) & key.mask;
}

std::uint32_t encrypt(const shuffle_key& key, std::uint32_t x) {
  std::uint32_t left = x >> key.half_bits;
  std::uint32_t right = x & key.mask;
  for (int i = 0; i < shuffle_rounds; ++i) {
    const std::uint32_t next = left ^ round_value(key, i, right);
    left = right;
    right = next;
  }
  return left << key.half_bits | right;
}

std::uint32_t decrypt(const shuffle_key& key, std::uint32_t x) {
  std::uint32_t left = x >> key.half_bits;
  std::uint32_t right = x & key.mask;
  for (int i = shuffle_rounds - 1; i >= 0; --i) {
    const std::uint32_t previous = right ^ round_value(key, i, left);
    right = left;
    left = previous;
  }
  return left << key.half_bits | right;
}

// Applies step until the value is an index again. The walk stays on the
// cycle of the network through index, which comes back to index at the
// latest, so it ends within (domain - total) + 1 steps; as the domain holds
// fewer than 4 * total values, it takes fewer than 4 steps on average.
template <typename Step>
std::int32_t walk(const shuffle_key& key, std::int32_t total,
                  std::int32_t index, Step step) {
  std::uint32_t x = static_cast<std::uint32_t>(index);
  do {
    x = step(key, x);
  } while (x >= static_cast<std::uint32_t>(total));
  return static_cast<std::int32_t>(x);
}

}  // namespace

std::int32_t shuffle_index(std::int32_t index, std::int32_t total,
                           std::uint32_t number) {
  return walk(make_key(total, number), total, index, encrypt);
}

std::int32_t unshuffle_index(std::int32_t index, std::int32_t total,
                             std::uint32_t number) {
  return walk(make_key(total, number), total, index, decrypt);
}

std::int32_t next_shuffled_record(std::int32_t rec, std::int32_t total,
                                  std::uint32_t number) {
  if (total < 1) return 1;
  const shuffle_key key = make_key(total, number);
  std::int32_t place = 0;
  if (rec >= 1 && rec <= total) {
    place = walk(key, total, rec - 1, decrypt) + 1;
    if (place == total) place = 0;
  }
  return walk(key, total, place, encrypt) + 1;
}
