#pragma once
// ZIP archives made by the tests, as 3MF files are.
#include <string>
#include <utility>
#include <vector>

// The bytes of an archive of the given entries (names and contents), deflated.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>> &Entries);
