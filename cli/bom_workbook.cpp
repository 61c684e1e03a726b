/*
 * Turns the bill of materials of an exchange document into an .xlsx file through libxlsxwriter.
 * Both bills, nested and flat, are fetched and cut into sheets in memory first, and the workbook
 * is created only once neither gave a message. Each sheet is then written in one pass from top to
 * bottom, as constant memory mode demands. A failure at any stage comes back as false with its
 * text in `error`, and the open workbook is still closed.
 */
#include "cli/bom_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

using tarnxml::BomRow;
using tarnxml::ExchangeDocument;

// Columns: level, name, ID, kind, quantity, file, as `bom --csv` has them.
constexpr int kColumns = 6;
const char* const kHeader[kColumns] = {"level", "name", "ID", "kind", "quantity", "file"};
// No column wider than this many characters, however long a name is.
constexpr size_t kWidestColumn = 80;

// Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so "é", the bytes C3 A9,
// counts as one.
size_t CodePoints(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xc0) != 0x80) ++count;
  return count;
}

// The first `count` code points of `text`.
std::string FirstCodePoints(const std::string& text, size_t count) {
  size_t at = 0;
  // `seen` grows only at the first byte of a character, so the cut cannot fall inside one: for
  // "aéb" and a count of 2 the loop stops at byte 3 and gives "aé". A shorter text runs to its end
  // and comes back whole.
  for (size_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80 && seen++ == count) break;
  }
  return text.substr(0, at);
}

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, which a plain char above 0x7F may have; hence
  // the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct Sheet {
  std::string name;
  std::vector<BomRow> rows;
};

// In libxlsxwriter closing also frees the workbook, so an early return has to go through it as
// well; its result is dropped there.
struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

// The texts of a row in the columns' order; level and quantity are written
// as numbers.
std::vector<std::string> Cells(const BomRow& row) {
  return {std::to_string(row.level),           row.name, row.id, row.kind, std::to_string(row.quantity),
          row.file ? *row.file : std::string()};
}

bool WriteSheet(lxw_workbook* workbook, const Sheet& sheet, std::string& error) {
  // The header takes one row, so the limit for bill rows is LXW_ROW_MAX - 1.
  if (sheet.rows.size() + 1 > LXW_ROW_MAX) {
    error = "the sheet '" + sheet.name + "' would hold " + std::to_string(sheet.rows.size()) +
            " rows, more than a sheet can (" + std::to_string(LXW_ROW_MAX - 1) + ")";
    return false;
  }
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
  if (!worksheet) {
    error = "cannot add the sheet '" + sheet.name + "'";
    return false;
  }
  // Widths first: the workbook is written row by row in constant memory,
  // which wants the columns set before the rows.
  size_t widths[kColumns];
  for (int c = 0; c < kColumns; ++c) widths[c] = CodePoints(kHeader[c]);
  for (const BomRow& row : sheet.rows) {
    std::vector<std::string> cells = Cells(row);
    for (int c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], CodePoints(cells[c]));
  }
  for (int c = 0; c < kColumns; ++c) {
    // The two extra characters are added after the cap: a longest text of 12 gives a width of 14,
    // one of 200 gives 82.
    const double width = static_cast<double>(std::min(widths[c], kWidestColumn) + 2);
    worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
  }
  for (int c = 0; c < kColumns; ++c)
    worksheet_write_string(worksheet, 0, static_cast<lxw_col_t>(c), kHeader[c], nullptr);
  worksheet_freeze_panes(worksheet, 1, 0);
  // The header is row 0, so the index of the last bill row equals the number of rows. From here on
  // `status` keeps the first error: each later write is skipped once it is set, and it is looked
  // at after the loop.
  lxw_error status = worksheet_autofilter(worksheet, 0, 0, static_cast<lxw_row_t>(sheet.rows.size()), kColumns - 1);
  lxw_row_t at = 1;
  for (const BomRow& row : sheet.rows) {
    std::vector<std::string> cells = Cells(row);
    if (status == LXW_NO_ERROR)
      status = worksheet_write_number(worksheet, at, 0, static_cast<double>(row.level), nullptr);
    for (int c : {1, 2, 3, 5}) {
      // An empty cell stays blank, as the empty field of the CSV.
      if (status == LXW_NO_ERROR && !cells[c].empty())
        status = worksheet_write_string(worksheet, at, static_cast<lxw_col_t>(c), cells[c].c_str(), nullptr);
    }
    if (status == LXW_NO_ERROR)
      status = worksheet_write_number(worksheet, at, 4, static_cast<double>(row.quantity), nullptr);
    ++at;
  }
  if (status != LXW_NO_ERROR) {
    error = "cannot write the sheet '" + sheet.name + "': " + lxw_strerror(status);
    return false;
  }
  return true;
}

}  // namespace

std::string SheetName(const std::string& name, std::vector<std::string>& taken) {
  std::string clean;
  // Working byte by byte is enough, since the replaced characters are ASCII and never occur inside
  // a longer UTF-8 character. A NUL is replaced too, as it would end the name early when passed on
  // as a C string.
  for (char c : name) clean += std::string("[]:*?/\\").find(c) == std::string::npos && c != '\0' ? c : '_';
  while (!clean.empty() && clean.front() == '\'') clean.erase(0, 1);
  while (!clean.empty() && clean.back() == '\'') clean.pop_back();
  if (clean.empty()) clean = "product";
  std::string candidate = FirstCodePoints(clean, LXW_SHEETNAME_MAX);
  for (size_t number = 2;; ++number) {
    const bool used = std::any_of(taken.begin(), taken.end(),
                                  [&](const std::string& other) { return Lower(other) == Lower(candidate); });
    if (!used) break;
    // The suffix is put on a fresh cut of `clean`, not on the last candidate, so that numbers do
    // not pile up, and the cut leaves room for it: " (2)" takes 4 of the 31 characters, leaving
    // 27. With "flat" taken, "Flat" becomes "Flat (2)".
    const std::string suffix = " (" + std::to_string(number) + ")";
    candidate = FirstCodePoints(clean, LXW_SHEETNAME_MAX - suffix.size()) + suffix;
  }
  taken.push_back(candidate);
  return candidate;
}

bool WriteBomWorkbook(const ExchangeDocument& document, const std::string& path, std::string& error) {
  // Reserved before any product is named, so that the last sheet can have this name as it stands.
  std::vector<std::string> taken = {"flat"};
  std::vector<Sheet> sheets;
  std::vector<tarnxml::Message> messages;
  std::vector<BomRow> nested = document.BillOfMaterials(false, &messages);
  std::vector<BomRow> flat = document.BillOfMaterials(true, &messages);
  if (!messages.empty()) {
    error = messages.front().text;
    return false;
  }
  for (BomRow& row : nested) {
    // A row of level 0 opens a new sheet and the deeper rows after it join that sheet. This needs
    // the first row to be of level 0, as back() on an empty list is undefined. The name is read
    // before the row is moved away.
    if (row.level == 0) sheets.push_back({SheetName(row.name, taken), {}});
    sheets.back().rows.push_back(std::move(row));
  }
  sheets.push_back({"flat", std::move(flat)});

  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(path.c_str(), &options));
  if (!workbook) {
    error = "cannot create the workbook " + path;
    return false;
  }
  for (const Sheet& sheet : sheets)
    if (!WriteSheet(workbook.get(), sheet, error)) return false;
  // release() comes first so that the unique_ptr does not close the workbook a second time. The
  // file is assembled during the close, so its result has to be checked even when every sheet went
  // well.
  const lxw_error closed = workbook_close(workbook.release());
  if (closed != LXW_NO_ERROR) {
    error = std::string("cannot write the workbook: ") + lxw_strerror(closed);
    return false;
  }
  return true;
}
