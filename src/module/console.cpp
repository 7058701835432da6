/*
 * Turns stream output into writes on R's consoles. Characters collect in ConsoleBuffer until it
 * fills (overflow), is flushed (sync) or is destroyed; each path ends in Emit, which hands the
 * text to WriteConsole or, when quiet, drops it.
 */
#include "module/console.h"

#include <R.h>
#include <R_ext/Print.h>

namespace tavex_module {

namespace {

bool FlagAttribute(SEXP argument, const char* name) {
  SEXP value = Rf_getAttrib(argument, Rf_install(name));
  return TYPEOF(value) == LGLSXP && Rf_xlength(value) == 1 && LOGICAL(value)[0] == TRUE;
}

}  // namespace

CallSettings SettingsOf(SEXP argument) {
  CallSettings settings;
  settings.quiet = FlagAttribute(argument, "quiet");
  settings.progress = FlagAttribute(argument, "progress");
  return settings;
}

void WriteConsole(Console console, const char* text, std::size_t length) {
  // %.*s takes an int: a longer text goes in pieces.
  while (length > 0) {
    const int piece = length > (1u << 30) ? (1 << 30) : static_cast<int>(length);
    if (console == Console::output)
      Rprintf("%.*s", piece, text);
    else
      REprintf("%.*s", piece, text);
    text += piece;
    length -= static_cast<std::size_t>(piece);
  }
}

ConsoleBuffer::ConsoleBuffer(Console console, bool quiet) : console_(console), quiet_(quiet) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

ConsoleBuffer::~ConsoleBuffer() {
  Emit();
}

void ConsoleBuffer::Emit() {
  if (!quiet_ && pptr() > pbase())
    WriteConsole(console_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // Reset even when quiet, so that dropped text frees the room overflow needs.
  setp(buffer_, buffer_ + sizeof buffer_);
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  Emit();
  // Emit has just emptied the buffer, so c fits; eof carries no character to store.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int ConsoleBuffer::sync() {
  Emit();
  if (!quiet_) R_FlushConsole();
  return 0;
}

ConsoleStream::ConsoleStream(Console console, bool quiet)
    : std::ostream(nullptr), buffer_(console, quiet) {
  // The base is built before buffer_, so it starts with a null buffer; rdbuf attaches the real one
  // and clears the badbit this set.
  rdbuf(&buffer_);
}

}  // namespace tavex_module
