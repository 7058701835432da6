// One pass over a table of doubles that tells whether every value is a
// number in 0..1, as the analyses need: in threads, since tables of millions
// of cells are common and the pass comes before every export and analysis.
#ifndef TAVEX_EXPORT_TABLE_SCAN_H
#define TAVEX_EXPORT_TABLE_SCAN_H

#include <cstddef>

namespace tavex {

enum class TableValues { in_range, missing, out_of_range };

// missing when some value is NaN (R's NA or NaN), else out_of_range when
// some value lies below 0 or above 1, else in_range. Up to `threads`
// threads share the cells (none started for small tables). Cost: O(count) /
// threads.
TableValues scan_table(const double* values, std::size_t count, unsigned threads);

}  // namespace tavex

#endif
