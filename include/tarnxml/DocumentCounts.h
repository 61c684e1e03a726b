// How many nodes of each kind an exchange document holds, as the builder
// reports them for the document it made and as a written document reports
// them when it is read back.
#ifndef TARNXML_DOCUMENTCOUNTS_H
#define TARNXML_DOCUMENTCOUNTS_H

#include <cstdint>

namespace tarnxml {

// The nodes of an exchange document by kind, as a view of it counts them: a
// "Product" node of a part document is a part, of any other a product; the
// "File" nodes are the files.
struct DocumentCounts {
  int64_t products = 0;
  int64_t parts = 0;
  int64_t instances = 0;
  int64_t drawings = 0;
  int64_t processes = 0;
  int64_t documents = 0;  // definition, classification and plain documents
  int64_t files = 0;
};

// The distinct things among those nodes: the copies of one reference that a
// product structure places along several paths are one (they share their
// global identifier). So a part placed 17 times counts 17 in DocumentCounts
// and 1 here.
struct DistinctCounts {
  int64_t products = 0;
  int64_t parts = 0;
  int64_t drawings = 0;
  int64_t processes = 0;
};

}  // namespace tarnxml

#endif
