// The current env and the names of the platform calls.
#include "platform/env/env.h"

#include <atomic>

namespace tarnxml {

namespace {

// One pointer for the whole process, not one per thread: installing an env changes what every
// thread gets. Null means no guard has installed one.
std::atomic<Env*> g_currentEnv{nullptr};

}  // namespace

Env* CurrentEnv() {
  // Acquire pairs with the release in ScopedEnv, so a thread that sees the pointer also sees the
  // env as it was set up before installation.
  Env* env = g_currentEnv.load(std::memory_order_acquire);
  return env ? env : Env::Default();
}

Env* InstalledEnv() { return g_currentEnv.load(std::memory_order_acquire); }

// The exchange installs the new env and fetches the old one in a single step. A null argument
// installs the default env explicitly, so InstalledEnv() is then not null.
ScopedEnv::ScopedEnv(Env* env)
    : _previous(g_currentEnv.exchange(env ? env : Env::Default(), std::memory_order_acq_rel)) {}

// Guards must end in the reverse order of their creation. With x installed and then y inside it,
// the pointer goes from y back to x and then to null; another order would leave a stale env
// current.
ScopedEnv::~ScopedEnv() { g_currentEnv.store(_previous, std::memory_order_release); }

const char* CallName(Call call) {
  switch (call) {
    case Call::kListDirectory:
      return "ListDirectory";
    case Call::kFileAccess:
      return "FileAccess";
    case Call::kStat:
      return "Stat";
    case Call::kReadFile:
      return "ReadFile";
    case Call::kNewUuid:
      return "NewUuid";
    case Call::kCreateComponent:
      return "CreateComponent";
    case Call::kQueryInterface:
      return "QueryInterface";
    case Call::kFinderAddDocument:
      return "FinderAddDocument";
    case Call::kFinderCollect:
      return "FinderCollect";
    case Call::kRefDocumentPath:
      return "RefDocumentPath";
    case Call::kRefUuid:
      return "RefUuid";
    case Call::kRefInstances:
      return "RefInstances";
    case Call::kRefIsRoot:
      return "RefIsRoot";
    case Call::kRefName:
      return "RefName";
    case Call::kRefDescription:
      return "RefDescription";
    case Call::kInstUuid:
      return "InstUuid";
    case Call::kInstName:
      return "InstName";
    case Call::kInstDescription:
      return "InstDescription";
    case Call::kInstReference:
      return "InstReference";
    case Call::kCreateDescriptor:
      return "CreateDescriptor";
    case Call::kDescriptorModTime:
      return "DescriptorModTime";
    case Call::kDescriptorPointed:
      return "DescriptorPointed";
    case Call::kDigest:
      return "Digest";
    case Call::kXmlCreateBuilder:
      return "XmlCreateBuilder";
    case Call::kXmlCreateDocument:
      return "XmlCreateDocument";
    case Call::kXmlCreateElement:
      return "XmlCreateElement";
    case Call::kXmlCreateTextNode:
      return "XmlCreateTextNode";
    case Call::kXmlSetNodeValue:
      return "XmlSetNodeValue";
    case Call::kXmlSetAttribute:
      return "XmlSetAttribute";
    case Call::kXmlAppendChild:
      return "XmlAppendChild";
    case Call::kXmlAppendItem:
      return "XmlAppendItem";
    case Call::kXmlWrite:
      return "XmlWrite";
    case Call::kFileCreate:
      return "FileCreate";
    case Call::kFileWrite:
      return "FileWrite";
    case Call::kFileSync:
      return "FileSync";
    case Call::kFileClose:
      return "FileClose";
    case Call::kFileRename:
      return "FileRename";
    case Call::kFileRemove:
      return "FileRemove";
    case Call::kDirSync:
      return "DirSync";
    case Call::kFileCopy:
      return "FileCopy";
    case Call::kWriteAccess:
      return "WriteAccess";
    case Call::kCount:
      break;
  }
  return "Unknown";
}

}  // namespace tarnxml
