// Input discovery: list the build folder once and sort its entries into the
// native design files, whose product structure is read, and the other files,
// each of which becomes a plain document node.
#include <string>
#include <utility>

#include "builder/TARNBuilderImpl.h"
#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "platform/diag/progress.h"
#include "platform/system/MORSystem.h"
#include "platform/text/ascii.h"
#include "platform/text/glob.h"

namespace {

const char kGetFiles[] = "MORConverterTARNBuilder::_GetFiles";

// The extensions of the native design files; compared exactly.
const char* const kNativeTypes[] = {"MORProduct", "MORPart", "MORDrawing", "MORProcess"};

bool IsNativeType(const MORUnicodeString& extension) {
  for (const char* type : kNativeTypes)
    if (extension.Compare(type)) return true;
  return false;
}

// The native type whose name `extension` spells in other letter case
// ("morpart" for "MORPart"); null when there is none or it is one exactly.
const char* NativeTypeButForCase(const MORUnicodeString& extension) {
  const std::string& text = extension.str();
  for (const char* type : kNativeTypes)
    if (text != type && tarnxml::EqualsIgnoringAsciiCase(text, type)) return type;
  return nullptr;
}

// XML files (our own earlier output included) and the lightweight
// visualisation formats are never inputs.
bool IsHeldBack(const MORUnicodeString& extension) {
  return extension.SearchSubString("xml", 0) >= 0 || extension.SearchSubString("cgr", 0) >= 0 ||
         extension.SearchSubString("cgm", 0) >= 0;
}

// Files that the system or another program makes beside the user's own:
// Office lock files, the thumbnail caches and folder settings of Windows,
// temporary files and editors' backups. They are kept like every other file
// (the folder may mean them), with a warning that says how to leave them out.
const char* const kSystemFileGlobs[] = {"~$*", "Thumbs.db", "desktop.ini", "*.tmp", "*~", "*.bak"};

// The glob of kSystemFileGlobs that `name` answers to, in any letter case;
// null when none does.
const char* SystemFileGlob(const std::string& name) {
  for (const char* glob : kSystemFileGlobs)
    if (tarnxml::GlobMatches(glob, name, true)) return glob;
  return nullptr;
}

// A glob that leaves out `name`: `glob` when it matches the name as the file
// system compares names, otherwise the name itself with its wildcard
// characters made to stand for themselves.
std::string GlobLeavingOut(const char* glob, const std::string& name) {
  if (tarnxml::GlobMatches(glob, name, tarnxml::FileNamesIgnoreCase())) return glob;
  std::string literal;
  for (char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal;
}

}  // namespace

HRESULT TARNBuilderImpl::_GetFiles(MORListValMORUnicodeString& nativeFiles, MORListValMORUnicodeString& otherFiles) {
  WOLD_ENTREE(10, kGetFiles);
  HRESULT result = E_FAIL;

  // A glob that cannot be matched would leave in what the user meant to
  // leave out: the build fails before it reads anything.
  bool globsFaulty = false;
  for (const std::string& glob : _exclusions) {
    const std::string fault = tarnxml::GlobFault(glob);
    if (fault.empty()) continue;
    tarnxml::ReportError("exclusion glob \"" + glob + "\" cannot be matched: " + fault);
    globsFaulty = true;
  }
  if (globsFaulty) {
    WOLD_SORTIE_HRESULT(10, kGetFiles, result);
    return result;
  }
  const bool ignoreCase = tarnxml::FileNamesIgnoreCase();

  MORListValMORUnicodeString names;
  HRESULT listed = MORListDirectory(_folderPath, names);
  if (FAILED(listed)) {
    // The listing service has told why.
    WOLD_SORTIE_HRESULT(10, kGetFiles, result);
    return result;
  }
  if (names.Size() == 0) {
    tarnxml::ReportError("folder " + _folderPath.str() + " holds no file");
    WOLD_SORTIE_HRESULT(10, kGetFiles, result);
    return result;
  }

  // An analysis document cannot be converted; it fails the discovery wherever
  // it stands in the listing, so that the outcome does not hang on its name.
  bool analysisFound = false;
  bool kept = false;
  nativeFiles.Reserve(nativeFiles.Size() + names.Size());
  for (int i = 1; i <= names.Size(); ++i) {
    if (!tarnxml::ProgressStep()) {
      WOLD_SORTIE_HRESULT(10, kGetFiles, E_FAIL);
      return E_FAIL;
    }
    const MORUnicodeString& name = names[i];
    bool excluded = false;
    for (size_t g = 0; g < _exclusions.size() && !excluded; ++g)
      excluded = tarnxml::GlobMatches(_exclusions[g], name.str(), ignoreCase);
    if (excluded) {
      _excluded.push_back(name.str());
      continue;
    }
    MORUnicodeString extension;
    MORWoldImportFileDocumentServices::GetFileExtension(name, extension);
    // The folder, one backslash and the name, made in one piece.
    MORUnicodeString path;
    path.str().reserve(_folderPath.str().size() + 1 + name.str().size());
    path.str().append(_folderPath.str()).append(1, '\\').append(name.str());
    if (const char* glob = SystemFileGlob(name.str())) {
      if (!IsHeldBack(extension) && !extension.Compare("MORAnalysis"))
        tarnxml::ReportWarning(tarnxml::MessageKind::SystemFile, tarnxml::ToSystemPath(path), 0,
                               "looks like a file that the system or another program makes (a lock file, a "
                               "thumbnail cache, a temporary file or a backup); it is kept as a document of the "
                               "folder; the exclusion glob \"" +
                                   GlobLeavingOut(glob, name.str()) + "\" leaves it out");
    }
    if (IsNativeType(extension)) {
      nativeFiles.Append(std::move(path));
      kept = true;
    } else if (extension.Compare("MORAnalysis")) {
      tarnxml::ReportError(tarnxml::ToSystemPath(path), 0,
                           "analysis documents cannot be converted; move it out of the folder");
      analysisFound = true;
    } else if (IsHeldBack(extension)) {
      // Neither list; the result stays as it is.
    } else {
      if (const char* type = NativeTypeButForCase(extension)) {
        // File types are told by their exact extension, so this one is not
        // read as a design document; the user most likely meant it to be.
        tarnxml::ReportWarning(tarnxml::MessageKind::LetterCase, tarnxml::ToSystemPath(path), 0,
                               "the extension \"" + extension.str() + "\" is the design document type \"" + type +
                                   "\" in other letter case; types are told apart by their exact extension, so it is "
                                   "kept as a plain document; rename it to end in \"." +
                                   type + "\" to read it as a design document");
      }
      otherFiles.Append(std::move(path));
      kept = true;
    }
  }

  if (analysisFound) {
    result = E_FAIL;
  } else if (kept) {
    result = S_OK;
  } else if (!_excluded.empty()) {
    tarnxml::ReportError("folder " + _folderPath.str() + " holds no file to convert once " +
                         std::to_string(_excluded.size()) + (_excluded.size() == 1 ? " file is" : " files are") +
                         " excluded");
    result = E_FAIL;
  } else {
    tarnxml::ReportError("folder " + _folderPath.str() + " holds no file to convert");
    result = E_FAIL;
  }

  WOLD_SORTIE_HRESULT(10, kGetFiles, result);
  return result;
}
