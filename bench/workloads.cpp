/*
 * Builds the synthetic job folders of the benchmarks in memory and renders each document as XML
 * text. MakeBenchWorkload parses a workload name and hands an emptied workload to one of the Make
 * functions, which fill it through AddDocument and Place. Documents refer to each other by index
 * into the workload's vector, so that vector must not be reordered or have entries removed once
 * references exist. Output depends on the name alone: uuids derive from positions and nothing is
 * random. ExpectedNodes predicts the size of the built document from the same description, and
 * BenchDocumentText turns indices back into file names.
 */
#include "bench/workloads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>

namespace {

// Uuids that differ for every item of a workload: the document's number and,
// for an instance, its position.
std::string DocumentUuid(int document) {
  // Index 0 gives "00000001-0000-4000-8000-000000000000": 36 characters and the terminator, which
  // fit in the 40 bytes.
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-000000000000", static_cast<unsigned>(document + 1));
  return text;
}

// The second group, 0001 here and 0000 in DocumentUuid, keeps an instance's uuid apart from that
// of its document. Instance 0 of document 2 becomes "00000003-0001-4000-8000-000000000001".
std::string InstanceUuid(int document, int position) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0001-4000-8000-%012x", static_cast<unsigned>(document + 1),
                static_cast<unsigned>(position + 1));
  return text;
}

// The format must hold exactly one conversion, for a long ("%ld", "%07ld"); int arguments are
// widened by the parameter. Results are cut at 63 characters.
std::string Numbered(const char* format, long n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// Adds a document and returns its index.
int AddDocument(BenchWorkload& w, std::string file, std::string name, std::string description) {
  BenchDocument d;
  d.file = std::move(file);
  // Taken before the push, the size equals the index this document is about to get and that the
  // function returns.
  d.uuid = DocumentUuid(static_cast<int>(w.documents.size()));
  d.name = std::move(name);
  d.description = std::move(description);
  w.documents.push_back(std::move(d));
  return static_cast<int>(w.documents.size()) - 1;
}

// Adds an instance of document `target` to document `parent`. The parent must already exist. The
// instance's position feeds its uuid, so inserting or reordering instances changes the uuids.
void Place(BenchWorkload& w, int parent, int target, std::string name, std::string description = std::string()) {
  BenchDocument& p = w.documents[static_cast<size_t>(parent)];
  BenchInstance i;
  i.uuid = InstanceUuid(parent, static_cast<int>(p.instances.size()));
  i.name = std::move(name);
  i.description = std::move(description);
  i.target = target;
  p.instances.push_back(std::move(i));
}

// "100k" -> 100000, "1m" -> 1000000; false for anything else.
bool ParseCount(const std::string& text, long& count) {
  if (text.empty()) return false;
  long scale = 1;
  std::string digits = text;
  char last = text.back();
  if (last == 'k' || last == 'm') {
    scale = last == 'k' ? 1000 : 1000000;
    digits.pop_back();
  }
  // A lone "k" leaves no digits and is refused. Nine digits at most keep the value within what
  // atol can return.
  if (digits.empty() || digits.size() > 9) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  count = std::atol(digits.c_str()) * scale;
  // Zero is refused too, so "flat-0" ends as an unknown workload.
  return count > 0;
}

constexpr int kSharedParts = 1000;
constexpr int kSubAssemblies = 10;
constexpr int kPartsPerSubAssembly = 250;

// The number in the file name is zero-padded so that byte order of the names follows numeric order
// while the numbers fit the width: without padding, p10 would sort before p2.
void MakeFlat(BenchWorkload& w, long n) {
  for (long i = 0; i < n; ++i)
    AddDocument(w, Numbered("p%07ld.MORPart", i), Numbered("Part %ld", i), Numbered("Flat-folder part number %ld", i));
}

std::vector<int> MakeParts(BenchWorkload& w, int n) {
  std::vector<int> parts;
  for (int i = 0; i < n; ++i)
    parts.push_back(
        AddDocument(w, Numbered("part%04ld.MORPart", i), Numbered("Bracket %ld", i), Numbered("Shared part %ld", i)));
  return parts;
}

// A product placing `subInstances` sub-assemblies, taken in turn from ten
// sub-assembly documents, each placing 250 of 1,000 shared parts.
void MakeStruct(BenchWorkload& w, long subInstances) {
  std::vector<int> parts = MakeParts(w, kSharedParts);
  std::vector<int> subs;
  for (int s = 0; s < kSubAssemblies; ++s) {
    int sub = AddDocument(w, Numbered("sub%02ld.MORProduct", s), Numbered("Frame module %ld", s),
                          Numbered("Sub-assembly %ld", s));
    for (int j = 0; j < kPartsPerSubAssembly; ++j) {
      // Each sub-assembly takes the next block of 250 parts, wrapping after 1,000: number 0 places
      // parts 0 to 249, number 3 places 750 to 999, and number 4 starts at part 0 again. Parts are
      // thus shared between sub-assemblies as well as by repeated instances.
      int part = parts[static_cast<size_t>((s * kPartsPerSubAssembly + j) % kSharedParts)];
      Place(w, sub, part, Numbered("Bracket.%ld", j + 1));
    }
    subs.push_back(sub);
  }
  int top = AddDocument(w, "top.MORProduct", "Assembly line", "Top product of the shared structure");
  for (long k = 0; k < subInstances; ++k)
    Place(w, top, subs[static_cast<size_t>(k % kSubAssemblies)], Numbered("Module.%ld", k + 1),
          Numbered("Station %ld", k + 1));
}

void MakeWide(BenchWorkload& w) {
  std::vector<int> parts = MakeParts(w, kSharedParts);
  int top = AddDocument(w, "wide.MORProduct", "Wide product", "One product placing many parts");
  for (long k = 0; k < 100000; ++k)
    Place(w, top, parts[static_cast<size_t>(k % kSharedParts)], Numbered("Bracket.%ld", k + 1));
}

// Uses the level number as the document index, which holds only because the workload is empty on
// entry. The last level places nothing and ends the chain.
void MakeDeep(BenchWorkload& w, long levels) {
  for (long i = 0; i < levels; ++i)
    AddDocument(w, Numbered("c%05ld.MORProduct", i), Numbered("Level %ld", i), Numbered("Chain level %ld", i));
  for (long i = 0; i + 1 < levels; ++i)
    Place(w, static_cast<int>(i), static_cast<int>(i + 1), Numbered("Level.%ld", i + 1));
}

// Both instances of a level point to the same document, so the paths double per level while the
// documents grow by one. With 3 nodes for the part, a product costs 2 + 2 * (1 + nodes below):
// dag-1 has 10 nodes, dag-2 has 24, and dag-30 exceeds 32 bits, hence the cap on the count in
// MakeBenchWorkload.
void MakeDag(BenchWorkload& w, long levels) {
  for (long i = 0; i < levels; ++i)
    AddDocument(w, Numbered("d%02ld.MORProduct", i), Numbered("Level %ld", i), Numbered("Diamond level %ld", i));
  int bottom = AddDocument(w, Numbered("d%02ld.MORPart", levels), "Bottom", "Part under every path");
  for (long i = 0; i < levels; ++i) {
    int next = i + 1 < levels ? static_cast<int>(i + 1) : bottom;
    Place(w, static_cast<int>(i), next, Numbered("Left.%ld", i + 1));
    Place(w, static_cast<int>(i), next, Numbered("Right.%ld", i + 1));
  }
}

// Links point forward and stop at the end: in links-5, document 0 links to 1, 2 and 3, document 3
// to 4 alone, and document 4 to none. Document 0 therefore reaches all the others.
void MakeLinks(BenchWorkload& w, long n) {
  for (long i = 0; i < n; ++i) AddDocument(w, Numbered("d%07ld.MORDrawing", i), Numbered("D%ld", i), std::string());
  for (long i = 0; i < n; ++i)
    for (long k = 1; k <= 3 && i + k < n; ++k)
      w.documents[static_cast<size_t>(i)].links.push_back(static_cast<int>(i + k));
}

// Attribute values of the generated texts hold no character that needs
// escaping, which MakeBenchWorkload relies on.
void Attribute(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

}  // namespace

std::string BenchDocument::Type() const {
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

// Sorts indices and leaves the documents in place, since instance targets and links are positions
// in that vector. Creation order can differ from listing order.
std::vector<int> BenchWorkload::ListingOrder() const {
  std::vector<int> order(documents.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [this](int a, int b) {
    return documents[static_cast<size_t>(a)].file < documents[static_cast<size_t>(b)].file;
  });
  return order;
}

std::vector<int> BenchWorkload::Roots() const {
  // In flat mode nothing gets marked, so all documents come out as roots.
  std::vector<bool> placed(documents.size(), false);
  if (structure)
    for (const BenchDocument& d : documents)
      for (const BenchInstance& i : d.instances) placed[static_cast<size_t>(i.target)] = true;
  std::vector<int> roots;
  for (int d : ListingOrder())
    if (!placed[static_cast<size_t>(d)]) roots.push_back(d);
  return roots;
}

// Counts the full expansion, yet computes each document once. The recursion needs a structure
// without cycles. For struct-100k a sub-assembly has 2 + 250 * (1 + 3) = 1,002 nodes, and the top
// product 2 + 100 * (1 + 1,002) = 100,302.
uint64_t BenchWorkload::ExpectedNodes() const {
  if (kind != Kind::kBuild) return 0;
  std::vector<uint64_t> memo(documents.size(), 0);
  std::function<uint64_t(int)> nodes = [&](int d) -> uint64_t {
    // Zero can mean "not computed yet" because a finished count is at least 1. The reference stays
    // valid through the recursion because memo is never resized.
    uint64_t& known = memo[static_cast<size_t>(d)];
    if (known) return known;
    const BenchDocument& doc = documents[static_cast<size_t>(d)];
    const std::string type = doc.Type();
    uint64_t count = 1;
    if (type == "MORPart") {
      count = 3;  // reference, representation, file
    } else if (type == "MORProduct") {
      count = 2;  // reference, file
      if (structure)
        for (const BenchInstance& i : doc.instances) count += 1 + nodes(i.target);
    }
    return known = count;
  };
  uint64_t total = 0;
  for (int root : Roots()) total += nodes(root);
  return total;
}

bool MakeBenchWorkload(const std::string& name, BenchWorkload& w, std::string& error) {
  // Clears what a reused object held; leftover documents would shift the indices the Make
  // functions rely on.
  w = BenchWorkload();
  w.name = name;
  size_t dash = name.find('-');
  // Without a dash, find returns npos and the family is the whole name.
  std::string family = name.substr(0, dash);
  long count = 0;
  bool counted = dash != std::string::npos && ParseCount(name.substr(dash + 1), count);

  if (family == "flat" && counted) {
    MakeFlat(w, count);
  } else if (family == "struct" && counted) {
    w.structure = true;
    // One sub-assembly instance per thousand nodes; each brings 1,003 nodes
    // (itself, its reference and file, and 250 placed parts of four nodes),
    // so that struct-100k and struct-1m differ by exactly ten times the work.
    MakeStruct(w, std::max(1L, count / 1000));
  } else if (name == "wide") {
    w.structure = true;
    MakeWide(w);
  } else if (name == "deep" || (family == "deep" && counted)) {
    w.structure = true;
    MakeDeep(w, name == "deep" ? 1000 : count);
  } else if (family == "dag" && counted && count <= 30) {
    w.structure = true;
    MakeDag(w, count);
  } else if (family == "links" && counted) {
    w.kind = BenchWorkload::Kind::kLinks;
    MakeLinks(w, count);
  } else {
    error = "unknown workload \"" + name + "\" (flat-N, struct-N, wide, deep, deep-N, dag-N, links-N)";
    return false;
  }
  return true;
}

// `d` must belong to `w`, whose documents supply the file names for targets and links. An empty
// description leaves the attribute out.
std::string BenchDocumentText(const BenchWorkload& w, const BenchDocument& d) {
  std::string out = "<DesignDocument";
  Attribute(out, "uuid", d.uuid);
  Attribute(out, "name", d.name);
  if (!d.description.empty()) Attribute(out, "description", d.description);
  out += ">\n";
  for (const BenchInstance& i : d.instances) {
    out += "  <Instance";
    Attribute(out, "uuid", i.uuid);
    Attribute(out, "name", i.name);
    if (!i.description.empty()) Attribute(out, "description", i.description);
    Attribute(out, "reference", w.documents[static_cast<size_t>(i.target)].file);
    out += "/>\n";
  }
  for (int link : d.links) {
    out += "  <Link";
    Attribute(out, "document", w.documents[static_cast<size_t>(link)].file);
    out += "/>\n";
  }
  out += "</DesignDocument>\n";
  return out;
}
