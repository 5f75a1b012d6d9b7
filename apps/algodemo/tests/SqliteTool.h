// The sqlite3 command-line tool as an independent peer of the database tests: it reads
// what the program wrote and writes what another program could have left in the file.
#pragma once

#include <string>

namespace AlgoTest {

// Runs `sqlite3 -batch <file> <sql>` (no shell in between) and returns its standard
// output; a non-zero exit fails the current test.
std::string Sqlite(const std::string& file, const std::string& sql);

}  // namespace AlgoTest
