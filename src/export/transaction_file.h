// The transaction file: one line per row of a data matrix, listing every
// column whose value is not zero as its name followed by the value, each
// token followed by one space.
//
// Contract with the module: the caller hands in the matrix as a column-major
// array of nrow * ncol doubles that it owns and keeps alive for the call, and
// exactly ncol column names, already checked. Names are written unchanged (no
// quoting), so a name holding a blank becomes two fields when read back.
// Nothing is printed; every failure is a std::runtime_error whose message
// names the file.
#ifndef TAVEX_EXPORT_TRANSACTION_FILE_H
#define TAVEX_EXPORT_TRANSACTION_FILE_H

#include <cstddef>
#include <string>
#include <vector>

namespace tavex {

struct HostHooks;

// Longest text format_weight writes: sign, 6 digits, point, "e-308".
constexpr std::size_t kWeightTextMax = 16;

// Writes v as a default-configured std::ostream writes a double (general
// notation, 6 significant digits, "nan"/"-nan", "inf"/"-inf") into out, which
// holds at least kWeightTextMax chars, and returns the number of chars written
// (no terminating zero). Cost: O(1); integers below 10^6 in magnitude skip the
// general conversion.
std::size_t format_weight(double v, char* out);

// The same text by the general conversion alone, without the shortcuts of
// format_weight (which is checked against it).
std::size_t format_weight_by_chars(double v, char* out);

// Writes the table to path. Rows are written in order, one line each (an
// all-zero row gives an empty line); a value counts as zero when it compares
// equal to 0, so -0 is skipped and NaN is written. The text goes through an
// OutputFile (export/output_file.h): a regular file, or the file a symbolic
// link finally names, is replaced by a rename only once the new text is
// complete, so on any failure it is left as it was and no temporary file
// remains; a device or a FIFO is written into directly. Throws
// std::invalid_argument when names does not hold ncol names,
// std::runtime_error when the file cannot be created, written or renamed.
// Blocks of rows are formatted by up to `threads` threads (none started for
// one) and written in order, so the file is the same for every thread count;
// the threads touch only the values, the names and their own buffers. Cost:
// O(nrow * ncol) / threads, with one write per block of about 4 MiB and a
// buffer of that size per thread. hooks (may be null) is asked on the calling
// thread before every block and while it waits for its turn; when it says
// stop, the threads end, the target keeps its old content and Interrupted
// is thrown.
void write_transaction_file(const std::string& path, const double* values, std::size_t nrow,
                            std::size_t ncol, const std::vector<std::string>& names,
                            unsigned threads = 1, const HostHooks* hooks = nullptr);

}  // namespace tavex

#endif
