// An output file that a reader never sees half-written: the text goes to a
// fresh temporary file beside the final target and is renamed onto it only
// once it is complete. Every file the package writes goes through it: the
// transaction file, the rule miner's output file, and (through write_file)
// the pages written from R.
//
// Where the text goes, by what the path names when it is opened:
// - nothing, or a regular file: a temporary file "target.tmp-XXXXXXXX" in the
//   target's folder, created exclusively, renamed onto the target by commit();
//   an existing target lends it its permission bits;
// - a symbolic link: the same, with the link's final target (links followed,
//   relative ones from the link's folder) as the target, so the link stays
//   and the file it points to gets the new text;
// - anything else (a device, a FIFO): that file itself, opened for writing
//   and written into directly, as a plain write would.
// Until commit() succeeds the target keeps its old content; a temporary file
// that is not committed is removed by discard() or the destructor. Nothing is
// printed; failures are reported by return value with errno set.
#ifndef TAVEX_EXPORT_OUTPUT_FILE_H
#define TAVEX_EXPORT_OUTPUT_FILE_H

#include <cstdio>
#include <string>

namespace tavex {

// The file a path finally names: symbolic links followed, at most 40 of them
// (then, or when a link cannot be read, the last name reached).
std::string final_target(const std::string& path);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Opens the stream for path as described above; false (errno set) when
  // no file could be created or opened. An open stream is discarded first.
  bool open(const std::string& path);

  std::FILE* get() const { return file_; }

  // True when the stream writes into the target itself (device, FIFO).
  bool direct() const { return direct_; }

  // Ends the text: flushes and closes the stream, then renames the temporary
  // file onto the target. false (errno set) when a write, the close or the
  // rename failed; the temporary file is then removed.
  bool commit();

  // Closes the stream and removes an uncommitted temporary file; the target
  // is left as it was (a direct target keeps what was written into it).
  void discard();

 private:
  std::string target_;
  std::string temporary_;  // empty for a direct target
  std::FILE* file_ = nullptr;
  bool direct_ = false;
};

// Writes size bytes of data to path through an OutputFile: the whole text or
// nothing reaches a regular target (the old file stays on any failure), a
// device or a FIFO gets the bytes directly, a folder is refused. Throws
// std::runtime_error "cannot write <path>: <reason>", naming path as given.
void write_file(const std::string& path, const char* data, std::size_t size);

// strerror of an errno value, "unknown error" for 0.
std::string describe_errno(int code);

}  // namespace tavex

#endif
