// A text (or a stream) read through the scanner's buffer, for the unit tests
// of the scanner and the transaction reader.
#ifndef TAVEX_TESTS_TEXT_INPUT_H
#define TAVEX_TESTS_TEXT_INPUT_H

#include <cstdio>
#include <string>

#include "miner/scanner.h"
#include "test_support.h"

// Owns the stream and its buffered input; both are closed with it. A small
// size makes the scanner refill its buffer inside fields and line ends.
struct TextInput {
  std::FILE* file;
  tavex_miner::TFSIN* in;

  explicit TextInput(const std::string& text, int size = tavex_miner::TFS_INPUT_SIZE)
      : TextInput(open_text(text), size) {}
  TextInput(std::FILE* stream, int size) : file(stream), in(nullptr) {
    if (file) in = tavex_miner::tfs_input_create(file, size);
  }
  ~TextInput() {
    tavex_miner::tfs_input_delete(in);
    if (file) std::fclose(file);
  }
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
};

#endif
