/*
 * Prepares the process for the fuzz targets and turns raw input bytes into views and files. The
 * first call of scratch() does the setup in a static initialiser; write_file and fresh_messages go
 * through it, so either may come first. as_text and parts copy nothing: their views last only as
 * long as the fuzzer's buffer.
 */
#include "fuzz/input.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include "frame/message_list.h"
#include "platform/dialogs.h"

namespace gorvo::fuzz {

const std::string& scratch() {
  static const std::string folder = [] {
    // Static because QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "gorvo_fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    auto host = std::make_unique<gorvo::platform::scripted_dialogs>();
    host->set_echo(false);
    gorvo::platform::install_dialogs(std::move(host));
    gorvo::platform::set_unattended(true);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/gorvo_fuzz_XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
    // Constructed before atexit registers the handler, so it is destroyed only after the handler
    // has run.
    static const std::string made = pattern;
    std::atexit([] { std::filesystem::remove_all(made); });
    setenv("GORVO_CONFIG_DIR", pattern.c_str(), 1);
    init_messages();
    return pattern + "/";
  }();
  return folder;
}

void fresh_messages() {
  scratch();
  init_messages();
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::vector<std::string_view> parts(std::string_view input, std::size_t count) {
  std::vector<std::string_view> out;
  // Cuts at most count - 1 times: with count 2, a second marker stays inside the last part.
  while (out.size() + 1 < count) {
    const std::size_t at = input.find(part_marker);
    if (at == std::string_view::npos) break;
    out.push_back(input.substr(0, at));
    input.remove_prefix(at + part_marker.size());
  }
  out.push_back(input);
  out.resize(count);
  return out;
}

std::string write_file(const std::string& name, std::string_view bytes) {
  const std::string path = scratch() + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace gorvo::fuzz
