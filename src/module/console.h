// R's two consoles as the streams the cores write to, and the console
// settings of one call.
//
// Text that the command-line program sends to standard output goes to R's
// output console (Rprintf), text for standard error to R's error console
// (REprintf). Under Rscript these are the process's two streams, so the
// bytes and their order stay what they were; in other front ends (RStudio,
// Jupyter) they appear in the console, and sink(), capture.output() and
// knitr capture them. Text is held until the stream is flushed (every line
// end of the reports flushes) or the buffer is full, so a report costs one
// console write per line.
//
// Settings ride on one argument of a routine as attributes, so that the
// registered routines keep their argument lists: a logical attribute
// "quiet" (TRUE: nothing is written, the reports and messages are dropped)
// and "progress" (TRUE: long work shows a progress bar). A plain argument,
// as a direct .Call passes it, gives the specified behaviour: everything is
// written and no progress bar is shown. The package's R functions set both.
#ifndef TAVEX_MODULE_CONSOLE_H
#define TAVEX_MODULE_CONSOLE_H

#include <Rcpp.h>

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

namespace tavex_module {

struct CallSettings {
  bool quiet = false;
  bool progress = false;
};

// The attributes "quiet" and "progress" of argument (absent, NA or not
// logical: the default).
CallSettings SettingsOf(SEXP argument);

enum class Console { output, error };

class ConsoleBuffer final : public std::streambuf {
 public:
  ConsoleBuffer(Console console, bool quiet);
  ~ConsoleBuffer() override;
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void Emit();
  Console console_;
  bool quiet_;
  char buffer_[4096];
};

// An output stream on one of R's consoles, in the default format.
class ConsoleStream final : public std::ostream {
 public:
  ConsoleStream(Console console, bool quiet);

 private:
  ConsoleBuffer buffer_;
};

// Writes text to one console (nothing when quiet), as one piece.
void WriteConsole(Console console, const char* text, std::size_t length);

}  // namespace tavex_module

#endif
