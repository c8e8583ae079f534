#pragma once
// Status catalogue: a file of stored model states, one chain of states per
// plot in the order they were saved. Fixed records of 1256 bytes: previous
// and next record of the chain (int32, -1 = none), then the status record.
// Record 0 is a header whose content is never interpreted.
//
// A catalogue that does not exist ends the program with fatal error 1, a
// record beyond the file, a state whose day is not within 0..366 or whose
// year is not within 1..9999, and a chain whose links lead back to a record
// already walked with fatal error 15; other input/output failures throw
// std::system_error.
#include <cstddef>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/state_records.h"

inline constexpr std::size_t stc_record_size = 1256;

// Number, previous and next link of the record `stc_read` read last.
extern int stc_recno;
extern int stc_prev;
extern int stc_next;

// The catalogue file of a name: ".stc" is added when the last path component
// holds no ".".
std::string stc_file_name(const std::string& name);

// Where `stc_compress` writes its index "CATALOG.$$$": beside the catalogue.
std::string stc_index_name(const std::string& name);

// Creates or empties the file, used exactly as named, with only record 0.
void stc_create(const std::string& name);

// Opens the catalogue for reading and writing.
void stc_open(std::fstream& f, const std::string& name);

// Number of records, record 0 included.
int stc_size(const std::string& name);

// Reads record `recno` (0 is the header) and sets stc_recno, stc_prev,
// stc_next.
statrec stc_read(const std::string& name, int recno);

// A walk along one chain from a record, forwards or backwards: every record
// is read once at most, so a damaged chain that points back to a record
// already read (or to the header) ends the run with fatal error 15 instead
// of walking for ever.
class stc_walk {
 public:
  explicit stc_walk(std::string name) : name_(std::move(name)) {}
  // stc_read of the walk's next record.
  statrec read(int recno);

 private:
  std::string name_;
  std::set<int> walked_;
};

// Appends a state. `link` <= 0 starts a new chain; otherwise the new record
// follows record `link` (whose next link is replaced). An empty file first
// gets a header record holding the same state. Returns the new record's
// number in `link`.
void stc_append(const std::string& name, const statrec& state, int& link);

// One chain with its states, in chain order.
struct stc_chain {
  std::string name;      // plot key of the chain's states
  int expect_next = -1;  // next record the chain expects; -1 when complete
  std::vector<statrec> states;
  std::vector<int> recnos;  // the record number of each state in the file read
};

// One chain, counted.
struct stc_list_entry {
  std::string name;
  int count = 0;
  int last_rec = -1;     // number of the chain's last record
  int expect_next = -1;
};

// The chains of a catalogue in the order of their first records. A record is
// added to the first chain of its name that expects it; records that fit no
// chain are skipped.
std::vector<stc_chain> stc_catalog(const std::string& name);
std::vector<stc_list_entry> stc_list(const std::string& name);

// True when no later chain of the list has the same name.
bool stc_is_new(const std::vector<stc_chain>& chains, std::size_t i);

// Field number and part number of a chain name (plot key).
int stc_chain_nr(const std::string& chain_name);
int stc_part_nr(const std::string& chain_name);

// Writes the catalogue anew from the last chain of each name, every chain
// in consecutive records from record 1, and the index file; a chain without
// states writes nothing. The old
// catalogue is replaced only when everything was written. Returns the new
// number of every record kept, by its old number.
std::map<int, int> stc_compress(const std::string& name, const std::vector<stc_chain>& chains);

// Number of the last record of the last chain with this name; fatal error
// 15 when no chain has it.
int stc_find_last(const std::string& name, const std::string& chain_name);

// What compressing a catalogue file did.
struct stc_compress_outcome {
  std::string catalogue;          // the file compressed
  std::string backup;             // the complete copy of it made before
  std::map<int, int> renumbered;  // new record number by old one
  // One line per plot whose stored first or last state was dropped:
  // "<plot key>: state <n> dropped by the compress".
  std::vector<std::string> dropped;
  // One line per state left out because its day is no date (a damaged
  // record; the backup keeps it), naming the plot key and the record.
  std::vector<std::string> damaged;
};

// Compresses a catalogue without any window. The stem is `filename` without
// the last extension of its file name, in the file's own folder; the backup
// stem + ".bak" and the catalogue stem + ".stc" are found ignoring case.
// The backup is first replaced by a complete copy of the catalogue, then the
// catalogue is written anew (stc_compress) without the states whose day is
// no date, and its index read and removed. For a
// catalogue "S__" + data set + ".stc" the STATUSANF and STATUSEND of that
// data set's plots follow the new numbers, in one transaction; a number
// whose state was dropped (an earlier chain of the plot) becomes -1. Any
// failure throws and leaves the catalogue and the plots as they were; a
// missing catalogue is fatal error 1.
stc_compress_outcome stc_compress_file(const std::string& filename);

// The same for callers with a user in front of them (the state viewer, the
// workbench after a run): a failure is shown in a box and gives false; the
// states left out as damaged and the dropped states are listed in one box.
bool stc_compress_reported(const std::string& filename);
