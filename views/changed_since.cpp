// The design documents changed after a document was written: the folder's
// names through the env, each design document's time by a look of its own.
#include "views/changed_since.h"

#include <algorithm>

#include "platform/design/design_document.h"
#include "platform/text/glob.h"

namespace tarnxml {

ViewStatus FindChangedSince(const std::string& folder, const std::string& document,
                            const std::vector<std::string>& exclude, std::vector<std::string>& changed) {
  changed.clear();
  Env& env = *CurrentEnv();
  FileInfo written;
  Status status = env.Stat(document, written);
  if (!status.ok()) return ViewStatus::OfEnv(status, document, "cannot be looked at");
  if (!written.exists) return ViewStatus::InFile(E_MOR_NOTFOUND, document, "no such file");
  std::vector<std::string> names;
  status = env.ListDirectory(folder, names);
  if (!status.ok()) return ViewStatus::OfEnv(status, folder, "cannot be looked at");
  const bool ignoreCase = FileNamesIgnoreCase();
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : names) {
    if (name.empty() || name[0] == '.' || !DesignTypeOfPath(name, nullptr)) continue;
    if (std::any_of(exclude.begin(), exclude.end(),
                    [&](const std::string& glob) { return GlobMatches(glob, name, ignoreCase); }))
      continue;
    FileInfo info;
    const std::string path = base + name;
    if (env.Stat(path, info).ok() && info.regular && info.modificationTime > written.modificationTime)
      changed.push_back(path);
  }
  std::sort(changed.begin(), changed.end());
  return ViewStatus::OK();
}

}  // namespace tarnxml
