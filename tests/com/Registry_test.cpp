#include "platform/com/Registry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/TempRegistryTest.h"

using RegistryTest = TempRegistryTest;

// Catches names compared with their case, which would make "clsid" a second CLSID key.
TEST(RegistryKeyTest, NamesAreFoundWithoutRegardToCaseAndKeepTheirFirstSpelling) {
  RegistryKey root;
  root.Create("CLSID\\{ABC}\\InprocServer32").SetValue("", RegistryValue::String("/x.so"));
  root.Create("clsid\\{abc}").SetValue("ThreadingModel", RegistryValue::String("Both"));
  ASSERT_EQ(root.Subkeys().size(), 1u);
  EXPECT_EQ(root.Subkeys()[0].Name(), "CLSID");
  ASSERT_NE(root.Find("Clsid\\{Abc}"), nullptr);
  EXPECT_EQ(root.Find("CLSID\\{ABC}")->Value("threadingmodel")->text, "Both");
  EXPECT_EQ(root.Find("CLSID\\{ABC}\\inprocserver32")->Value("")->text, "/x.so");
  EXPECT_TRUE(root.Remove("clsid\\{ABC}"));
  EXPECT_EQ(root.Find("CLSID\\{ABC}"), nullptr);
  EXPECT_NE(root.Find("CLSID"), nullptr);
  EXPECT_FALSE(root.Remove("CLSID\\{ABC}"));
}

// Catches a file form that loses values, their types, or key order on the way to disk and back.
TEST(RegistryKeyTest, SerialisedFormReadsBackTheSameTree) {
  RegistryKey root;
  root.Create("B").SetValue("", RegistryValue::String("caf\xC3\xA9 'quoted' \"x\""));
  root.Create("A\\Sub").SetValue("Count", RegistryValue::Dword(4294967295u));
  root.Create("A").SetValue("Empty", RegistryValue::String(""));
  RegistryKey back;
  std::string error;
  ASSERT_TRUE(RegistryParse(RegistrySerialize(root), &back, &error)) << error;
  EXPECT_TRUE(back == root) << RegistrySerialize(back);
  EXPECT_EQ(back.Subkeys()[0].Name(), "B");
}

// Catches a parser that accepts, or crashes on, files that are not a registry.
TEST(RegistryKeyTest, MalformedFilesAreRejectedWithAReason) {
  const char* cases[] = {
      "",
      "{",
      "[]",
      R"({"format":"other","version":1,"HKCR":{}})",
      R"({"format":"kestrove-registry","version":2,"HKCR":{}})",
      R"({"format":"kestrove-registry","version":1})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"keys":{"A":5}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":-1}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":4294967296}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":[1]}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"keys":{"A":{},"a":{}}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"keys":{"A\\B":{}}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"other":{}}})",
      // Members of the wrong type once threw out of the parser and ended the process.
      R"({"format":1,"version":1,"HKCR":{}})",
      R"({"format":["kestrove-registry"],"version":1,"HKCR":{}})",
      R"({"format":"kestrove-registry","version":"1","HKCR":{}})",
      R"({"format":"kestrove-registry","version":4294967297,"HKCR":{}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":[]})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":{}}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":"a","X":"b"}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"keys":{"":{}}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{}} trailing)",
      // Text values given in another code page: one "cp1252" text, whose characters all have a byte.
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":{}}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":{"cp1252":5}}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":{"utf16":"a"}}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":{"cp1252":"\u0100"}}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":{"cp1252":"a","cp1252":"b"}}}})",
      R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{"x":{"cp1252":{"cp1252":"a"}}}}})",
      "{\"format\":\"kestrove-registry\",\"version\":1,\"HKCR\":{\"values\":{\"x\":\"caf\xE9\"}}}",
  };
  for (const char* text : cases) {
    RegistryKey root;
    std::string error;
    EXPECT_FALSE(RegistryParse(text, &root, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// Catches text that is not UTF-8 (a module path under a folder named in a single-byte code page)
// making the writer throw, being written as invalid JSON, or reading back as other bytes.
TEST(RegistryKeyTest, TextThatIsNotUtf8IsStoredInItsMarkedFormAndReadsBackTheSameBytes) {
  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::string texts[] = {"/opt/caf\xE9/Kestrove.so", everyByte, std::string("a\0\xFF", 3), "\xC3", "\xED\xA0\x80",
                               "caf\xC3\xA9 \x01\x1F\"\\"};
  for (const std::string& text : texts) {
    RegistryKey root;
    root.Create("CLSID\\{A}\\InprocServer32").SetValue("", RegistryValue::String(text));
    std::string error;
    const std::string file = RegistrySerialize(root, &error);
    ASSERT_FALSE(file.empty()) << error;
    EXPECT_TRUE(nlohmann::json::accept(file)) << file;
    RegistryKey back;
    ASSERT_TRUE(RegistryParse(file, &back, &error)) << error << "\n" << file;
    EXPECT_TRUE(back == root) << file;
  }
  RegistryKey root;
  root.Create("K").SetValue("", RegistryValue::String("/opt/caf\xE9/Kestrove.so"));
  EXPECT_NE(RegistrySerialize(root).find("\"\":{\"cp1252\":\"/opt/caf\xC3\xA9/Kestrove.so\"}"), std::string::npos)
      << RegistrySerialize(root);
}

// Catches names that are not UTF-8 written as invalid JSON (or thrown on) instead of refused.
TEST(RegistryKeyTest, NamesThatAreNotUtf8CannotBeStored) {
  for (const bool asKey : {true, false}) {
    RegistryKey root;
    if (asKey)
      root.Create("CLSID\\caf\xE9");
    else
      root.Create("CLSID").SetValue("caf\xE9", RegistryValue::Dword(1));
    std::string error;
    EXPECT_EQ(RegistrySerialize(root, &error), "");
    EXPECT_NE(error.find("is not UTF-8 text"), std::string::npos) << error;
  }
}

// Catches a rewrite that grows with the depth of the tree (indentation) or pads empty members:
// every rewrite is no larger than the compact JSON of the same tree.
TEST(RegistryKeyTest, RewriteIsNoLargerThanTheCompactFormOfTheSameTree) {
  RegistryKey root;
  std::string deep = "Deep";
  for (int i = 0; i < 300; ++i) deep += "\\k";
  root.Create(deep).SetValue("", RegistryValue::String("bottom"));
  for (int i = 0; i < 2000; ++i)
    root.Create("CLSID\\{" + std::to_string(i) + "}\\InprocServer32")
        .SetValue("", RegistryValue::String("/opt/m" + std::to_string(i) + ".so"));
  root.Create("CLSID\\{0}").SetValue("Count", RegistryValue::Dword(7));
  std::function<nlohmann::ordered_json(const RegistryKey&)> compact = [&](const RegistryKey& key) {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const auto& [name, value] : key.Values()) {
      if (value.type == RegistryValue::Type::String)
        values[name] = value.text;
      else
        values[name] = value.number;
    }
    nlohmann::ordered_json keys = nlohmann::ordered_json::object();
    for (const RegistryKey& sub : key.Subkeys()) keys[sub.Name()] = compact(sub);
    return nlohmann::ordered_json{{"values", values}, {"keys", keys}};
  };
  const std::string reference =
      nlohmann::ordered_json{{"format", "kestrove-registry"}, {"version", 1}, {"HKCR", compact(root)}}.dump();
  const std::string file = RegistrySerialize(root);
  EXPECT_LE(file.size(), reference.size());
  RegistryKey back;
  std::string error;
  ASSERT_TRUE(RegistryParse(file, &back, &error)) << error;
  EXPECT_TRUE(back == root);
}

// Catches a name index that goes stale: a key with thousands of siblings, found in any letter
// case, found again after siblings before it were removed, and a duplicate still refused.
TEST(RegistryKeyTest, ManySiblingsAreFoundByNameAfterAdditionsAndRemovals) {
  RegistryKey root;
  for (int i = 0; i < 5000; ++i)
    root.Create("Name" + std::to_string(i))
        .SetValue("v" + std::to_string(i), RegistryValue::Dword(static_cast<DWORD>(i)));
  EXPECT_EQ(root.Find("NAME4999")->Name(), "Name4999");
  for (int i = 0; i < 5000; i += 2) ASSERT_TRUE(root.Remove("name" + std::to_string(i))) << i;
  EXPECT_EQ(root.Subkeys().size(), 2500u);
  for (int i = 0; i < 5000; ++i) {
    const RegistryKey* key = root.Child("nAmE" + std::to_string(i));
    ASSERT_EQ(key != nullptr, i % 2 == 1) << i;
    if (key != nullptr) {
      EXPECT_EQ(key->Value("V" + std::to_string(i))->number, static_cast<DWORD>(i));
    }
  }
  EXPECT_EQ(root.AddSubkey("NAME1"), nullptr);
  EXPECT_NE(root.AddSubkey("Name0"), nullptr);
  EXPECT_EQ(root.Subkeys().back().Name(), "Name0");
  RegistryKey& many = root.Create("Values");
  for (int i = 0; i < 100; ++i) many.SetValue("x" + std::to_string(i), RegistryValue::Dword(1));
  EXPECT_TRUE(many.RemoveValue("X0"));
  EXPECT_FALSE(many.AddValue("X99", RegistryValue::Dword(2)));
  EXPECT_EQ(many.Value("x99")->number, 1u);
  EXPECT_EQ(many.Value("x0"), nullptr);
}

// Catches a parser that walks nested keys by recursion (a corrupt file nested deep enough
// overflowed the stack) or accepts trees deeper than the platform's 512 levels.
TEST(RegistryKeyTest, DeeplyNestedKeysAreRefusedWithoutExhaustingTheStack) {
  auto nested = [](int depth) {
    std::string text = R"({"format":"kestrove-registry","version":1,"HKCR":)";
    for (int i = 0; i < depth; ++i) text += R"({"keys":{"k":)";
    text += "{}";
    for (int i = 0; i < depth; ++i) text += "}}";
    return text + "}";
  };
  RegistryKey root;
  std::string error;
  EXPECT_TRUE(RegistryParse(nested(512), &root, &error)) << error;
  for (int depth : {513, 200000}) {
    EXPECT_FALSE(RegistryParse(nested(depth), &root, &error)) << depth;
    EXPECT_NE(error.find("nested deeper than 512"), std::string::npos) << error;
  }
}

// Catches a missing file treated as an error instead of the empty registry.
TEST_F(RegistryTest, MissingFileIsAnEmptyRegistry) {
  RegistryKey root;
  root.Create("Leftover");
  EXPECT_EQ(RegistryRead(&root), S_OK);
  EXPECT_TRUE(root.Subkeys().empty());
  std::string value;
  EXPECT_EQ(RegistryGetString("CLSID", "", &value), HRESULT_ERROR_FILE_NOT_FOUND);
}

// Catches a write that is not visible to the next read, or that leaves temporary files behind.
TEST_F(RegistryTest, ModifyWritesTheFileAndLeavesNoTemporaryFile) {
  ASSERT_EQ(RegistryModify([](RegistryKey& root) {
              root.Create("Kestrove.X\\CLSID").SetValue("", RegistryValue::String("{1}"));
              return S_OK;
            }),
            S_OK)
      << ComLastErrorMessage();
  std::string value;
  EXPECT_EQ(RegistryGetString("kestrove.x\\clsid", "", &value), S_OK);
  EXPECT_EQ(value, "{1}");
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_TRUE(entry.path().filename() == "registry.json" || entry.path().filename() == "registry.json.lock")
        << entry.path();
}

// Catches a failed change that is written anyway.
TEST_F(RegistryTest, FailedChangeWritesNothing) {
  ASSERT_EQ(RegistryModify([](RegistryKey& root) {
              root.Create("Kept");
              return S_OK;
            }),
            S_OK);
  const std::string before = FileText();
  EXPECT_EQ(RegistryModify([](RegistryKey& root) {
              root.Create("Lost");
              return E_FAIL;
            }),
            E_FAIL);
  EXPECT_EQ(FileText(), before);
  // A tree too deep for any reader to accept would make the whole registry unreadable.
  std::string deep = "Deep";
  for (int i = 0; i < 512; ++i) deep += "\\k";
  EXPECT_EQ(RegistryModify([&](RegistryKey& root) {
              root.Create(deep);
              return S_OK;
            }),
            REGDB_E_WRITEREGDB);
  EXPECT_NE(std::string(ComLastErrorMessage()).find("deeper than 512"), std::string::npos) << ComLastErrorMessage();
  EXPECT_EQ(FileText(), before);
}

// Catches a corrupt file that crashes the reader, gives an empty registry, or gets overwritten.
TEST_F(RegistryTest, CorruptFileFailsWithAMessageAndIsNeverOverwritten) {
  WriteFile("{\"format\": \"kestrove-registry\", \"version\": 1, \"HKCR\": {\"keys\": ");
  RegistryKey root;
  EXPECT_EQ(RegistryRead(&root), REGDB_E_READREGDB);
  EXPECT_NE(std::string(ComLastErrorMessage()).find("corrupt"), std::string::npos) << ComLastErrorMessage();
  EXPECT_NE(std::string(ComLastErrorMessage()).find(path_), std::string::npos) << ComLastErrorMessage();
  bool ran = false;
  EXPECT_EQ(RegistryModify([&](RegistryKey&) {
              ran = true;
              return S_OK;
            }),
            REGDB_E_READREGDB);
  EXPECT_FALSE(ran);
  EXPECT_EQ(FileText(), "{\"format\": \"kestrove-registry\", \"version\": 1, \"HKCR\": {\"keys\": ");
}

// Catches a registry folder that is expected to exist already (a fresh user has none).
TEST_F(RegistryTest, MissingFoldersAreCreated) {
  const std::string nested = dir_ + "/a/b/registry.json";
  setenv("KESTROVE_REGISTRY", nested.c_str(), 1);
  EXPECT_EQ(RegistryModify([](RegistryKey& root) {
              root.Create("K");
              return S_OK;
            }),
            S_OK)
      << ComLastErrorMessage();
  EXPECT_TRUE(std::filesystem::exists(nested));
}

// Catches a default location that ignores the state folder conventions.
TEST(RegistryPathTest, DefaultLocationFollowsTheStateFolder) {
  const char* saved = getenv("XDG_STATE_HOME");
  const std::string savedText = saved ? saved : "";
  unsetenv("KESTROVE_REGISTRY");
  setenv("XDG_STATE_HOME", "/var/tmp/state", 1);
  EXPECT_EQ(RegistryFilePath(), "/var/tmp/state/kestrove/registry.json");
  unsetenv("XDG_STATE_HOME");
  if (const char* home = getenv("HOME")) {
    EXPECT_EQ(RegistryFilePath(), std::string(home) + "/.local/state/kestrove/registry.json");
  }
  if (saved) setenv("XDG_STATE_HOME", savedText.c_str(), 1);
}

// Catches lost updates: concurrent writers (other processes, other threads) each read, change
// and write the whole file, so without the lock one writer's key would vanish.
TEST_F(RegistryTest, ConcurrentChangesAreAllKept) {
  constexpr int kWriters = 8;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([i, &failures] {
      for (int round = 0; round < 5; ++round) {
        const HRESULT hr = RegistryModify([&](RegistryKey& root) {
          root.Create("W" + std::to_string(i) + "\\R" + std::to_string(round));
          return S_OK;
        });
        if (FAILED(hr)) ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  const RegistryKey root = Root();
  for (int i = 0; i < kWriters; ++i)
    for (int round = 0; round < 5; ++round)
      EXPECT_NE(root.Find("W" + std::to_string(i) + "\\R" + std::to_string(round)), nullptr) << i << "/" << round;
}

// Catches a registry that others may write being trusted: it names the modules we load.
TEST_F(RegistryTest, FileWritableByOthersIsRefused) {
  ASSERT_EQ(RegistryModify([](RegistryKey& root) {
              root.Create("K");
              return S_OK;
            }),
            S_OK);
  std::filesystem::permissions(path_, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  RegistryKey root;
  EXPECT_EQ(RegistryRead(&root), REGDB_E_READREGDB);
  EXPECT_NE(std::string(ComLastErrorMessage()).find("writable by another user"), std::string::npos)
      << ComLastErrorMessage();
  std::filesystem::permissions(path_, std::filesystem::perms::others_write, std::filesystem::perm_options::remove);
  EXPECT_EQ(RegistryRead(&root), S_OK);
}

namespace {

// A registry file naming `server` for one class; texts of the same length give files of the same size.
std::string RegistryText(const std::string& server) {
  RegistryKey root;
  root.Create("CLSID\\{A1B2C3D4-0002-4000-8000-00000000A002}\\InprocServer32")
      .SetValue("", RegistryValue::String(server));
  return RegistrySerialize(root);
}

std::string Server() {
  std::string value;
  const HRESULT hr = RegistryGetString("CLSID\\{A1B2C3D4-0002-4000-8000-00000000A002}\\InprocServer32", "", &value);
  if (hr == HRESULT_ERROR_FILE_NOT_FOUND) return "(none)";
  return SUCCEEDED(hr) ? value : "failed: " + std::string(ComLastErrorMessage());
}

std::uint64_t Generation() {
  std::shared_ptr<const RegistrySnapshot> snapshot;
  EXPECT_EQ(RegistryCurrent(&snapshot), S_OK) << ComLastErrorMessage();
  return snapshot ? snapshot->generation : 0;
}

// Past the window in which a rewrite could keep all of the file's times.
void LetTheFileAge() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

void SetTimes(const std::string& path, const struct stat& from) {
  const timespec times[2] = {from.st_atim, from.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// Catches a registry kept in memory that misses another writer's change: each way of changing
// the file keeps its size, and some also put its modification time back.
TEST_F(RegistryTest, ChangeByAnotherWriterIsSeenByTheNextLookup) {
  enum class How { RenameOverKeepingTimes, InPlaceAtOnce, InPlaceAfterAging, InPlaceAgedKeepingTimes };
  struct Case {
    const char* name;
    How how;
  };
  const Case cases[] = {
      {"replaced by rename, times copied", How::RenameOverKeepingTimes},
      {"rewritten in place at once", How::InPlaceAtOnce},
      {"rewritten in place after aging", How::InPlaceAfterAging},
      {"rewritten in place after aging, times copied", How::InPlaceAgedKeepingTimes},
  };
  for (const Case& c : cases) {
    WriteFile(RegistryText("/old/server.so"));
    if (c.how != How::InPlaceAtOnce) LetTheFileAge();
    ASSERT_EQ(Server(), "/old/server.so") << c.name;
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    if (c.how == How::RenameOverKeepingTimes) {
      const std::string temp = path_ + ".other";
      std::ofstream(temp, std::ios::binary) << RegistryText("/new/server.so");
      SetTimes(temp, before);
      ASSERT_EQ(::rename(temp.c_str(), path_.c_str()), 0);
    } else {
      WriteFile(RegistryText("/new/server.so"));
      if (c.how == How::InPlaceAgedKeepingTimes) SetTimes(path_, before);
    }
    EXPECT_EQ(Server(), "/new/server.so") << c.name;
  }
}

// Catches a registry that is parsed again on every lookup of an unchanged file (the cost every
// object creation pays), or that keeps a state it has not checked against the file.
TEST_F(RegistryTest, UnchangedFileIsServedFromMemoryUntilItChanges) {
  WriteFile(RegistryText("/a/server.so"));
  const std::uint64_t first = Generation();
  EXPECT_EQ(Generation(), first) << "a file just written is compared, not parsed again";
  LetTheFileAge();
  EXPECT_EQ(Generation(), first);
  EXPECT_EQ(Generation(), first) << "an aged file is trusted by its identity";

  ASSERT_EQ(RegistryModify([](RegistryKey& root) {
              root.Create("Added");
              return S_OK;
            }),
            S_OK);
  const std::uint64_t afterChange = Generation();
  EXPECT_NE(afterChange, first);

  // Another registry file (another user's setup in the same process) is never mistaken for this one.
  const std::string otherPath = dir_ + "/other.json";
  std::ofstream(otherPath, std::ios::binary) << RegistryText("/b/server.so");
  setenv("KESTROVE_REGISTRY", otherPath.c_str(), 1);
  EXPECT_EQ(Server(), "/b/server.so");
  setenv("KESTROVE_REGISTRY", path_.c_str(), 1);
  EXPECT_EQ(Server(), "/a/server.so");

  std::filesystem::remove(path_);
  EXPECT_EQ(Server(), "(none)") << "a removed file is the empty registry";
}

// Catches a corrupt file whose failure is remembered without its message, or remembered after
// the file was mended.
TEST_F(RegistryTest, CorruptFileFailsOnEveryLookupUntilMended) {
  WriteFile("{\"format\": \"kestrove-registry\"");
  LetTheFileAge();
  for (int lookup = 0; lookup < 2; ++lookup) {
    ComSetLastErrorMessage("");
    RegistryKey root;
    EXPECT_EQ(RegistryRead(&root), REGDB_E_READREGDB) << lookup;
    EXPECT_NE(std::string(ComLastErrorMessage()).find("corrupt"), std::string::npos) << ComLastErrorMessage();
  }
  WriteFile(RegistryText("/mended/server.so"));
  EXPECT_EQ(Server(), "/mended/server.so");
}

// Catches readers that see a half-written file or a state being replaced under them: while one
// thread keeps changing the registry, every lookup by the others succeeds and no reader ever
// sees an older state after a newer one.
TEST_F(RegistryTest, ReadersDuringChangesSeeWholeStatesInOrder) {
  auto writeRound = [](int round) {
    return RegistryModify([round](RegistryKey& root) {
      root.Create("Round").SetValue("", RegistryValue::Dword(static_cast<DWORD>(round)));
      root.Create("Round\\Text").SetValue("", RegistryValue::String("round " + std::to_string(round)));
      return S_OK;
    });
  };
  ASSERT_EQ(writeRound(0), S_OK);
  constexpr int kRounds = 30;
  std::atomic<bool> done{false};
  std::atomic<int> faults{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      int last = 0;
      while (!done) {
        std::shared_ptr<const RegistrySnapshot> snapshot;
        if (FAILED(RegistryCurrent(&snapshot))) {
          ++faults;
          continue;
        }
        const RegistryKey* round = snapshot->root.Find("Round");
        const RegistryKey* text = snapshot->root.Find("Round\\Text");
        const int seen = round != nullptr ? static_cast<int>(round->Value("")->number) : -1;
        if (seen < last || text == nullptr || text->Value("")->text != "round " + std::to_string(seen)) ++faults;
        last = seen;
      }
    });
  }
  for (int round = 1; round <= kRounds; ++round) EXPECT_EQ(writeRound(round), S_OK) << round;
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(faults.load(), 0);
}

// Catches an exception from a change (or from storing what it made) leaving RegistryModify, which
// COM members and noexcept functions call: each becomes a failure result with a message, and the
// file stays as it was.
TEST_F(RegistryTest, FaultsInAChangeAreFailureResultsAndWriteNothing) {
  ASSERT_EQ(RegistryModify([](RegistryKey& root) {
              root.Create("Kept");
              return S_OK;
            }),
            S_OK);
  const std::string before = FileText();
  struct Case {
    const char* name;
    std::function<HRESULT(RegistryKey&)> change;
    HRESULT expected;
    const char* inMessage;
  };
  const Case cases[] = {
      {"throws", [](RegistryKey&) -> HRESULT { throw std::runtime_error("boom"); }, REGDB_E_WRITEREGDB, "boom"},
      {"out of memory", [](RegistryKey&) -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, "out of memory"},
      {"name not UTF-8",
       [](RegistryKey& root) {
         root.Create("caf\xE9");
         return S_OK;
       },
       REGDB_E_WRITEREGDB, "is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    ComSetLastErrorMessage("");
    EXPECT_EQ(RegistryModify(c.change), c.expected) << c.name;
    EXPECT_NE(std::string(ComLastErrorMessage()).find(c.inMessage), std::string::npos)
        << c.name << ": " << ComLastErrorMessage();
    EXPECT_EQ(FileText(), before) << c.name;
  }
}

// Catches a symbolic link to the registry replaced by a plain file at the first change (the
// target never written): the change goes to the file the link leads to, the link stays, and no
// temporary file is left in either folder.
TEST_F(RegistryTest, ChangesThroughASymbolicLinkWriteTheTarget) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ + "/real/sub");
  struct Case {
    const char* name;
    std::string link;    // what the link holds
    std::string target;  // the file it ends at
  };
  const Case cases[] = {
      {"absolute", dir_ + "/real/registry.json", dir_ + "/real/registry.json"},
      {"relative", "real/sub/registry.json", dir_ + "/real/sub/registry.json"},
      {"to a link", "chain.json", dir_ + "/real/chained.json"},
  };
  fs::create_symlink("real/chained.json", dir_ + "/chain.json");
  for (const Case& c : cases) {
    fs::remove(path_);
    fs::create_symlink(c.link, path_);
    for (const char* key : {"First", "Second"}) {
      ASSERT_EQ(RegistryModify([&](RegistryKey& root) {
                  root.Create(key);
                  return S_OK;
                }),
                S_OK)
          << c.name << ": " << ComLastErrorMessage();
    }
    EXPECT_TRUE(fs::is_symlink(path_)) << c.name;
    EXPECT_EQ(fs::read_symlink(path_).string(), c.link) << c.name;
    RegistryKey fromTarget;
    std::string error;
    std::ifstream in(c.target, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(RegistryParse(text, &fromTarget, &error)) << c.name << ": " << error;
    EXPECT_NE(fromTarget.Find("First"), nullptr) << c.name;
    EXPECT_NE(fromTarget.Find("Second"), nullptr) << c.name;
    EXPECT_NE(Root().Find("Second"), nullptr) << c.name;
    fs::remove(c.target);
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir_))
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();

  fs::remove(path_);
  fs::create_symlink("loop.json", path_);
  fs::create_symlink("registry.json", dir_ + "/loop.json");
  EXPECT_EQ(RegistryModify([](RegistryKey& root) {
              root.Create("K");
              return S_OK;
            }),
            REGDB_E_WRITEREGDB);
  EXPECT_NE(std::string(ComLastErrorMessage()).find("form a loop"), std::string::npos) << ComLastErrorMessage();
}
