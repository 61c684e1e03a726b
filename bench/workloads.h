// The benchmark workloads: job folders of design documents described in
// memory, so that the generator writes them and the bare DOM program builds
// the same element tree from the same description, without reading them back
// through the library.
//
// Every item carries an explicit uuid, so that a folder gives the same
// document in every build and both programs compute the same identifiers.
#ifndef TARNXML_BENCH_WORKLOADS_H
#define TARNXML_BENCH_WORKLOADS_H

#include <cstdint>
#include <string>
#include <vector>

// Raised whenever the generated folders change, so that cached copies made by
// an older generator are made again.
constexpr int kBenchGeneratorVersion = 1;

struct BenchInstance {
  std::string uuid;
  std::string name;
  std::string description;  // empty: no attribute
  int target = -1;          // index of the placed document
};

struct BenchDocument {
  std::string file;  // file name, extension included; all documents share one folder
  std::string uuid;
  std::string name;
  std::string description;
  std::vector<BenchInstance> instances;
  std::vector<int> links;  // documents named by Link elements

  // The extension after the last dot ("MORProduct", "MORPart", ...).
  std::string Type() const;
};

struct BenchWorkload {
  std::string name;
  std::vector<BenchDocument> documents;
  // What is measured: a build of the folder (in structure or flat mode), or
  // the engine's closure of the list that holds only `start`.
  enum class Kind { kBuild, kLinks } kind = Kind::kBuild;
  bool structure = false;
  int start = 0;

  // The documents in the order a folder listing gives them (byte order of
  // the file names).
  std::vector<int> ListingOrder() const;
  // The root references of the build, in the order they are written: every
  // document in flat mode; in structure mode those that no instance places.
  std::vector<int> Roots() const;
  // The number of nodes of the written document (product-structure nodes and
  // "File" nodes), counted over the full expansion.
  uint64_t ExpectedNodes() const;
};

// Workload names:
//   flat-N       N part documents, flat mode
//   struct-N     a product placing N/1,000 instances of ten sub-assemblies,
//                each placing 250 of 1,000 shared parts; structure mode,
//                1,003 nodes per sub-assembly instance (about N nodes)
//   wide         one product with 100,000 instances of 1,000 parts
//   deep-N       a chain of N products, each placing the next ("deep" is 1,000)
//   dag-N        N levels, each product placing the next one twice, over a part
//   links-N      N drawings, each linking to the next three
// N may end in k (thousands) or m (millions).
bool MakeBenchWorkload(const std::string& name, BenchWorkload& workload, std::string& error);

// The text of one design document, as the generator writes it.
std::string BenchDocumentText(const BenchWorkload& workload, const BenchDocument& document);

#endif
