// Table and JSON forms of the report (see Report.h).
#include "Report.h"

#include <cstdio>

namespace vornabench {

namespace {

std::string Number(double v) {
  char text[32];
  // Three decimals, so 1.23456 becomes 1.235. The JSON form uses this too and needs the C locale's
  // decimal point to be a full stop.
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

std::string Pad(const std::string& text, std::size_t width) {
  // Text that fills or exceeds its column still gets one space, so that it cannot run into the
  // next; the rest of that row then shifts right.
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

void Report::AddGoal(const std::string& name, double measured, double limit, const std::string& unit) {
  // The goal keeps the scaled limit, so goalFactor must be set before goals are added. With limit
  // 2 and factor 1.5 both reports show 3, and a measured 3 still meets it.
  const double scaled = limit * goalFactor;
  goals.push_back(Goal{name, measured, scaled, unit, measured <= scaled});
}

// True when no goals were added.
bool Report::AllGoalsMet() const {
  for (const Goal& g : goals) {
    if (!g.met) return false;
  }
  return true;
}

std::string FormatTable(const Report& report) {
  std::string out;
  for (const auto& [name, value] : report.machine) out += Pad(name + ":", 16) + value + "\n";
  out += "\n" + Pad("measurement", 58) + Pad("median", 12) + Pad("p99", 12) + "unit\n";
  out += std::string(90, '-') + "\n";
  for (const Row& r : report.rows) {
    // A negative p99 marks a row without one: "-" here, null in the JSON.
    out += Pad(r.name, 58) + Pad(Number(r.median), 12) + Pad(r.p99 < 0 ? "-" : Number(r.p99), 12) + r.unit;
    std::string note = r.note;
    // A negative low means no spread. Otherwise the range joins the note: "ratio" with 1 and 2
    // prints as (ratio: 1.000 .. 2.000), and without a note the range stands alone.
    if (r.low >= 0) note += (note.empty() ? "" : ": ") + Number(r.low) + " .. " + Number(r.high);
    if (!note.empty()) out += "  (" + note + ")";
    out += "\n";
  }
  out += "\n" + Pad("goal", 58) + Pad("measured", 12) + Pad("limit", 12) + "verdict\n";
  out += std::string(90, '-') + "\n";
  for (const Goal& g : report.goals) {
    out += Pad(g.name, 58) + Pad(Number(g.measured), 12) + Pad(Number(g.limit), 12) + (g.met ? "met" : "NOT MET") +
           "  [" + g.unit + "]\n";
  }
  return out;
}

std::string FormatJson(const Report& report) {
  std::string out = "{\n  \"machine\": {";
  for (std::size_t i = 0; i < report.machine.size(); ++i) {
    out += (i ? ", " : "") + JsonString(report.machine[i].first) + ": " + JsonString(report.machine[i].second);
  }
  out += "},\n  \"measurements\": [\n";
  for (std::size_t i = 0; i < report.rows.size(); ++i) {
    const Row& r = report.rows[i];
    // Names, units and notes go through JsonString, since a quote or backslash in them would break
    // the document. The comma follows each row but the last, as JSON allows no trailing one; an
    // empty list stays valid.
    out += "    {\"name\": " + JsonString(r.name) + ", \"unit\": " + JsonString(r.unit) + ", \"median\": " + Number(r.median) +
           ", \"p99\": " + (r.p99 < 0 ? std::string("null") : Number(r.p99)) + ", \"note\": " + JsonString(r.note) +
           ", \"spread\": " + (r.low < 0 ? std::string("null") : "[" + Number(r.low) + ", " + Number(r.high) + "]") + "}" +
           (i + 1 < report.rows.size() ? "," : "") + "\n";
  }
  out += "  ],\n  \"goals\": [\n";
  for (std::size_t i = 0; i < report.goals.size(); ++i) {
    const Goal& g = report.goals[i];
    out += "    {\"name\": " + JsonString(g.name) + ", \"measured\": " + Number(g.measured) + ", \"limit\": " +
           Number(g.limit) + ", \"unit\": " + JsonString(g.unit) + ", \"met\": " + (g.met ? "true" : "false") + "}" +
           (i + 1 < report.goals.size() ? "," : "") + "\n";
  }
  return out + "  ]\n}\n";
}

}  // namespace vornabench
