// The bare DOM build a workload is compared with: the same element tree as
// the library writes for the workload's folder, made directly with pugixml
// from the workload's description (workloads.h) and saved, without the
// platform layer, the node records or the design documents.
//
//   bench_bare_pugixml WORKLOAD OUTPUT [--no-sync]
//
// The texts are the library's own: node and file numbers in the same order,
// the same fingerprints (SHA-256 of the same seeds), the same element and
// attribute order, indentation and declaration, so that OUTPUT is byte for
// byte the document the library writes (the benchmark script checks this).
// Only the default parameters are covered (no time stamps, no suffixed ids,
// no update modes), and tarnGen_* must be unset, as in the benchmark.
//
// Like the library, it syncs the file before it ends, so that both pay for a
// durable document; --no-sync leaves that out. Prints build_seconds,
// write_seconds and release_seconds (freeing the document) on standard output.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "bench/workloads.h"

namespace {

const char kNamespace[] = "http://www.tarnxml.org/xsd/TARNXML";
const char kSchemaInstance[] = "http://www.w3.org/2001/XMLSchema-instance";
const char kIdSuffix[] = "_BRV_KSQ_UUID";

class PieceWriter final : public pugi::xml_writer {
 public:
  explicit PieceWriter(int fd) : _fd(fd) { _buffer.reserve(kPiece); }
  void write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    if (_buffer.size() + size > kPiece && !Flush()) return;
    if (size >= kPiece) {
      Put(p, size);
    } else {
      _buffer.append(p, size);
    }
  }
  bool Flush() {
    bool ok = Put(_buffer.data(), _buffer.size());
    _buffer.clear();
    return ok && _ok;
  }

 private:
  static constexpr size_t kPiece = 256 * 1024;
  bool Put(const char* p, size_t size) {
    while (_ok && size > 0) {
      ssize_t n = ::write(_fd, p, size);
      if (n <= 0) {
        _ok = false;
        break;
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
    return _ok;
  }
  int _fd;
  std::string _buffer;
  bool _ok = true;
};

class BareBuild {
 public:
  explicit BareBuild(const BenchWorkload& w)
      : _w(w), _md(EVP_MD_fetch(nullptr, "SHA256", nullptr)), _ctx(EVP_MD_CTX_new()) {}
  ~BareBuild() {
    EVP_MD_CTX_free(_ctx);
    EVP_MD_free(_md);
  }
  BareBuild(const BareBuild&) = delete;
  BareBuild& operator=(const BareBuild&) = delete;

  void Build() {
    pugi::xml_node declaration = _doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    _root = _doc.append_child("TARNXML");
    _root.append_attribute("xsi:schemaLocation") = (std::string(kNamespace) + " TARNXML.xsd").c_str();
    _root.append_attribute("xmlns:xsi") = kSchemaInstance;
    _root.append_attribute("schemaVersion") = "2";
    _root.append_attribute("xmlns") = kNamespace;
    _productStructure = _root.append_child("ProductStructure");
    _root.append_child("MultiStructure");
    for (int root : _w.Roots()) Reference(root);
  }

  // Frees the document's memory.
  void Release() { _doc.reset(); }

  // Saved through a writer that hands the file pieces of the same size as
  // the library's writer does, so that both pay the same for the bytes.
  bool Save(const char* path, bool sync) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    PieceWriter writer(fd);
    _doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    bool ok = writer.Flush();
    if (sync) ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
  }

 private:
  // 64 upper-case hex digits. The algorithm is fetched once and the context
  // reused, as a program that fingerprints a million texts would.
  std::string Fingerprint(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestInit_ex2(_ctx, _md, nullptr);
    EVP_DigestUpdate(_ctx, text.data(), text.size());
    EVP_DigestFinal_ex(_ctx, digest, &size);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out(64, '0');
    for (unsigned i = 0; i < 32; ++i) {
      out[2 * i] = kHex[digest[i] >> 4];
      out[2 * i + 1] = kHex[digest[i] & 15];
    }
    return out;
  }

  static void Text(pugi::xml_node parent, const char* name, const std::string& value) {
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(value.c_str());
  }

  // UniqueID to RevisionName: the items every product-structure node starts with.
  static void Head(pugi::xml_node node, const std::string& unique, const std::string& id, const std::string& name,
                   const std::string& description, const char* lifecycle, const char* revisionName) {
    node.append_child("UniqueID").append_attribute("External") = (unique + kIdSuffix).c_str();
    Text(node, "ID", id);
    Text(node, "Name", name);
    Text(node, "Description", description);
    Text(node, "Maturity", "");
    Text(node, "Lifecycle", lifecycle);
    Text(node, "RevisionIndex", "1");
    Text(node, "RevisionFamily", "fam_" + unique + kIdSuffix);
    Text(node, "RevisionName", revisionName);
  }

  void FileNode(const std::string& fileRef, const std::string& fileName, const std::string& format) {
    pugi::xml_node file = _root.append_child("File");
    file.append_attribute("id") = fileRef.c_str();
    Text(file, "Name", fileName);
    Text(file, "Location", fileName);
    Text(file, "Format", format);
  }

  void Reference(int index) {
    const BenchDocument& d = _w.documents[static_cast<size_t>(index)];
    const std::string format = d.Type();
    const bool product = format == "MORProduct";
    const bool part = format == "MORPart";
    std::string fileRef;
    if (product) fileRef = "File_" + std::to_string(++_files);
    const std::string nodeId = "ID_" + std::to_string(++_nodes);
    const std::string& name = d.name.empty() ? d.file : d.name;
    const std::string unique = Fingerprint(d.uuid + d.file + "ref");

    pugi::xml_node node = _productStructure.append_child("Product");
    node.append_attribute("id") = nodeId.c_str();
    if (_w.structure) {
      node.append_attribute("VemraV5ComponentName") = name.c_str();
      if (product) node.append_attribute("ReconciliationMode") = "tarnMaster";
    }
    Head(node, unique, name, name, d.description, "HOXA_SMB_Definition", "---");
    Text(node, "SecurityLevel", "0");
    if (!fileRef.empty()) Text(node, "FileRef", fileRef);

    if (product) {
      if (_w.structure)
        for (const BenchInstance& i : d.instances) Instance(i, nodeId);
      FileNode(fileRef, d.file, format);
    } else if (part) {
      const std::string repFileRef = "File_" + std::to_string(++_files);
      const std::string repId = "ID_" + std::to_string(++_nodes);
      const std::string repUnique = Fingerprint(d.uuid + d.file + "rep");
      pugi::xml_node rep = _productStructure.append_child("Rep3DAggr");
      rep.append_attribute("id") = repId.c_str();
      Head(rep, repUnique, name, name, d.description, "HOXA_SMB_Definition", "---");
      Text(rep, "SecurityLevel", "0");
      Text(rep, "Owned", nodeId);
      Text(rep, "FileRef", repFileRef);
      FileNode(repFileRef, d.file, format);
    }
  }

  void Instance(const BenchInstance& i, const std::string& ownerId) {
    const std::string nodeId = "ID_" + std::to_string(++_nodes);
    const std::string unique = Fingerprint(i.uuid + i.name + "inst");
    pugi::xml_node node = _productStructure.append_child("ProductInst");
    node.append_attribute("id") = nodeId.c_str();
    node.append_attribute("VemraV5ComponentName") = i.name.c_str();
    Head(node, unique, i.name, i.name, i.description, "", "---");
    Text(node, "SecurityLevel", "0");
    Text(node, "Owned", ownerId);
    Text(node, "Instancing", "ID_" + std::to_string(_nodes + 1));
    Reference(i.target);
  }

  const BenchWorkload& _w;
  EVP_MD* _md;
  EVP_MD_CTX* _ctx;
  pugi::xml_document _doc;
  pugi::xml_node _root;
  pugi::xml_node _productStructure;
  long _nodes = 0;
  long _files = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--no-sync") != 0)) {
    std::fprintf(stderr, "usage: bench_bare_pugixml WORKLOAD OUTPUT [--no-sync]\n");
    return 2;
  }
  BenchWorkload workload;
  std::string error;
  if (!MakeBenchWorkload(argv[1], workload, error) || workload.kind != BenchWorkload::Kind::kBuild) {
    std::fprintf(stderr, "bench_bare_pugixml: %s\n", error.empty() ? "not a build workload" : error.c_str());
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  BareBuild build(workload);
  build.Build();
  const double built = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  if (!build.Save(argv[2], argc == 3)) {
    std::fprintf(stderr, "bench_bare_pugixml: cannot write %s\n", argv[2]);
    return 1;
  }
  const double written = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  build.Release();
  std::printf("build_seconds=%.6f\nwrite_seconds=%.6f\nrelease_seconds=%.6f\n", built, written, SecondsSince(start));
  return 0;
}
