// File descriptors: modification time, and the documents a design document
// points to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/design/MORFileDescriptor.h"
#include "support/design_fixtures.h"
#include "testing/fault_env.h"

using namespace tarnxml_test;
using ::testing::HasSubstr;

namespace {

class DescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeMessageText(); }

  // S_OK and the pointed documents of `path`, or the failing code.
  HRESULT Pointed(const std::string& path, std::vector<std::string>& out) {
    // Tests pass the same vector several times; clearing it first means a failed creation cannot
    // leave the paths of an earlier query behind.
    out.clear();
    MORIFileDescriptor_var descriptor;
    HRESULT hr = MORtarnInternalDescriptor::CreateFileDescriptor(MORUnicodeString(path), descriptor);
    if (FAILED(hr)) return hr;
    // A success code without a descriptor would crash the next call; turning it into a failure
    // lets the test report it.
    if (!descriptor) return E_FAIL;
    MORListValMORUnicodeString paths;
    hr = descriptor->GetPointedDocuments(paths);
    // The paths are copied whatever the code is, so the caller has to look at the code before it
    // relies on them.
    for (const MORUnicodeString& p : paths) out.push_back(p.str());
    return hr;
  }

  ScratchFolder dir;
};

TEST_F(DescriptorTest, ModificationTimeIsTheFilesOwnInWholeSeconds) {
  const int64_t when = 1614837925;  // 2021-03-04T06:05:25Z
  for (const char* name : {"Bike.MORProduct", "notes.txt"}) {
    SCOPED_TRACE(name);
    std::string path = dir.Write(name, "x");
    struct utimbuf times = {static_cast<time_t>(when), static_cast<time_t>(when)};
    ASSERT_EQ(0, utime(path.c_str(), &times));
    MORIFileDescriptor_var descriptor;
    ASSERT_EQ(S_OK, MORtarnInternalDescriptor::CreateFileDescriptor(MORUnicodeString(path), descriptor));
    ASSERT_TRUE(descriptor);
    int64_t seconds = 0;
    ASSERT_EQ(S_OK, descriptor->GetModificationTime(seconds));
    EXPECT_EQ(when, seconds);
  }
}

TEST_F(DescriptorTest, NoDescriptorForAMissingFile) {
  MORIFileDescriptor_var descriptor;
  EXPECT_EQ(E_MOR_NOTFOUND,
            MORtarnInternalDescriptor::CreateFileDescriptor(MORUnicodeString(dir / "none.MORPart"), descriptor));
  EXPECT_FALSE(descriptor);
  EXPECT_EQ(E_INVALIDARG, MORtarnInternalDescriptor::CreateFileDescriptor(MORUnicodeString(""), descriptor));
  EXPECT_FALSE(descriptor);
}

TEST_F(DescriptorTest, PointedDocumentsInDocumentOrderJoinedNormalisedAndDistinct) {
  WriteBikeFolder(dir.path());
  std::vector<std::string> pointed;
  ASSERT_EQ(S_OK, Pointed(dir / "Bike.MORProduct", pointed)) << TakeMessageText();
  // parts/Wheel.MORProduct is placed twice and listed once; "#saddle" is no
  // document; the component's Post.MORPart comes where it stands.
  EXPECT_EQ((std::vector<std::string>{dir / "Frame.MORPart", dir / "parts/Wheel.MORProduct", dir / "Post.MORPart",
                                      dir / "Bike.MORDrawing"}),
            pointed);

  // Given with backslashes, the document's folder is still found.
  ASSERT_EQ(S_OK, Pointed(dir.path() + "\\parts\\Wheel.MORProduct", pointed));
  EXPECT_EQ((std::vector<std::string>{dir / "parts/Rim.MORPart"}), pointed);
}

TEST_F(DescriptorTest, TargetsAreResolvedLikeInstancePaths) {
  std::string doc = WriteDesignDocument(
      dir.path(), "sub/A.MORProduct",
      "<Instance reference=\"../B.MORPart\"/>\n"
      "<Instance reference=\"..\\sub\\.\\C.MORPart\"/>\n"  // same file as the next one
      "<Link document=\"C.MORPart\"/>\n"
      "<Instance reference=\"/abs/olute//D.MORPart\"/>\n"
      "<Component id=\"k\"><Link document=\"../B.MORPart\"/><Link document=\"gone/E.MORDrawing\"/></Component>\n"
      "<Instance reference=\"#k\"/>\n");
  std::vector<std::string> pointed;
  ASSERT_EQ(S_OK, Pointed(doc, pointed)) << TakeMessageText();
  // Targets that do not exist are listed as well.
  EXPECT_EQ((std::vector<std::string>{dir / "B.MORPart", dir / "sub/C.MORPart", "/abs/olute/D.MORPart",
                                      dir / "sub/gone/E.MORDrawing"}),
            pointed);
}

TEST_F(DescriptorTest, RelativeDocumentPathGivesRelativeTargets) {
  WriteBikeFolder(dir.path());
  std::string relative = std::filesystem::relative(dir / "Bike.MORProduct").generic_string();
  // On Windows no relative path leads from one drive to another.
  if (relative.empty()) GTEST_SKIP() << "the scratch folder is on another drive than the working folder";
  ASSERT_NE('/', relative[0]);
  std::string folder = relative.substr(0, relative.rfind('/'));
  std::vector<std::string> pointed;
  ASSERT_EQ(S_OK, Pointed(relative, pointed)) << TakeMessageText();
  ASSERT_EQ(4u, pointed.size());
  EXPECT_EQ(folder + "/Frame.MORPart", pointed[0]);
  EXPECT_EQ(folder + "/Bike.MORDrawing", pointed[3]);
}

TEST_F(DescriptorTest, OtherFilesPointToNothing) {
  std::vector<std::string> pointed;
  // Not a design file type, whatever the contents.
  dir.Write("notes.txt", DesignXml("<Instance reference=\"A.MORPart\"/>"));
  EXPECT_EQ(S_OK, Pointed(dir / "notes.txt", pointed));
  EXPECT_TRUE(pointed.empty());
  dir.Write("plain/keep", "");
  EXPECT_EQ(S_OK, Pointed(dir / "plain", pointed));
  EXPECT_TRUE(pointed.empty());
  WriteDesignDocument(dir.path(), "Lonely.MORPart", "");
  EXPECT_EQ(S_OK, Pointed(dir / "Lonely.MORPart", pointed));
  EXPECT_TRUE(pointed.empty());
}

TEST_F(DescriptorTest, DesignDocumentThatCannotBeOpenedHasNoPointedDocuments) {
  std::string broken = WriteDesignDocument(dir.path(), "Broken.MORProduct", "<Instance/>\n");
  MORIFileDescriptor_var descriptor;
  ASSERT_EQ(S_OK, MORtarnInternalDescriptor::CreateFileDescriptor(MORUnicodeString(broken), descriptor));
  MORListValMORUnicodeString paths;
  paths.Append(MORUnicodeString("kept"));
  EXPECT_EQ(E_FAIL, descriptor->GetPointedDocuments(paths));
  EXPECT_EQ(1, paths.Size());  // the caller's list is left as it was
  EXPECT_THAT(TakeMessageText(), HasSubstr("error: " + broken + ":3: Instance has no 'reference' attribute"));

  std::vector<std::string> pointed;
  dir.Write("Folder.MORPart/keep", "");
  EXPECT_TRUE(FAILED(Pointed(dir / "Folder.MORPart", pointed)));
  EXPECT_THAT(TakeMessageText(), HasSubstr(dir / "Folder.MORPart" + ": is a folder"));
}

TEST_F(DescriptorTest, InjectedFaultsFailTheQueries) {
  WriteBikeFolder(dir.path());
  const std::string bike = dir / "Bike.MORProduct";
  for (tarnxml::Call call : {tarnxml::Call::kCreateDescriptor, tarnxml::Call::kStat, tarnxml::Call::kDescriptorPointed,
                             tarnxml::Call::kReadFile, tarnxml::Call::kDescriptorModTime}) {
    SCOPED_TRACE(tarnxml::CallName(call));
    tarnxml::FaultEnv fault(tarnxml::Env::Default());
    fault.FailCallAt(call, 1);
    tarnxml::ScopedEnv scope(&fault);
    MORIFileDescriptor_var descriptor;
    HRESULT hr = MORtarnInternalDescriptor::CreateFileDescriptor(MORUnicodeString(bike), descriptor);
    if (SUCCEEDED(hr)) {
      ASSERT_TRUE(descriptor);
      MORListValMORUnicodeString paths;
      int64_t seconds = 0;
      hr = call == tarnxml::Call::kDescriptorModTime ? descriptor->GetModificationTime(seconds)
                                                     : descriptor->GetPointedDocuments(paths);
      EXPECT_EQ(0, paths.Size());
    } else {
      EXPECT_FALSE(descriptor);
    }
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(fault.fired());
    TakeMessageText();
  }
}

}  // namespace
