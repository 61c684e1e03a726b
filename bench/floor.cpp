// The floor a build is compared with: what the machine needs to read every
// input of the folder and to write the document's bytes, with the same
// durability as the library's writer.
//
//   bench_floor FOLDER DOCUMENT COPY
//
// Reads every regular, visible file of FOLDER except .xml files (the inputs
// of a build: a build never reads XML files of its folder), telling files by
// the type the folder listing gives (a link is followed), then reads
// DOCUMENT and writes its bytes to a temporary file beside COPY, syncs it and
// renames it onto COPY and syncs COPY's folder, writing in pieces of the
// library writer's size. Prints read_seconds, write_seconds and the byte
// counts on standard output.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kPiece = 256 * 1024;

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Reads the whole file into `buffer` (reused); false on any failure.
bool ReadAll(const std::string& path, std::vector<char>& buffer, size_t& size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size = 0;
  for (;;) {
    if (buffer.size() - size < kPiece) buffer.resize(size + kPiece);
    ssize_t n = ::read(fd, buffer.data() + size, buffer.size() - size);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  return ::close(fd) == 0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_floor FOLDER DOCUMENT COPY\n");
    return 2;
  }
  const std::string folder = argv[1];
  auto start = std::chrono::steady_clock::now();

  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    std::perror(folder.c_str());
    return 1;
  }
  std::vector<char> buffer;
  size_t inputBytes = 0;
  long inputs = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || EndsWith(name, ".xml")) continue;
    std::string path = folder + "/" + name;
    // The listing's type says what the entry is; only a link or an entry of
    // unknown type is looked at, the least a program can do to know it reads
    // files.
    if (entry->d_type != DT_REG) {
      struct stat info;
      if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
      if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    }
    size_t size = 0;
    if (!ReadAll(path, buffer, size)) {
      std::perror(path.c_str());
      return 1;
    }
    inputBytes += size;
    ++inputs;
  }
  ::closedir(dir);
  const double readSeconds = SecondsSince(start);

  start = std::chrono::steady_clock::now();
  size_t documentBytes = 0;
  if (!ReadAll(argv[2], buffer, documentBytes)) {
    std::perror(argv[2]);
    return 1;
  }
  const std::string copy = argv[3];
  const std::string temporary = copy + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::perror(temporary.c_str());
    return 1;
  }
  for (size_t done = 0; done < documentBytes;) {
    size_t piece = documentBytes - done < kPiece ? documentBytes - done : kPiece;
    ssize_t n = ::write(fd, buffer.data() + done, piece);
    if (n <= 0) {
      std::perror(temporary.c_str());
      return 1;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), copy.c_str()) != 0) {
    std::perror(copy.c_str());
    return 1;
  }
  // The writer syncs the folder after the rename too.
  size_t slash = copy.rfind('/');
  const std::string copyFolder = slash == std::string::npos ? "." : copy.substr(0, slash + 1);
  int dirFd = ::open(copyFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  const double writeSeconds = SecondsSince(start);

  std::printf("read_seconds=%.6f\nwrite_seconds=%.6f\ninputs=%ld\ninput_bytes=%zu\ndocument_bytes=%zu\n", readSeconds,
              writeSeconds, inputs, inputBytes, documentBytes);
  return 0;
}
