// The benchmark's report: measured rows, goals with their verdict, and the
// machine; printed as a table or as JSON. Filled and printed on the main
// thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vornabench {

struct Row {
  std::string name;
  std::string unit;
  double median = 0;  // or the single value
  double p99 = -1;    // -1: a single value, no percentile
  std::string note;
  double low = -1;    // the spread over blocks (lowest, highest); -1: none
  double high = -1;
};

struct Goal {
  std::string name;
  double measured = 0;
  double limit = 0;
  std::string unit;
  bool met = false;
};

struct Report {
  std::vector<std::pair<std::string, std::string>> machine;  // name, value
  std::vector<Row> rows;
  std::vector<Goal> goals;
  double goalFactor = 1;  // every goal's limit is scaled by it (--goal-factor)

  void Add(Row row) { rows.push_back(std::move(row)); }
  // measured <= limit * goalFactor is the goal.
  void AddGoal(const std::string& name, double measured, double limit, const std::string& unit);
  bool AllGoalsMet() const;
};

std::string FormatTable(const Report& report);
std::string FormatJson(const Report& report);

}  // namespace vornabench
