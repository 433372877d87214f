// Reading a firmware header's array back in the tests: its values in order.
#pragma once

#include <string>
#include <vector>

// Every 0x... literal of the array's initializer, in order.
inline std::vector<unsigned long> Literals(const std::string& text) {
  std::vector<unsigned long> values;
  for (std::size_t at = text.find("0x", text.find("= {")); at != std::string::npos;
       at = text.find("0x", at)) {
    std::size_t length = 0;
    values.push_back(std::stoul(text.substr(at), &length, 16));
    at += length;
  }
  return values;
}
