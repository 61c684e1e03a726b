// The names every face of the library spells alike (tarnxml/Names.h).
#include "tarnxml/Names.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tarnxml {

namespace {

#if defined(_WIN32)
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A folder written with backslashes alone is joined with one, so that its
// paths are written one way.
char JoiningSeparator(const std::string& folder) {
  return folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? '\\' : '/';
}
#else
bool IsSeparator(char c) { return c == '/'; }

char JoiningSeparator(const std::string&) { return '/'; }
#endif

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The edit distance of `a` and `b` when it is at most `most`, and most + 1
// otherwise. Only the cells within `most` of the diagonal can hold a
// distance that small, so no other cell is worked out, and the work ends as
// soon as every cell of a row is past `most`: at most (2 * most + 1) cells a
// row. `cells` counts the cells worked out.
size_t DistanceUpTo(std::string_view a, std::string_view b, size_t most, uint64_t& cells) {
  const size_t past = most + 1;
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > most) return past;
  // row[j] is the distance of a's first i bytes to b's first j, capped at
  // `past`; cells outside the band stay `past`.
  std::vector<size_t> row(b.size() + 1, past);
  for (size_t j = 0; j <= std::min(b.size(), most); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    const size_t first = i > most ? i - most : 1;
    const size_t last = std::min(b.size(), i + most);
    size_t diagonal = row[first - 1];  // the cell above and to the left
    row[first - 1] = first == 1 && i <= most ? i : past;
    size_t smallest = row[first - 1];
    for (size_t j = first; j <= last; ++j) {
      const size_t above = row[j];
      const size_t cost = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, cost, past});
      smallest = std::min(smallest, row[j]);
      diagonal = above;
    }
    cells += last >= first ? last - first + 1 : 0;
    if (smallest >= past) return past;
  }
  return row[b.size()];
}

// The one candidate that `name` begins, when exactly one does.
const std::string_view* OnlyOneBegun(std::string_view name, const std::vector<std::string_view>& candidates,
                                     bool ignoreCase) {
  if (name.size() < 3) return nullptr;
  const std::string_view* found = nullptr;
  for (const std::string_view& candidate : candidates) {
    if (candidate.size() < name.size()) continue;
    const std::string_view begin = candidate.substr(0, name.size());
    if (ignoreCase ? Lower(begin) != name : begin != name) continue;
    if (found) return nullptr;
    found = &candidate;
  }
  return found;
}

}  // namespace

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + JoiningSeparator(folder) + name;
}

std::string DocumentPathOf(const std::string& folder) { return PathInFolder(folder, "TARNXML.xml"); }

std::vector<std::string> RelationModeNames() { return {"remove", "ignore"}; }

std::vector<std::string> ObjectModeNames() { return {"add-update", "add-reference", "reference", "update-reference"}; }

std::vector<KeyedCount> CountsByKey(const DocumentCounts& counts) {
  return {{"products", counts.products}, {"parts", counts.parts},         {"instances", counts.instances},
          {"drawings", counts.drawings}, {"processes", counts.processes}, {"documents", counts.documents},
          {"files", counts.files}};
}

std::vector<KeyedCount> CountsByKey(const DistinctCounts& counts) {
  return {{"products", counts.products},
          {"parts", counts.parts},
          {"drawings", counts.drawings},
          {"processes", counts.processes}};
}

std::vector<std::string> NearestNames(std::string_view name, const std::vector<std::string_view>& candidates,
                                      const NearRule& rule, uint64_t* cells) {
  const std::string lowered = rule.ignoreCase ? Lower(name) : std::string();
  const std::string_view given = rule.ignoreCase ? std::string_view(lowered) : name;
  if (rule.prefix == NearRule::Prefix::kOnlyOne && rule.most > 0)
    if (const std::string_view* only = OnlyOneBegun(given, candidates, rule.ignoreCase)) return {std::string(*only)};
  const size_t most = std::min(std::max<size_t>(2, given.size() / 3), rule.mostEdits);
  uint64_t worked = 0;
  std::vector<std::pair<size_t, size_t>> near;  // (distance, index in candidates)
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::string lower;
    if (rule.ignoreCase) lower = Lower(candidates[i]);
    const std::string_view candidate = rule.ignoreCase ? std::string_view(lower) : candidates[i];
    const size_t common = std::min(given.size(), candidate.size());
    size_t distance = 0;
    if (rule.prefix == NearRule::Prefix::kOneEdit && given.size() >= 3 &&
        given.substr(0, common) == candidate.substr(0, common)) {
      distance = given.size() == candidate.size() ? 0 : 1;
    } else {
      distance = DistanceUpTo(given, candidate, most, worked);
    }
    if (distance <= most) near.emplace_back(distance, i);
  }
  if (cells) *cells = worked;
  std::stable_sort(near.begin(), near.end());
  std::vector<std::string> out;
  for (size_t i = 0; i < near.size() && i < rule.most; ++i) out.emplace_back(candidates[near[i].second]);
  return out;
}

}  // namespace tarnxml
