// The change list of a bill of materials (cli/change_list.h): the same cells
// for the comma-separated values and for the workbook.
#include "cli/change_list.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <vector>

const char* const kChangeListColumns[] = {"product", "part",         "part kind",  "old quantity", "new quantity",
                                          "change",  "renamed from", "moved from", "moved to"};

namespace {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : "; ") + name;
  return out;
}

// The cells of a change in the columns' order; the quantities of a row
// added (old) or removed (new) are empty, not 0: there was no row.
std::vector<std::string> Cells(const tarnxml::BomChange& change) {
  const bool added = change.kind == tarnxml::BomChange::Kind::kAdded;
  const bool removed = change.kind == tarnxml::BomChange::Kind::kRemoved;
  return {change.product,
          change.child,
          change.childKind,
          added ? std::string() : std::to_string(change.before),
          removed ? std::string() : std::to_string(change.after),
          tarnxml::BomChangeKey(change.kind),
          change.oldChild != change.child ? change.oldChild : std::string(),
          Joined(change.movedFrom),
          Joined(change.movedTo)};
}

size_t CodePoints(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xc0) != 0x80) ++count;
  return count;
}

struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

constexpr size_t kWidestColumn = 80;

}  // namespace

std::string RenderChangeListCsv(const tarnxml::BomDiff& diff) {
  std::string out;
  for (int c = 0; c < kChangeListColumnCount; ++c) out += std::string(c ? "," : "") + kChangeListColumns[c];
  out += "\r\n";
  for (const tarnxml::BomChange& change : diff.changes) {
    const std::vector<std::string> cells = Cells(change);
    for (int c = 0; c < kChangeListColumnCount; ++c) out += (c ? "," : "") + CsvField(cells[static_cast<size_t>(c)]);
    out += "\r\n";
  }
  return out;
}

bool WriteChangeListWorkbook(const tarnxml::BomDiff& diff, const std::string& oldPath, const std::string& newPath,
                             const std::string& path, std::string& error) {
  if (diff.changes.size() + 1 > LXW_ROW_MAX) {
    error = "the change list would hold " + std::to_string(diff.changes.size()) + " rows, more than a sheet can (" +
            std::to_string(LXW_ROW_MAX - 1) + ")";
    return false;
  }
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(path.c_str(), &options));
  if (!workbook) {
    error = "cannot create the workbook " + path;
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "changes");
  lxw_worksheet* about = workbook_add_worksheet(workbook.get(), "documents");
  if (!sheet || !about) {
    error = "cannot add the sheets of the workbook " + path;
    return false;
  }
  // Widths first: a workbook written in constant memory wants the columns
  // set before the rows.
  size_t widths[kChangeListColumnCount];
  for (int c = 0; c < kChangeListColumnCount; ++c) widths[c] = CodePoints(kChangeListColumns[c]);
  for (const tarnxml::BomChange& change : diff.changes) {
    const std::vector<std::string> cells = Cells(change);
    for (int c = 0; c < kChangeListColumnCount; ++c)
      widths[c] = std::max(widths[c], CodePoints(cells[static_cast<size_t>(c)]));
  }
  for (int c = 0; c < kChangeListColumnCount; ++c)
    worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                         static_cast<double>(std::min(widths[c], kWidestColumn) + 2), nullptr);
  lxw_error status = LXW_NO_ERROR;
  for (int c = 0; c < kChangeListColumnCount && status == LXW_NO_ERROR; ++c)
    status = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), kChangeListColumns[c], nullptr);
  worksheet_freeze_panes(sheet, 1, 0);
  if (status == LXW_NO_ERROR)
    status = worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(diff.changes.size()),
                                  static_cast<lxw_col_t>(kChangeListColumnCount - 1));
  lxw_row_t row = 1;
  for (const tarnxml::BomChange& change : diff.changes) {
    const std::vector<std::string> cells = Cells(change);
    for (int c = 0; c < kChangeListColumnCount && status == LXW_NO_ERROR; ++c) {
      const std::string& cell = cells[static_cast<size_t>(c)];
      if (cell.empty()) continue;  // a blank cell, as the empty field of the CSV
      if (c == 3 || c == 4)
        status = worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c),
                                        static_cast<double>(c == 3 ? change.before : change.after), nullptr);
      else
        status = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), cell.c_str(), nullptr);
    }
    ++row;
  }
  const std::pair<const char*, std::string> rows[] = {
      {"old document", oldPath}, {"new document", newPath}, {"bill of materials", diff.flat ? "flat" : "by product"}};
  lxw_row_t at = 0;
  worksheet_set_column(about, 0, 0, 20, nullptr);
  worksheet_set_column(
      about, 1, 1, static_cast<double>(std::min(std::max(CodePoints(oldPath), CodePoints(newPath)), kWidestColumn) + 2),
      nullptr);
  for (const auto& each : rows) {
    if (status == LXW_NO_ERROR) status = worksheet_write_string(about, at, 0, each.first, nullptr);
    if (status == LXW_NO_ERROR) status = worksheet_write_string(about, at, 1, each.second.c_str(), nullptr);
    ++at;
  }
  if (status != LXW_NO_ERROR) {
    error = std::string("cannot write the change list: ") + lxw_strerror(status);
    return false;
  }
  const lxw_error closed = workbook_close(workbook.release());
  if (closed != LXW_NO_ERROR) {
    error = std::string("cannot write the workbook: ") + lxw_strerror(closed);
    return false;
  }
  return true;
}
