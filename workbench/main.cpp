// Program entry. Until the run frame exists, gorvo only reports what it was asked
// to do, so that the demo script and CI can already call it.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  std::printf("gorvo: the simulation run frame is not built yet; run line not executed:\n  %s\n",
              line.c_str());
  return 0;
}
