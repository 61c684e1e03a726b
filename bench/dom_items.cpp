// What one text item of a node costs through the XML document service, next
// to the same item made directly with pugixml:
//
//   bench_dom [NODES]      (default 200,000 nodes of 12 text items each)
//
// Through the service, an item is made as the builder makes it: createElement,
// createTextNode with an empty text, setNodeValue, appendChild of the text,
// appendChild of the item, and the release of both handles; each node is an
// element with an "id" attribute, appended to a container once its items are
// in. Directly, the same tree is made with append_child and set_value. Prints
// service_item_ns and bare_item_ns (time per item, node element included) and
// their ratio. In-process, so its figures leave out reading and writing
// files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/xml/MORXMLDOM.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kItems[12] = {
    "ID",           "Name",          "Description", "Maturity",   "Lifecycle", "RevisionIndex", "RevisionFamily",
    "RevisionName", "SecurityLevel", "Owned",       "Instancing", "FileRef"};

std::vector<std::string> ItemValues() {
  return {"Bracket.17",
          "Bracket.17",
          "",
          "",
          "HOXA_SMB_Definition",
          "1",
          "fam_6E55C18D14B618F735A7C3B1E0A4D0F2B9E1C7A5D3F8E2B4A6C9D1E3F5A7B9C1_BRV_KSQ_UUID",
          "---",
          "0",
          "ID_123456",
          "ID_123458",
          "File_4567"};
}

double Service(long nodes) {
  const std::vector<std::string> values = ItemValues();
  std::vector<MORUnicodeString> names(std::begin(kItems), std::end(kItems));
  MORIXMLDOMDocumentBuilder_var builder;
  MORIDOMDocument_var document;
  MORIDOMElement_var container;
  if (FAILED(CreateMORIXMLDOMDocumentBuilder(builder, CLSID_XML4C5_DOM)) || FAILED(builder->createDocument(document)) ||
      FAILED(document->createElement("ProductStructure", container))) {
    std::fprintf(stderr, "bench_dom: the XML service cannot make a document\n");
    std::exit(1);
  }
  const Clock::time_point start = Clock::now();
  for (long n = 0; n < nodes; ++n) {
    MORIDOMElement_var node;
    bool ok = SUCCEEDED(document->createElement("ProductInst", node)) && node &&
              SUCCEEDED(node->setAttribute("id", MORUnicodeString("ID_" + std::to_string(n))));
    for (int i = 0; ok && i < 12; ++i) {
      MORUnicodeString value(values[static_cast<size_t>(i)]);
      MORIDOMElement_var item;
      MORIDOMText_var text;
      ok = SUCCEEDED(document->createElement(names[static_cast<size_t>(i)], item)) && item &&
           SUCCEEDED(document->createTextNode("", text)) && text && SUCCEEDED(text->setNodeValue(value)) &&
           SUCCEEDED(item->appendChild(text)) && SUCCEEDED(node->appendChild(item));
    }
    if (!ok || FAILED(container->appendChild(node))) {
      std::fprintf(stderr, "bench_dom: the XML service failed\n");
      std::exit(1);
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Bare(long nodes) {
  const std::vector<std::string> values = ItemValues();
  pugi::xml_document document;
  pugi::xml_node container = document.append_child("ProductStructure");
  const Clock::time_point start = Clock::now();
  for (long n = 0; n < nodes; ++n) {
    pugi::xml_node node = container.append_child("ProductInst");
    node.append_attribute("id") = ("ID_" + std::to_string(n)).c_str();
    for (int i = 0; i < 12; ++i) {
      MORUnicodeString value(values[static_cast<size_t>(i)]);
      node.append_child(kItems[i]).append_child(pugi::node_pcdata).set_value(value.CastToCharPtr());
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long nodes = argc > 1 ? std::atol(argv[1]) : 200000;
  if (nodes < 1) {
    std::fprintf(stderr, "usage: bench_dom [NODES]\n");
    return 2;
  }
  const double service = Service(nodes);
  const double bare = Bare(nodes);
  const double items = static_cast<double>(nodes) * 12;
  std::printf("service_item_ns=%.1f\nbare_item_ns=%.1f\nservice_to_bare=%.3f\n", service / items * 1e9,
              bare / items * 1e9, service / bare);
  return 0;
}
