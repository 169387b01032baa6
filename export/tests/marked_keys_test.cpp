// The export without memory for its index of marked keys, in the stand-in
// host in-process: each scanned document is then looked up by walking the
// list, and a document counts as marked only when both its keys are a marked
// entry's.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "export/document_list.h"
#include "export/export_writer.h"
#include "host/import_binding.h"
#include "platform/platform.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/register_control.h"
#include "standin/winapi/winapi.h"

namespace {

namespace fs = std::filesystem;

int refusals = 0;
merdal::DocumentKeys* noMemory(std::size_t) {
  ++refusals;
  return nullptr;
}

class WithoutKeyIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("merdal-marked-keys-" + std::to_string(std::random_device{}()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
    // What the plug-in's attach step does; this program links the stand-in.
    host::setCoreModule(platform::findLoadedModule("TALMOR"));
    talmor::reset();
    winapi::reset();
    allocate_ = merdal::ListedKeys::allocate;
    merdal::ListedKeys::allocate = &noMemory;
    refusals = 0;
  }
  void TearDown() override {
    merdal::ListedKeys::allocate = allocate_;
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void script(const std::string& line) {
    talmor::dialogs::Script s;
    std::string error;
    ASSERT_TRUE(talmor::parseScript(line, s, error)) << error;
    talmor::dialogScripts().push_back(std::move(s));
  }

 private:
  fs::path previous_, folder_;
  merdal::DocumentKeys* (*allocate_)(std::size_t) = nullptr;
};

TEST_F(WithoutKeyIndex, OnlyADocumentWithBothKeysIsTakenAsMarked) {
  // Listed by number: FV 1 (marked), FV 2 (its documentKey), FV 3 (its
  // secondKey); the export scans them in this order too. An item scan keyed
  // by documentKey would find FV 1's item for FV 2 as well.
  std::string error;
  ASSERT_TRUE(talmor::loadRegistersText(R"({ "registers": [ { "number": 811, "documents": [
    { "vNumber": "FV 1/2016", "issueDate": "20160301", "documentKey": 7, "secondKey": 1007,
      "items": [ { "itemName": "Oznaczony", "quantity": 1, "price": 1, "vatCode": 5 } ] },
    { "vNumber": "FV 2/2016", "issueDate": "20160301", "documentKey": 7, "secondKey": 2007 },
    { "vNumber": "FV 3/2016", "issueDate": "20160301", "documentKey": 8, "secondKey": 1007,
      "items": [ { "itemName": "Inny", "quantity": 1, "price": 3, "vatCode": 5 } ] } ] } ] })",
                                        error))
      << error;
  script("F7 'ZAKL' F8 '01' F12");
  script("INS F12");

  merdal::CZrobListeDokumentow list;
  ASSERT_EQ(list.AskExportOptions(), 0);
  ASSERT_EQ(list.BuildList(811), 0);
  ASSERT_EQ(list.count(), 3);
  ASSERT_EQ(list.SelectDocuments(), 0);
  merdal::ExportDocuments(list, 811);

  EXPECT_EQ(refusals, 1) << "the index was asked for once, and refused";
  ASSERT_EQ(talmor::deliveries().size(), 1u);
  EXPECT_EQ(talmor::deliveries()[0].bytes, "ZAKL:20160301:::Oznaczony:T:1.00:::1.000:ZW:FV 1/2016:+:V:01:2::\r\n");
}

}  // namespace
