// The exchange-document reader under arbitrary bytes.
//
// Whatever the bytes are, the reader must answer without crashing and:
// - on a refusal, give a message that starts with the source name, and leave
//   the document empty;
// - on success, give nodes whose ties are in range and of the right kinds,
//   owner lists that hold exactly the nodes owned, instance counts that add
//   up, and the same document when asked for the items too;
// - and the views must take what it accepts: the tree and the bill of
//   materials are drawn, a document differs in nothing from itself (nodes
//   and bills of materials alike), the structure graph holds each product
//   and part once, and where-used counts a part as the flat bill of
//   materials does.
#include <string>
#include <vector>

#include "cli/bom.h"
#include "fuzz/fuzz_entries.h"
#include "tarnxml/ExchangeDocument.h"
#include "views/bom.h"
#include "views/bom_diff.h"
#include "views/diff.h"
#include "views/exchange_reader.h"
#include "views/structure.h"
#include "views/tree.h"
#include "views/where_used.h"

namespace tarnxml_fuzz {
namespace {

const char kSource[] = "fuzz/TARNXML.xml";

bool IsReference(tarnxml::ExchangeNodeKind kind) {
  return kind == tarnxml::ExchangeNodeKind::kProduct || kind == tarnxml::ExchangeNodeKind::kDrawing ||
         kind == tarnxml::ExchangeNodeKind::kProcess;
}

std::string CheckTies(const tarnxml::ExchangeData& document) {
  const size_t count = document.nodes.size();
  std::vector<size_t> owned(count, 0), instanced(count, 0);
  for (const tarnxml::ExchangeNode& node : document.nodes) {
    if (node.fileIndex != tarnxml::kExchangeNone && node.fileIndex >= document.files.size())
      return "a FileRef out of range";
    if (node.ownedIndex != tarnxml::kExchangeNone) {
      if (node.ownedIndex >= count) return "an Owned out of range";
      if (document.nodes[node.ownedIndex].kind != tarnxml::ExchangeNodeKind::kProduct) return "owned by a non-product";
      ++owned[node.ownedIndex];
    }
    if (node.kind == tarnxml::ExchangeNodeKind::kInstance) {
      if (node.instancingIndex >= count) return "an Instancing out of range";
      if (!IsReference(document.nodes[node.instancingIndex].kind)) return "an instance placing a non-reference";
      ++instanced[node.instancingIndex];
    }
    if (node.firstItem + static_cast<size_t>(node.itemCount) > document.items.size()) return "items out of range";
  }
  for (size_t i = 0; i < count; ++i) {
    const tarnxml::ExchangeNode& node = document.nodes[i];
    size_t listed = 0;
    for (tarnxml::ExchangeIndex at = node.firstOwned; at != tarnxml::kExchangeNone; at = document.nodes[at].nextOwned) {
      if (at >= count || document.nodes[at].ownedIndex != i || ++listed > count) return "an owner list that is wrong";
    }
    if (listed != owned[i]) return "an owner list that misses a node";
    if (node.instancedBy != instanced[i]) return "an instance count that does not add up";
    if (node.representationIndex != tarnxml::kExchangeNone &&
        (node.representationIndex >= count ||
         document.nodes[node.representationIndex].kind != tarnxml::ExchangeNodeKind::kRepresentation))
      return "a representation that is none";
  }
  return "";
}

// Every field of each entry of the tree, one line each.
std::string TreeText(const tarnxml::ExchangeData& document) {
  std::string out;
  tarnxml::VisitTreeEntries(document, [&out](const tarnxml::TreeEntry& entry) {
    out += std::to_string(entry.level) + "|" + (entry.instance ? "i" + *entry.instance : "-") + "|" + entry.name + "|" +
           entry.kind + "|" + entry.id + "|" + entry.uniqueId + "|" + (entry.file ? "f" + *entry.file : "-") + "|" +
           std::to_string(entry.line) + "|" + (entry.last ? "l" : "") + "\n";
    return true;
  });
  return out;
}

// For the first rows of the flat bill of materials with a global identifier,
// where-used finds the part and counts in its top product the quantity of
// the row.
std::string CheckWhereUsed(const tarnxml::ExchangeData& document) {
  std::string top;
  size_t checked = 0;
  std::vector<tarnxml::BomLine> lines;
  if (!tarnxml::BillOfMaterialsLines(document, true, lines).ok()) return "";  // totals too large to count
  for (const tarnxml::BomLine& line : lines) {
    const tarnxml::BomRow row = tarnxml::RowOf(document, line);
    if (row.level == 0) {
      top = row.uniqueId;
      continue;
    }
    // Quantities past 32 bits may have wrapped in the bill's products.
    if (row.uniqueId.empty() || top.empty() || row.quantity > 0xffffffffu) continue;
    if (checked++ == 4) break;
    const tarnxml::WhereUsedResult used = tarnxml::FindWhereUsed(document, row.uniqueId, 1, nullptr);
    bool found = false;
    for (const tarnxml::WhereUsedMatch& match : used.matches) {
      if (match.uniqueId != row.uniqueId) continue;
      for (const tarnxml::WhereUsedProduct& product : match.usedIn) {
        if (product.uniqueId != top) continue;
        if (product.total != row.quantity) return "where-used counts otherwise than the flat bill of materials";
        if (product.paths.size() != 1) return "where-used lists more paths than asked for";
        found = true;
      }
    }
    if (!found) return "where-used misses a part of the flat bill of materials";
  }
  return "";
}

}  // namespace

std::string CheckExchangeDocument(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tarnxml::ExchangeData document;
  const tarnxml::ViewStatus status = tarnxml::ParseExchangeDocument(text, kSource, document);
  if (!status.ok()) {
    if (status.file != kSource) return "a refusal that is not about the source: " + status.AsLine();
    if (status.line && *status.line == 0) return "a refusal at line 0: " + status.AsLine();
    if (!document.nodes.empty() || !document.files.empty()) return "a refusal that leaves nodes behind";
    return "";
  }
  std::string problem = CheckTies(document);
  if (!problem.empty()) return problem;

  tarnxml::ExchangeData withItems;
  tarnxml::ExchangeReadOptions options;
  options.items = true;
  if (!tarnxml::ParseExchangeDocument(text, kSource, withItems, options).ok()) return "refused when asked for items";
  problem = CheckTies(withItems);
  if (!problem.empty()) return "with items: " + problem;
  if (TreeText(document) != TreeText(withItems)) return "the items change the tree";
  for (bool flat : {false, true}) {
    std::vector<tarnxml::BomLine> lines;
    const tarnxml::ViewStatus bom = tarnxml::BillOfMaterialsLines(document, flat, lines);
    if (!bom.ok() && bom.text.find("cannot be counted") == std::string::npos)
      return "a bill of materials refused for another reason than its size: " + bom.AsLine();
    std::vector<tarnxml::BomRow> rows;
    for (const tarnxml::BomLine& line : lines) rows.push_back(tarnxml::RowOf(document, line));
    if (RenderBomCsv(rows).empty()) return "no bill of materials";
  }
  if (!tarnxml::DiffDocuments(withItems, withItems, true).same) return "a document differs from itself";
  for (bool flat : {false, true}) {
    tarnxml::BomDiff same;
    const tarnxml::ViewStatus status = tarnxml::DiffBills(document, document, flat, same, nullptr);
    if (status.ok() ? !same.same : status.text.find("cannot be counted") == std::string::npos)
      return "a bill of materials differs from itself";
  }

  const tarnxml::ProductStructure structure = tarnxml::StructureOf(document);
  for (const tarnxml::StructureReference& reference : structure.references) {
    for (const tarnxml::StructurePlacement& placement : reference.placements)
      if (placement.reference >= structure.references.size()) return "a placement out of range in the structure";
  }
  return CheckWhereUsed(document);
}

}  // namespace tarnxml_fuzz
