// The key decoder: bytes in arbitrary chunks with arbitrary gaps.
//
// Input: chunks, each a header byte h and then 1 + h % 16 bytes that arrive (h / 16) * 6 ms
// after the chunk before (0-90 ms, under the 100 ms that a lone Escape waits; the whole input
// spans less than the 1 s a sequence is awaited). Checked: the decoder gives the same key codes
// as for all the bytes at once; every 0 is followed by a known scan code; settling at the
// decoder's own deadline always settles it, so a reader that waits for the deadline never
// spins.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/check.h"
#include "keys/keys.h"

namespace {

using zok::keys::KeyDecoder;

void drain(KeyDecoder& d, std::vector<int>& out) {
  for (int c; (c = d.pop()) >= 0;) {
    CHECK(c <= 255);
    out.push_back(c);
  }
}

// Lets time pass until `now_us` the way a reader does: it wakes at each deadline and ticks.
void wait_until(KeyDecoder& d, int64_t now_us, std::vector<int>& out) {
  for (int rounds = 0;; ++rounds) {
    CHECK(rounds < 4);  // each deadline settles something
    int64_t due = d.deadline();
    if (due < 0 || due > now_us) break;
    d.tick(due);
    CHECK(d.deadline() < 0 || d.deadline() > due);
    drain(d, out);
  }
  d.tick(now_us);
  drain(d, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The queue holds 512 codes and no byte gives more than one: the unsplit run never drops.
  if (size > 500) return 0;
  constexpr int64_t kMs = 1000;
  constexpr int64_t kEnd = 10'000 * kMs;  // long after everything is due

  std::vector<uint8_t> all;
  std::vector<int> split_keys;
  KeyDecoder split;
  int64_t t = 0;
  for (size_t i = 0; i < size;) {
    uint8_t h = data[i++];
    size_t n = 1 + h % 16;
    if (n > size - i) n = size - i;
    if (n == 0) break;
    int64_t gap = (h / 16) * 6 * kMs;
    if (t + gap < 900 * kMs) t += gap;
    wait_until(split, t, split_keys);
    split.feed(data + i, n, t);
    drain(split, split_keys);
    all.insert(all.end(), data + i, data + i + n);
    i += n;
  }
  wait_until(split, kEnd, split_keys);
  CHECK(split.deadline() < 0);

  std::vector<int> whole_keys;
  KeyDecoder whole;
  whole.feed(all.data(), all.size(), 0);
  wait_until(whole, kEnd, whole_keys);
  CHECK(whole.deadline() < 0);

  CHECK(split_keys == whole_keys);
  for (size_t i = 0; i < whole_keys.size(); ++i) {
    if (whole_keys[i] == 0) {
      CHECK(i + 1 < whole_keys.size() && zok::keys::is_scan_code(whole_keys[i + 1]));
      ++i;
    }
  }
  return 0;
}
