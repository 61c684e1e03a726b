#include "support/design_fixtures.h"

#include <filesystem>

#include "platform/design/components.h"
#include "platform/diag/messages.h"
#include "platform/objects/MORObjectModeler.h"
#include "platform/system/MORSystem.h"
#include "support/ScratchFolder.h"

namespace tarnxml_test {

// Neither argument is escaped, so callers pass ready XML and end the body with a newline. An empty
// body gives a self-closing root: the attribute text name="Rim" yields <DesignDocument
// name="Rim"/>.
std::string DesignXml(const std::string& body, const std::string& rootAttributes) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DesignDocument";
  if (!rootAttributes.empty()) text += " " + rootAttributes;
  if (body.empty()) return text + "/>\n";
  return text + ">\n" + body + "</DesignDocument>\n";
}

std::string WriteDesignDocument(const std::string& folder, const std::string& relative, const std::string& body,
                                const std::string& rootAttributes) {
  return WriteFile(folder + "/" + relative, DesignXml(body, rootAttributes));
}

// Covers several cases in one document: two instances of the same wheel, only the first with a
// UUID, and a reference starting with # that points to a component in the document itself.
std::string BikeXml() {
  return R"(<DesignDocument uuid="5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10" name="Bike" description="City bike">
  <Instance name="Frame.1" reference="Frame.MORPart"/>
  <Instance name="Wheel.1" reference="parts/Wheel.MORProduct" uuid="0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f"/>
  <Instance name="Wheel.2" reference="parts/Wheel.MORProduct"/>
  <Instance name="Saddle.1" reference="#saddle"/>
  <Component id="saddle" name="Saddle" description="Saddle with post">
    <Instance name="Post.1" reference="Post.MORPart"/>
  </Component>
  <Link document="Bike.MORDrawing"/>
</DesignDocument>
)";
}

void WriteBikeFolder(const std::string& folder) {
  WriteFile(folder + "/Bike.MORProduct", BikeXml());
  WriteDesignDocument(folder, "Frame.MORPart", "", "name=\"Frame\"");
  WriteDesignDocument(folder, "Post.MORPart", "", "name=\"Post\"");
  WriteDesignDocument(folder, "parts/Wheel.MORProduct", "  <Instance name=\"Rim.1\" reference=\"Rim.MORPart\"/>\n",
                      "name=\"Wheel\"");
  WriteDesignDocument(folder, "parts/Rim.MORPart", "", "name=\"Rim\"");
  WriteDesignDocument(folder, "Bike.MORDrawing",
                      "  <Link document=\"Bike.MORProduct\"/>\n  <Link document=\"Frame.MORPart\"/>\n",
                      "name=\"Bike drawing\"");
}

HRESULT CollectWithFinder(const std::vector<std::string>& paths, MOROmxList& references) {
  tarnxml::RegisterDesignComponents();  // what the builder does at start-up
  MORObject object(MOR_FINDER_TYPE_NAME);
  MORIDocDocLinksFinder* raw = nullptr;
  HRESULT hr = object.QueryInterface(IID_MORIDocDocLinksFinder, reinterpret_cast<void**>(&raw));
  if (FAILED(hr)) return hr;
  // Success with a null pointer is turned into a failure here, as the finder is used without a
  // check below.
  if (!raw) return E_FAIL;
  MORIDocDocLinksFinder_var finder;
  finder.Attach(raw);
  for (const std::string& path : paths) finder->AddDocument(MORUnicodeString(path));
  return finder->CollectReferences(references);
}

std::string DocumentPathOf(MORIPrdASMReference* reference) {
  MORUnicodeString text;
  if (!reference || FAILED(reference->GetDocumentPath(text))) return "";
  return text.str();
}

std::string NameOf(MORIPrdASMReference* reference) {
  MORUnicodeString text;
  if (!reference || FAILED(reference->GetNameText(text))) return "";
  return text.str();
}

std::string NameOf(MORIPrdASMInstance* instance) {
  MORUnicodeString text;
  if (!instance || FAILED(instance->GetNameText(text))) return "";
  return text.str();
}

namespace {
std::string UuidText(const MORUuid& uuid) {
  char buffer[MOR_UUID_TEXT_SIZE];
  uuid.UUID_to_chaine(buffer, 0);
  return buffer;
}
}  // namespace

std::string UuidOf(MORIPrdASMReference* reference) {
  // Starts from the nil UUID, so the value is defined even if a successful query leaves it alone.
  MORUuid uuid = MORUuid::Nil();
  if (!reference || FAILED(reference->GetUuid(uuid))) return "";
  return UuidText(uuid);
}

std::string UuidOf(MORIPrdASMInstance* instance) {
  MORUuid uuid = MORUuid::Nil();
  if (!instance || FAILED(instance->GetUuid(uuid))) return "";
  return UuidText(uuid);
}

// False also covers a null reference and a failed query, so a false result alone does not prove
// that the reference was asked.
bool IsRoot(MORIPrdASMReference* reference) {
  int root = 0;
  return reference && SUCCEEDED(reference->IsDocumentRoot(root)) && root != 0;
}

// The returned pointers are plain ones taken from keep, so keep must outlive them. Calling again
// with the same list empties it first, even for a null reference.
std::vector<MORIPrdASMInstance*> InstancesOf(MORIPrdASMReference* reference, MORListOfMORIPrdASMInstance& keep) {
  std::vector<MORIPrdASMInstance*> result;
  keep.RemoveAll();
  if (!reference || FAILED(reference->ListInstances(keep))) return result;
  for (int i = 0; i < keep.Size(); ++i) result.push_back(keep[i]);
  return result;
}

MORIPrdASMReference* TargetOf(MORIPrdASMInstance* instance) {
  MORIPrdASMReference* reference = nullptr;
  // On failure null is returned whatever the call may have stored in the pointer.
  if (!instance || FAILED(instance->GetReferenceInstanceOf(reference))) return nullptr;
  return reference;
}

// Any severity other than Warning is labelled as an error.
std::string MessageText(const std::vector<tarnxml::Message>& messages) {
  std::string text;
  for (const tarnxml::Message& message : messages)
    text += (message.severity == tarnxml::Severity::Warning ? "warning: " : "error: ") + tarnxml::MessageLine(message) +
            "\n";
  return text;
}

// Comparing the result with an empty string checks that there were no errors while still allowing
// warnings.
std::string ErrorsOf(const std::vector<tarnxml::Message>& messages) {
  std::string out;
  for (const tarnxml::Message& message : messages)
    if (message.severity == tarnxml::Severity::Error) out += tarnxml::MessageLine(message) + "\n";
  return out;
}

// Taking empties the log, so a call before the step under test drops older messages.
std::string TakeMessageText() { return MessageText(tarnxml::TakeMessages()); }

}  // namespace tarnxml_test
