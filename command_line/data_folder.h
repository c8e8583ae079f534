#pragma once
// The program's data folder: the schema, the reference rows of a new
// database, the demo data path and the manual. Installed, it is
// <prefix>/share/gorvo beside <prefix>/bin; in the build tree it is
// share/gorvo beside the program. The demo data path that scripts/demo
// builds (demo/ beside the program in the build tree) comes before the one
// of the data folder, because it is the one the README's command lines name.
#include <optional>
#include <string>

// The data folder, ending with "/"; nullopt when there is none.
std::optional<std::string> data_folder();

// The demo database, when one is found.
std::optional<std::string> demo_database();

// The manual (docs/manual.md of the data folder), when it is there.
std::optional<std::string> manual_file();
