// Fixtures for tests that need design documents on disk (in a ScratchFolder,
// written with WriteFile: support/ScratchFolder.h): design-document texts, the example bike folder, and short-hands
// around the finder and the message log.
#ifndef TARNXML_TESTS_SUPPORT_DESIGN_FIXTURES_H
#define TARNXML_TESTS_SUPPORT_DESIGN_FIXTURES_H

#include <string>
#include <vector>

#include "platform/design/MORProductStructure.h"
#include "support/ScratchFolder.h"
#include "tarnxml/MORTypes.h"
#include "tarnxml/Messages.h"

namespace tarnxml_test {

// A whole design document: an XML declaration and
// <DesignDocument rootAttributes>body</DesignDocument>.
std::string DesignXml(const std::string& body, const std::string& rootAttributes = "");

// Writes DesignXml(body, rootAttributes) to `folder`/`relative`; returns the
// full path.
std::string WriteDesignDocument(const std::string& folder, const std::string& relative, const std::string& body,
                                const std::string& rootAttributes = "");

// The example product: Bike.MORProduct places Frame.MORPart, twice
// parts/Wheel.MORProduct and its component "saddle" (which places
// Post.MORPart), and links Bike.MORDrawing.
std::string BikeXml();

// The example folder: Bike.MORProduct (BikeXml), Frame.MORPart, Post.MORPart,
// parts/Wheel.MORProduct (placing Rim.MORPart, which resolves to
// parts/Rim.MORPart), parts/Rim.MORPart and Bike.MORDrawing (linking
// Bike.MORProduct and Frame.MORPart).
void WriteBikeFolder(const std::string& folder);

// Creates a finder through MORObject, queues `paths` and collects into
// `references`; returns the collect's result (or the failing step's).
HRESULT CollectWithFinder(const std::vector<std::string>& paths, MOROmxList& references);

// Properties of model objects, "" (or false) when the query fails.
std::string DocumentPathOf(MORIPrdASMReference* reference);
std::string NameOf(MORIPrdASMReference* reference);
std::string NameOf(MORIPrdASMInstance* instance);
std::string UuidOf(MORIPrdASMReference* reference);
std::string UuidOf(MORIPrdASMInstance* instance);
bool IsRoot(MORIPrdASMReference* reference);
std::vector<MORIPrdASMInstance*> InstancesOf(MORIPrdASMReference* reference, MORListOfMORIPrdASMInstance& keep);
MORIPrdASMReference* TargetOf(MORIPrdASMInstance* instance);

// The messages logged since the last call, one a line, each prefixed
// "warning: " or "error: "; the log is emptied.
std::string TakeMessageText();
// The same text for the messages a builder or an engine hands back.
std::string MessageText(const std::vector<tarnxml::Message>& messages);
// The errors among `messages`, one a line, without a prefix.
std::string ErrorsOf(const std::vector<tarnxml::Message>& messages);

}  // namespace tarnxml_test

#endif
