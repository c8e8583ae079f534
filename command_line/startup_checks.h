#pragma once
// What the main window does with every database it opens (at start-up, after
// a change of database and after a choice in the history): the database is
// brought up to the structure the program expects. The five base tables must
// be there; the auxiliary tables that older databases lack are created from
// the program's own schema, the property classes are filled, the catalogue of
// observable properties is rewritten, measured values of unknown properties
// can be moved aside, newer columns are added and empty radiation values can
// be marked missing. At the program's end the observation manager is released.
#include <string>
#include <string_view>
#include <vector>

// Fills the main window's hooks of the database check and of the connection
// and history (defined with the connection's windows, in
// workbench/database_connection.cpp: the check itself needs no window).
void connect_startup_checks();

// The check itself on the main connection (also called by the main window
// through its hook). A missing base table stops it before anything is
// changed, with platform::db_error "database check: table <name> is missing";
// so does any other database error. Its questions are asked first; then
// everything it changes, the result definitions of the registry included,
// is one transaction, and a database that lacks nothing is not written to.
void check_database();

// A text file compiled into the program under ":/gorvo/" (the schema, the
// reference rows of a new database).
std::string compiled_in_text(const char* name);

// The program's schema (data/schema.sql, compiled in).
const std::string& schema_script();
// The statements of the schema that make `table` (found without regard to
// case): its CREATE TABLE, then its indexes. Empty when the schema lacks it.
std::vector<std::string> schema_statements_for(std::string_view table);

inline constexpr const char* inconsistent_caption = "observation data not consistent";
inline constexpr const char* inconsistent_question = "should GORVO move the inconsistent records to bad_mvdat ?";
inline constexpr const char* move_failed_text =
    "move not successful, please check the table gvo_msdat for invalid M_IX values";
inline constexpr const char* explain_caption = "mouse tip hints will not work properly";
inline constexpr const char* explain_text =
    "table gvo_explain re-created; please get a new database from the GORVO website";
inline constexpr const char* radiation_caption = "possible problem with climate data";
inline constexpr const char* radiation_question = "should gorvo replace empty GLOB records with -999";
