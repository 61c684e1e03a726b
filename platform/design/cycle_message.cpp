// The cycle message; see cycle_message.h.
#include "platform/design/cycle_message.h"

namespace tarnxml {

// Puts a cycle of references and instances into words. StepThrough asks the interfaces about one
// holder and its placing instance and keeps the answers as text in a CycleStep, naming the holder
// through DescribeReference. CycleMessage then joins such steps without going back to the model. A
// query that fails leaves a placeholder or drops a detail instead of returning an error.
std::string DescribeReference(const std::string& documentPath, bool isRoot, const std::string& name) {
  const std::string path = documentPath.empty() ? std::string("(unknown document)") : documentPath;
  if (isRoot) return path;
  if (name.empty()) return path + " (a component)";
  return path + " (component " + name + ")";
}

std::string DescribeReference(MORIPrdASMReference* reference) {
  if (!reference) return "(no reference)";
  MORUnicodeString path;
  if (FAILED(reference->GetDocumentPath(path))) path = MORUnicodeString();
  // Preset to root, so that a failed query names the document alone rather than calling it a
  // component.
  int isRoot = 1;
  MORUnicodeString name;
  if (SUCCEEDED(reference->IsDocumentRoot(isRoot)) && !isRoot) reference->GetNameText(name);
  return DescribeReference(path.str(), isRoot != 0, name.str());
}

CycleStep StepThrough(MORIPrdASMReference* holder, MORIPrdASMInstance* instance) {
  CycleStep step;
  step.reference = DescribeReference(holder);
  MORUnicodeString path;
  if (holder && SUCCEEDED(holder->GetDocumentPath(path))) step.file = path.str();
  if (step.file.empty()) step.file = "(unknown document)";
  if (instance) {
    MORUnicodeString name;
    if (SUCCEEDED(instance->GetNameText(name))) step.instance = name.str();
    int line = 0;
    // S_FALSE would pass SUCCEEDED, hence the comparison with S_OK; otherwise step.line stays 0
    // and CycleMessage gives the file without a line.
    if (instance->GetSourceLine(line) == S_OK && line > 0) step.line = line;
  }
  return step;
}

std::string CycleMessage(const std::vector<CycleStep>& steps) {
  std::string text = "the product structure reaches itself through its instances: ";
  if (steps.empty()) return text + "(no reference)";
  // A single step, where A places itself, gives "A -> A": the first reference is repeated to close
  // the cycle.
  for (const CycleStep& step : steps) text += step.reference + " -> ";
  text += steps.front().reference;
  text += " (";
  for (size_t i = 0; i < steps.size(); ++i) {
    const CycleStep& step = steps[i];
    if (i > 0) text += ", ";
    text += step.instance.empty() ? std::string("an unnamed instance") : "instance '" + step.instance + "'";
    if (step.line > 0)
      text += " at " + step.file + ":" + std::to_string(step.line);
    else
      text += " in " + step.file;
  }
  text += ")";
  return text;
}

}  // namespace tarnxml
