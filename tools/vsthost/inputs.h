// What vsthost and lv2host read: whole input files, and numbers given on the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsthost {

// Reads the whole file; on failure error says why.
bool readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);

// A whole decimal number within minimum..maximum, nothing after it.
bool parseLong(const std::string& text, long minimum, long maximum, long& value);

// A finite number within minimum..maximum, nothing after it.
bool parseDouble(const std::string& text, double minimum, double maximum, double& value);

} // namespace vsthost
