#include <cstddef>

#include "selection/select.hpp"

namespace harness::impl {

// Round-robin over the selection in table order, i.e. in ascending byte order of the names. It
// depends on nothing but the names and the shard count, so every shard of a run computes the same
// partition on any platform, and a shuffled run shuffles only its own shard's tests. Unlike a hash
// of the name it keeps the shards within one test of each other's size: with five tests on three
// shards a hash may well leave a shard empty. The price is that adding a test may move the tests
// after it to other shards, which matters to no runner that shards by these variables.
void keep_shard(selection& selected, const test_shard& shard) {
  std::size_t kept = 0;
  for (std::size_t position = 0; position < selected.tests.size(); ++position) {
    if (position % shard.total == shard.index) {
      selected.tests[kept++] = selected.tests[position];
    } else {
      ++selected.filtered_out;
    }
  }
  selected.tests.resize(kept);
}

}  // namespace harness::impl
