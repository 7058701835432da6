// The rule miner's driver: one run of the miner from an argument vector,
// exactly as the command-line program runs it.
//
//   argv[0] [options] infile outfile [appfile]
//
// A run parses the options, reads an optional appearance file and the
// transactions, sorts the items by frequency and recodes the loaded sets,
// counts the item set tree level by level and writes the rules or hyperedges.
// Its texts go to the console its host hands it (MinerHooks): the usage text
// and the list of measures (-!) to the output channel, progress and error
// messages to the error channel. The command-line program makes these its
// standard output and standard error; the R module makes them R's consoles.
//
// Failure: the run writes the error's message to the error channel and returns
// its negative code (the command-line program exits with it). Whatever way a
// run ends, every structure it allocated is released. A run keeps all its
// state in a structure of its own: the miner has no process-wide state, so
// runs one after the other behave as in fresh processes, and a run started
// from a hook of another (a host's callback) leaves the first undisturbed. A named output file is written to a
// temporary file beside its final target (symbolic links followed) and
// renamed onto it only once complete, so a run that fails or is interrupted
// leaves the old content and no temporary file; a device or a FIFO is written
// into directly.
//
// Threads: a run that runs out of memory in several threads is run again
// from the start in half as many, down to one (the output is the same for
// every thread count), saying so on the error channel; an input read from
// standard input or a FIFO cannot be read twice, so there the message says
// how to ask for fewer threads instead.
#ifndef TAVEX_MINER_DRIVER_H
#define TAVEX_MINER_DRIVER_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "common/host_hooks.h"
#include "miner/itemset_tree.h"
#include "miner/parallel.h"
#include "miner/rule_file.h"

namespace tavex_miner {

// Error codes of a run; the readers' codes (E_NOMEM, E_FREAD, E_SETID,
// E_ITEMEXP, E_FLDCNT, E_VALEXP) come from transactions.h.
constexpr int E_NONE = 0;
constexpr int E_FOPEN = -2;     // cannot open file
constexpr int E_FWRITE = -4;    // write error
constexpr int E_OPTION = -5;    // unknown option
constexpr int E_OPTARG = -6;    // missing option argument (never raised)
constexpr int E_ARGCNT = -7;    // wrong number of arguments
constexpr int E_STDIN = -8;     // double assignment of standard input
constexpr int E_SUPP = -9;      // invalid minimal support
constexpr int E_CONF = -10;     // invalid minimal confidence
constexpr int E_MEASURE = -11;  // invalid evaluation measure
constexpr int E_MVAL = -12;     // invalid value for the measure
constexpr int E_RULELEN = -13;  // invalid rule length
constexpr int E_DUPITEM = -16;  // duplicate item in the appearance file
constexpr int E_UNKAPP = -18;   // unknown appearance indicator
constexpr int E_UNKNOWN = -19;  // any other code
constexpr int E_NOTFILE = -21;  // a named input is not a regular file (hosts that ask)
// Not an error of the table: the host asked the run to stop. No message.
constexpr int E_INTERRUPTED = -100;

// Appearance code of a keyword (0 ignore, 1 body, 2 head, 3 both), or -18
// (E_UNKAPP) for any other text. Case-sensitive; the empty text is 0.
int appearance_code(const char* text);

// The two channels of a run's texts.
enum MinerChannel { MINER_OUTPUT = 1, MINER_ERROR = 2 };

// What a host adds to a run, all called on the thread that called the run:
//   interrupted  asked between transactions, within endless fields, while a
//                FIFO waits for its writer, while a level is added, between
//                candidate rules and between written rules whether to stop
//                (non-zero: the run releases everything and returns
//                E_INTERRUPTED; once it said so it must keep saying so); the
//                host keeps it cheap;
//   progress     told how far the reading (sets read), the counting of each
//                level (sets counted of all) and the writing (lines written)
//                have come; a new step name starts a new report;
//   write        takes every text of the run with its channel; without it
//                the run is silent;
//   standard_output  where a rule file named "-" or "" is written; without
//                one such a file is written to a temporary file and, once
//                complete, through the output channel.
//   regular_inputs  named input files (transactions and appearances) must
//                be regular files: a host that will not read a pipe or a
//                device asks for that, the command line does not.
//   rules        where a rule-mode run hands its rules, with the values that
//                reading its rule file would give, instead of writing that
//                file (the output file name is then not used; hyperedges
//                are written as always).
struct MinerHooks : tavex::HostHooks {
  // interrupted, progress and data: the host hooks of every core.
  void (*write)(void* data, int channel, const char* text, std::size_t length) = nullptr;
  std::FILE* standard_output = nullptr;
  bool regular_inputs = false;
  RuleSink* rules = nullptr;
};

// One run with argc arguments of argv (argv[0] is the program name, used in
// messages). Returns 0 (also after the usage text or -!), a negative error
// code after writing its message, or E_INTERRUPTED. message (may be null)
// receives the error message without its newline.
// tuning switches the faster paths (tests compare them with the paths they
// replace); the defaults are those of the command line.
int asirules_run(int argc, char** argv, const MinerHooks& hooks, std::string* message,
                 const MinerTuning& tuning = MinerTuning());

}  // namespace tavex_miner

#endif
