// A job folder through the program as a user runs it: the batch JSON of a
// folder whose build failed names the earlier document it still holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

ProgramRun Tarnxml(const std::vector<std::string>& args) {
  ProgramOptions options;
  options.env["TARNXML_TRACE"] = std::nullopt;
  options.env["tarnGen_CustomUuid"] = std::nullopt;
  ProgramRun run = RunProgram(TARNXML_PROGRAM, args, options);
  EXPECT_EQ("", run.failure);
  return run;
}

const char kBike[] =
    "<DesignDocument uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\" name=\"Bike\">\n"
    "  <Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>\n"
    "</DesignDocument>\n";
const char kFrame[] = "<DesignDocument uuid=\"5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10\" name=\"Frame\"/>\n";

void WriteJob(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "Bike.MORProduct") << kBike;
  std::ofstream(folder / "Frame.MORPart") << kFrame;
}

TEST(EarlierDocumentTest, AFailedFolderNamesTheDocumentItStillHolds) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path root = scratch.path();
  WriteJob(root / "stale");
  WriteJob(root / "fresh");
  WriteJob(root / "good");
  ASSERT_EQ(0, Tarnxml({"build", (root / "stale").string(), "--structure"}).status);
  // Both break; only "stale" holds a document of an earlier build.
  std::ofstream(root / "stale" / "Frame.MORPart") << "<DesignDocument";
  std::ofstream(root / "fresh" / "Frame.MORPart") << "<DesignDocument";

  const ProgramRun run = Tarnxml({"build", (root / "stale").string(), (root / "fresh").string(),
                                  (root / "good").string(), "--structure", "--json"});
  EXPECT_EQ(1, run.status);
  const Json json = Json::parse(run.out);
  ASSERT_EQ(3u, json["folders"].size());
  EXPECT_EQ(false, json["folders"][0]["ok"]);
  EXPECT_TRUE(json["folders"][0]["document"].is_null());
  EXPECT_EQ((root / "stale" / "TARNXML.xml").string(), json["folders"][0]["earlierDocument"]);
  EXPECT_EQ(false, json["folders"][1]["ok"]);
  EXPECT_TRUE(json["folders"][1]["earlierDocument"].is_null());
  EXPECT_EQ(true, json["folders"][2]["ok"]);
  EXPECT_TRUE(json["folders"][2]["earlierDocument"].is_null());
}

}  // namespace
