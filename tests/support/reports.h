// The error reports a headless run showed, in a form that compares as text.
#pragma once
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"

namespace kx::testing {

// Caption and first line of each report, in order, e.g.
// "Unhandled Error #62 Line: 23 (in main module)".
inline std::vector<std::string> report_lines(const HeadlessBackend& b) {
  std::vector<std::string> out;
  for (const auto& r : b.reports) out.push_back(r.caption + " " + r.text.substr(0, r.text.find('\n')));
  return out;
}

}  // namespace kx::testing
