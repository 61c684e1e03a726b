// Whether a written document holds instances, read only up to the first; and
// the distinct counts of a document read back, as the builder counted them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

std::string Describe(const std::vector<tarnxml::Message>& messages) {
  std::string text;
  for (const tarnxml::Message& m : messages) text += tarnxml::MessageLine(m) + "\n";
  return text;
}

void WriteBike(const ScratchFolder& job) {
  job.Write("Bike.MORProduct",
            "<DesignDocument uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\" name=\"Bike\">\n"
            "  <Instance name=\"Wheel.1\" reference=\"Wheel.MORProduct\"/>\n"
            "  <Instance name=\"Wheel.2\" reference=\"Wheel.MORProduct\"/>\n"
            "</DesignDocument>\n");
  job.Write("Wheel.MORProduct",
            "<DesignDocument uuid=\"7c2e9d41-5a3b-4f6e-8d10-9b8a7c6d5e4f\" name=\"Wheel\">\n"
            "  <Instance name=\"Spoke.1\" reference=\"Spoke.MORPart\"/>\n"
            "  <Instance name=\"Spoke.2\" reference=\"Spoke.MORPart\"/>\n"
            "</DesignDocument>\n");
  job.Write("Spoke.MORPart", "<DesignDocument uuid=\"11111111-2222-4333-8444-555555555555\" name=\"Spoke\"/>\n");
}

bool BuildIn(const ScratchFolder& job, int structureMode, MORConverterTARNBuilder** keep = nullptr) {
  tarnGen_Param param;
  param.structureMode = structureMode;
  auto* builder = new MORConverterTARNBuilder(MORUnicodeString(job.path()), param);
  const bool built = builder->Build() == S_OK;
  if (keep)
    *keep = builder;
  else
    delete builder;
  return built;
}

TEST(HoldsInstancesTest, TellsAStructureDocumentFromAFlatOne) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteBike(job);
  std::vector<tarnxml::Message> messages;
  ASSERT_TRUE(BuildIn(job, 1));
  EXPECT_EQ(std::optional<bool>(true), tarnxml::HoldsInstances(job.path(), &messages)) << Describe(messages);
  EXPECT_EQ(std::optional<bool>(true), tarnxml::HoldsInstances(job / "TARNXML.xml", &messages));
  std::filesystem::remove(job / "TARNXML.xml");
  ASSERT_TRUE(BuildIn(job, 0));
  EXPECT_EQ(std::optional<bool>(false), tarnxml::HoldsInstances(job.path(), &messages));
  EXPECT_TRUE(messages.empty()) << Describe(messages);
}

TEST(HoldsInstancesTest, ReadsOnlyUpToTheFirstInstance) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteBike(job);
  ASSERT_TRUE(BuildIn(job, 1));
  // Past the first instance the document is cut off: the look never gets
  // there, while a look over a document without one must read it whole.
  std::string text = ReadWholeFile(job / "TARNXML.xml");
  const size_t first = text.find("<ProductInst");
  ASSERT_NE(std::string::npos, first);
  const size_t cut = text.find('>', first) + 1;
  job.Write("cut.xml", text.substr(0, cut) + "<<<");
  std::vector<tarnxml::Message> messages;
  EXPECT_EQ(std::optional<bool>(true), tarnxml::HoldsInstances(job / "cut.xml", &messages)) << Describe(messages);

  job.Write("none.xml", text.substr(0, first) + "<<<");
  EXPECT_FALSE(tarnxml::HoldsInstances(job / "none.xml", &messages).has_value());
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(job / "none.xml", messages[0].file);
  EXPECT_GT(messages[0].line, 0);
  EXPECT_NE(std::string::npos, messages[0].text.find("malformed XML")) << Describe(messages);
}

TEST(HoldsInstancesTest, MarkupIsToldFromTextAndTagsCutBetweenPiecesAreFound) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string head = "<TARNXML><ProductStructure><Product id=\"a\"><Name>";
  const std::string tail = "</Name></Product><ProductInst id=\"b\"/></ProductStructure></TARNXML>\n";
  // The instance's tag starts a few bytes before the end of the first
  // megabyte, which the look reads as one piece, and ends in the next.
  const size_t tagAt = (1u << 20) - 6;
  const std::string name(tagAt - head.size() - std::string("</Name></Product>").size(), 'x');
  const std::string cut = head + name + tail;
  ASSERT_EQ(tagAt, cut.find("<ProductInst"));
  job.Write("cut.xml", cut);
  std::vector<tarnxml::Message> messages;
  EXPECT_EQ(std::optional<bool>(true), tarnxml::HoldsInstances(job / "cut.xml", &messages)) << Describe(messages);

  // A tag in a comment, or spelt out in a text, is none.
  job.Write("comment.xml",
            "<TARNXML><ProductStructure><!-- <ProductInst id=\"c\"/> --><Product id=\"a\"><Name>&lt;ProductInst "
            "x</Name></Product></ProductStructure></TARNXML>\n");
  EXPECT_EQ(std::optional<bool>(false), tarnxml::HoldsInstances(job / "comment.xml", &messages)) << Describe(messages);
  job.Write("cdata.xml",
            "<TARNXML><ProductStructure><Product id=\"a\"><Name><![CDATA[<ProductInst id=\"c\"/>]]></Name></Product>"
            "</ProductStructure><MultiStructure/></TARNXML>\n");
  EXPECT_EQ(std::optional<bool>(false), tarnxml::HoldsInstances(job / "cdata.xml", &messages)) << Describe(messages);
  EXPECT_TRUE(messages.empty()) << Describe(messages);
}

TEST(HoldsInstancesTest, ADocumentThatIsNotThereCannotBeAsked) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  std::vector<tarnxml::Message> messages;
  EXPECT_FALSE(tarnxml::HoldsInstances(job.path(), &messages).has_value());
  ASSERT_EQ(1u, messages.size());
  EXPECT_NE(std::string::npos, messages[0].text.find("no such file")) << Describe(messages);
}

TEST(DistinctCountsTest, ADocumentReadBackCountsAsItsBuilderDid) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteBike(job);
  MORConverterTARNBuilder* builder = nullptr;
  ASSERT_TRUE(BuildIn(job, 1, &builder));
  std::unique_ptr<MORConverterTARNBuilder> owned(builder);
  std::vector<tarnxml::Message> messages;
  auto document =
      tarnxml::ExchangeDocument::Read(job.path(), tarnxml::ExchangeDocument::Contents::kStructure, &messages);
  ASSERT_TRUE(document) << Describe(messages);
  EXPECT_EQ(builder->Counts().parts, document->Counts().parts);
  EXPECT_EQ(4, document->Counts().parts);  // a spoke per placement along each path
  EXPECT_EQ(1, document->Distinct().parts);
  EXPECT_EQ(builder->Distinct().parts, document->Distinct().parts);
  EXPECT_EQ(builder->Distinct().products, document->Distinct().products);
  EXPECT_EQ(2, document->Distinct().products);
}

}  // namespace
