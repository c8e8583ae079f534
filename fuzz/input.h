// What every fuzz target shares: one scratch folder per process, the input
// written to files there, inputs of several files cut at a marker line, and a
// quiet, unattended program around the reader (no window, no dialog waits).
//
// An input of several files is the files one after the other, each ended by
// the line "----8<----": a crash input is a readable test case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gorvo::fuzz {

inline constexpr std::string_view part_marker = "\n----8<----\n";

// Sets up once: a core application, the scripted dialog host, unattended mode,
// the message list, and the scratch folder (ending with "/").
const std::string& scratch();

// A new message list for each input: lines kept from earlier inputs would
// look like a leak to the fuzzer and slow every run with a leak check.
void fresh_messages();

std::string_view as_text(const std::uint8_t* data, std::size_t size);

// The parts of an input; there are always `count` (missing ones are empty,
// the last takes the rest).
std::vector<std::string_view> parts(std::string_view input, std::size_t count);

// Writes `bytes` to scratch() + name and returns the path.
std::string write_file(const std::string& name, std::string_view bytes);

}  // namespace gorvo::fuzz
