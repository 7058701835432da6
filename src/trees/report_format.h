// The format the tree reports are written in, whatever the caller set on the
// stream: decimal, general notation, six significant digits.
#ifndef TAVEX_TREES_REPORT_FORMAT_H
#define TAVEX_TREES_REPORT_FORMAT_H

#include <ios>
#include <ostream>

namespace tavex_trees {

// Sets the report format on a stream and restores the caller's on every exit
// path.
class DefaultFormat {
 public:
  explicit DefaultFormat(std::ostream& out)
      : out_(out), flags_(out.flags()), precision_(out.precision()) {
    out_.flags(std::ios_base::fmtflags(std::ios_base::dec | std::ios_base::skipws));
    out_.precision(6);
  }
  ~DefaultFormat() {
    out_.flags(flags_);
    out_.precision(precision_);
  }
  DefaultFormat(const DefaultFormat&) = delete;
  DefaultFormat& operator=(const DefaultFormat&) = delete;

 private:
  std::ostream& out_;
  std::ios_base::fmtflags flags_;
  std::streamsize precision_;
};

}  // namespace tavex_trees

#endif
