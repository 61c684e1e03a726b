#include "cli/bom_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

using tarnxml::BomRow;
using tarnxml::ExchangeDocument;

// Columns: level, name, ID, kind, quantity, file, as `bom --csv` has them.
constexpr int kColumns = 6;
const char* const kHeader[kColumns] = {"level", "name", "ID", "kind", "quantity", "file"};
// No column wider than this many characters, however long a name is.
constexpr size_t kWidestColumn = 80;
// A sheet name holds at most this many UTF-16 code units.
constexpr size_t kSheetNameUnits = 31;
// A cell holds at most this many UTF-16 code units; the workbook library
// refuses a text of more characters than this too.
constexpr size_t kCellUnits = 32767;
// The largest whole number every spreadsheet program keeps and shows to the
// last digit: they keep 15 significant digits of a number.
constexpr uint64_t kMostExactNumber = 999999999999999;

constexpr char32_t kReplacement = 0xfffd;

// --- characters ---------------------------------------------------------------

// The characters of `text` as code points: a byte that does not begin a
// well-formed UTF-8 sequence, and a code point no XML document may hold
// (U+FFFE, U+FFFF), become U+FFFD.
std::u32string Decode(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead >= 0xc2 && lead < 0xe0) {
      length = 2;
      value = lead & 0x1f;
      least = 0x80;
    } else if (lead >= 0xe0 && lead < 0xf0) {
      length = 3;
      value = lead & 0x0f;
      least = 0x800;
    } else if (lead >= 0xf0 && lead < 0xf5) {
      length = 4;
      value = lead & 0x07;
      least = 0x10000;
    }
    bool whole = length != 0 && at + length <= text.size();
    for (size_t i = 1; whole && i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text[at + i]);
      whole = (next & 0xc0) == 0x80;
      value = (value << 6) | (next & 0x3f);
    }
    if (!whole || value < least || value > 0x10ffff || (value >= 0xd800 && value < 0xe000)) {
      out += kReplacement;
      ++at;
      continue;
    }
    out += value == 0xfffe || value == 0xffff ? kReplacement : value;
    at += length;
  }
  return out;
}

std::string Encode(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// UTF-16 code units of a character: two beyond the Basic Multilingual Plane.
size_t Units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

constexpr char32_t kJoiner = 0x200d;

// Whether `c` belongs to the character before it: a combining mark, a joiner,
// a variation selector, a skin-tone modifier or a tag.
bool Extends(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static const Range kExtending[] = {
      {0x0300, 0x036f}, {0x0483, 0x0489},   {0x0591, 0x05bd},   {0x05bf, 0x05bf},   {0x05c1, 0x05c2},
      {0x05c4, 0x05c5}, {0x05c7, 0x05c7},   {0x0610, 0x061a},   {0x064b, 0x065f},   {0x0670, 0x0670},
      {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff},   {0x200c, 0x200d},   {0x20d0, 0x20ff},   {0xfe00, 0xfe0f},
      {0xfe20, 0xfe2f}, {0x1f3fb, 0x1f3ff}, {0xe0020, 0xe007f}, {0xe0100, 0xe01ef},
  };
  for (const Range& range : kExtending)
    if (c >= range.first && c <= range.last) return true;
  return false;
}

// How many of the first characters of `text` fit in `units` UTF-16 code
// units, cut where a character ends: never before a mark that belongs to the
// character in front of it, nor after a joiner, unless that leaves nothing.
size_t Fitting(const std::u32string& text, size_t units) {
  size_t count = 0;
  for (size_t used = 0; count < text.size() && used + Units(text[count]) <= units; ++count) used += Units(text[count]);
  if (count == text.size()) return count;
  size_t whole = count;
  while (whole > 0 && (Extends(text[whole]) || text[whole - 1] == kJoiner)) --whole;
  return whole > 0 ? whole : count;
}

// `c` in small letters where it has a small form, for the letters of the
// scripts the spreadsheet program compares regardless of case: ASCII,
// Latin-1, Latin Extended-A and Additional, Greek, Cyrillic, Armenian and
// the full-width Latin letters. Generous rather than strict: two names it
// folds alike that the spreadsheet program tells apart only get a number.
char32_t Fold(char32_t c) {
  auto pairs = [&](char32_t first, char32_t last, bool evenIsCapital) {
    return c >= first && c <= last && ((c % 2 == 0) == evenIsCapital);
  };
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  if (c >= 0xc0 && c <= 0xde && c != 0xd7) return c + 32;
  if (c == 0x178) return 0xff;
  if (c == 0x17f) return 's';
  if (pairs(0x100, 0x12f, true) || pairs(0x132, 0x137, true) || pairs(0x139, 0x148, false) ||
      pairs(0x14a, 0x177, true) || pairs(0x179, 0x17e, false))
    return c + 1;
  if (c == 0x386) return 0x3ac;
  if (c >= 0x388 && c <= 0x38a) return c + 37;
  if (c == 0x38c) return 0x3cc;
  if (c == 0x38e || c == 0x38f) return c + 63;
  if ((c >= 0x391 && c <= 0x3a1) || (c >= 0x3a3 && c <= 0x3ab)) return c + 32;
  if (c == 0x3c2) return 0x3c3;  // final sigma
  if (c >= 0x400 && c <= 0x40f) return c + 80;
  if (c >= 0x410 && c <= 0x42f) return c + 32;
  if (pairs(0x460, 0x481, true) || pairs(0x48a, 0x4bf, true) || pairs(0x4c1, 0x4ce, false) || pairs(0x4d0, 0x52f, true))
    return c + 1;
  if (c == 0x4c0) return 0x4cf;
  if (c >= 0x531 && c <= 0x556) return c + 48;
  if (pairs(0x1e00, 0x1e95, true) || pairs(0x1ea0, 0x1eff, true)) return c + 1;
  if (c == 0x1e9e) return 0xdf;  // capital sharp s
  if (c >= 0xff21 && c <= 0xff3a) return c + 32;
  return c;
}

std::string Folded(const std::u32string& text) {
  std::u32string out = text;
  for (char32_t& c : out) c = Fold(c);
  return Encode(out);
}

bool IsHex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether the underscore at `at` begins "_xHHHH_", which the spreadsheet
// program reads as the character HHHH.
bool BeginsEscape(const std::u32string& text, size_t at) {
  if (text[at] != '_' || at + 6 >= text.size() || (text[at + 1] != 'x' && text[at + 1] != 'X') || text[at + 6] != '_')
    return false;
  for (size_t i = at + 2; i < at + 6; ++i)
    if (!IsHex(text[i])) return false;
  return true;
}

// --- the workbook -------------------------------------------------------------

size_t CodePoints(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xc0) != 0x80) ++count;
  return count;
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

// What was written otherwise than as it stands, for the warnings.
struct Changed {
  size_t numbersAsText = 0;
  size_t textsCut = 0;
};

// The texts of a row in the columns' order; level and quantity are written
// as numbers.
std::vector<std::string> Cells(const BomRow& row) {
  return {std::to_string(row.level),           row.name, row.id, row.kind, std::to_string(row.quantity),
          row.file ? *row.file : std::string()};
}

lxw_error WriteText(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, const std::string& text,
                    Changed& changed) {
  bool cut = false;
  const std::string cell = CellText(text, cut);
  if (cut) ++changed.textsCut;
  return worksheet_write_string(worksheet, row, column, cell.c_str(), nullptr);
}

// A number as a number when a number cell keeps it exactly, else as its
// digits in a text cell.
lxw_error WriteWhole(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, uint64_t value, Changed& changed) {
  if (value <= kMostExactNumber)
    return worksheet_write_number(worksheet, row, column, static_cast<double>(value), nullptr);
  ++changed.numbersAsText;
  return worksheet_write_string(worksheet, row, column, std::to_string(value).c_str(), nullptr);
}

bool WriteSheet(lxw_workbook* workbook, const Sheet& sheet, Changed& changed, std::string& error) {
  // SheetNames made the name valid; asking first keeps the library from
  // printing its own complaint should it still find one.
  const lxw_error valid = workbook_validate_sheet_name(workbook, sheet.name.c_str());
  if (valid != LXW_NO_ERROR) {
    error = "cannot add the sheet '" + sheet.name + "': " + lxw_strerror(valid);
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
    const double width = static_cast<double>(std::min(widths[c], kWidestColumn) + 2);
    worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
  }
  for (int c = 0; c < kColumns; ++c)
    worksheet_write_string(worksheet, 0, static_cast<lxw_col_t>(c), kHeader[c], nullptr);
  worksheet_freeze_panes(worksheet, 1, 0);
  lxw_error status = worksheet_autofilter(worksheet, 0, 0, static_cast<lxw_row_t>(sheet.rows.size()), kColumns - 1);
  lxw_row_t at = 1;
  for (const BomRow& row : sheet.rows) {
    std::vector<std::string> cells = Cells(row);
    if (status == LXW_NO_ERROR) status = WriteWhole(worksheet, at, 0, row.level, changed);
    for (int c : {1, 2, 3, 5}) {
      // An empty cell stays blank, as the empty field of the CSV.
      if (status == LXW_NO_ERROR && !cells[c].empty())
        status = WriteText(worksheet, at, static_cast<lxw_col_t>(c), cells[c], changed);
    }
    if (status == LXW_NO_ERROR) status = WriteWhole(worksheet, at, 4, row.quantity, changed);
    ++at;
  }
  if (status != LXW_NO_ERROR) {
    error = "cannot write the sheet '" + sheet.name + "': " + lxw_strerror(status);
    return false;
  }
  return true;
}

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

SheetNames::SheetNames() { _taken.insert("history"); }

std::string SheetNames::Add(const std::string& name) {
  std::u32string clean = Decode(name);
  for (char32_t& c : clean) {
    const bool forbidden =
        c < 0x20 || (c >= 0x7f && c < 0xa0) || std::u32string(U"[]:*?/\\").find(c) != std::u32string::npos;
    if (forbidden) c = '_';
  }
  auto trim = [](std::u32string& text) {
    while (!text.empty() && text.back() == '\'') text.pop_back();
  };
  clean.erase(0, clean.find_first_not_of(U'\''));
  trim(clean);
  if (clean.empty()) clean = U"product";
  std::u32string candidate = clean.substr(0, Fitting(clean, kSheetNameUnits));
  trim(candidate);  // a cut can leave an apostrophe at the end
  std::string folded = Folded(candidate);
  if (_taken.count(folded)) {
    // Numbered from where the last repeat of the same name stopped, so that
    // many repeats take no more than one look each.
    const std::string key = Folded(clean);
    size_t& number = _next.emplace(key, 2).first->second;
    for (;; ++number) {
      const std::string digits = " (" + std::to_string(number) + ")";
      const std::u32string suffix(digits.begin(), digits.end());
      candidate = clean.substr(0, Fitting(clean, kSheetNameUnits - suffix.size())) + suffix;
      folded = Folded(candidate);
      if (!_taken.count(folded)) break;
    }
    ++number;
  }
  _taken.insert(folded);
  return Encode(candidate);
}

std::string CellText(const std::string& text, bool& cut) {
  const std::u32string chars = Decode(text);
  // Both what the spreadsheet program counts (UTF-16 code units of the text
  // shown) and what the workbook library counts (characters of the text
  // given, escapes included) stay within a cell.
  size_t units = 0;
  size_t given = 0;
  size_t count = 0;
  for (; count < chars.size(); ++count) {
    const size_t escape = BeginsEscape(chars, count) ? 6 : 0;
    if (units + Units(chars[count]) > kCellUnits || given + 1 + escape > kCellUnits) break;
    units += Units(chars[count]);
    given += 1 + escape;
  }
  cut = count < chars.size();
  if (cut) {
    // Cut where a whole character ends, as a sheet name is.
    size_t whole = count;
    while (whole > 0 && (Extends(chars[whole]) || chars[whole - 1] == kJoiner)) --whole;
    if (whole > 0) count = whole;
  }
  const std::u32string kept = chars.substr(0, count);
  std::u32string out;
  out.reserve(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    if (BeginsEscape(kept, i)) out += U"_x005F";
    out += kept[i];
  }
  return Encode(out);
}

bool WriteBomWorkbook(const ExchangeDocument& document, const std::string& path, std::vector<std::string>& warnings,
                      std::string& error) {
  SheetNames names;
  const std::string flatName = names.Add("flat");
  std::vector<Sheet> sheets;
  // The rows are taken one at a time, and the first sheet that would hold
  // more than a sheet can ends the reading: no more rows are held than the
  // workbook can take.
  const size_t mostRows = LXW_ROW_MAX - 1;  // below the header
  std::string tooLong;
  std::vector<tarnxml::Message> messages;
  auto take = [&](const BomRow& row, Sheet& sheet) {
    if (sheet.rows.size() == mostRows) {
      tooLong = sheet.name;
      return false;
    }
    sheet.rows.push_back(row);
    return true;
  };
  bool whole = document.VisitBillOfMaterials(
      false,
      [&](const BomRow& row) {
        if (row.level == 0) sheets.push_back({names.Add(row.name), {}});
        return take(row, sheets.back());
      },
      &messages);
  if (whole) {
    sheets.push_back({flatName, {}});
    whole = document.VisitBillOfMaterials(
        true, [&](const BomRow& row) { return take(row, sheets.back()); }, &messages);
  }
  if (!messages.empty()) {
    error = messages.front().text;
    return false;
  }
  if (!whole) {
    error = "the sheet '" + tooLong + "' would hold more rows than a sheet can (" + std::to_string(mostRows) + ")";
    return false;
  }

  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(path.c_str(), &options));
  if (!workbook) {
    error = "cannot create the workbook " + path;
    return false;
  }
  Changed changed;
  for (const Sheet& sheet : sheets)
    if (!WriteSheet(workbook.get(), sheet, changed, error)) return false;
  const lxw_error closed = workbook_close(workbook.release());
  if (closed != LXW_NO_ERROR) {
    error = std::string("cannot write the workbook: ") + lxw_strerror(closed);
    return false;
  }
  if (changed.numbersAsText != 0)
    warnings.push_back(Counted(changed.numbersAsText, "number has", "numbers have") +
                       " more than 15 digits, more than a number cell keeps exactly; written as text");
  if (changed.textsCut != 0)
    warnings.push_back(Counted(changed.textsCut, "text is", "texts are") + " longer than a cell holds (" +
                       std::to_string(kCellUnits) + " characters) and cut to fit; bom --csv has them whole");
  return true;
}
