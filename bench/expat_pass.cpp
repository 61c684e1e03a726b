// One streaming pass of expat over a file with no handlers: the floor of any
// reading of a written document, against which the program's views of it
// (tree, bom, diff) are measured.
//
//   bench_expat_pass FILE...
#include <expat.h>

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

bool Pass(const char* path) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path, "rb"));
  if (!parser || !in) {
    std::fprintf(stderr, "bench_expat_pass: cannot open %s\n", path);
    return false;
  }
  const size_t piece = 1 << 20;
  for (;;) {
    void* buffer = XML_GetBuffer(parser.get(), static_cast<int>(piece));
    if (!buffer) return false;
    size_t got = std::fread(buffer, 1, piece, in.get());
    const bool last = got < piece;
    if (XML_ParseBuffer(parser.get(), static_cast<int>(got), last) == XML_STATUS_ERROR) {
      std::fprintf(stderr, "bench_expat_pass: %s: %s\n", path, XML_ErrorString(XML_GetErrorCode(parser.get())));
      return false;
    }
    if (last) return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!Pass(argv[i])) return 1;
  return argc > 1 ? 0 : 2;
}
