// kestrove record list|get|set|delete. Reads go to the company file itself and change nothing;
// writes go through the component's record storage, as the component writes.

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/HostClassIds.h"
#include "tools/CommandSetup.h"
#include "tools/CommandText.h"
#include "tools/Commands.h"
#include "tools/RecordStorage.h"
#include "tools/RecordValues.h"

namespace KestroveTool {

namespace {

// One object holds the arguments of all four commands; each command binds only the fields it
// takes, and the others keep their initial values.
struct RecordArgs {
  std::string name;
  std::string id;
  std::string property;
  std::string value;
  std::string type = "text";
  // Tells an omitted VALUE from one given as an empty string; `value` is "" in both cases.
  CLI::Option* valueOption = nullptr;
  bool json = false;

  // The bounds are those of a 32-bit LONG, so the cast loses nothing: 2147483647 is the highest
  // ID, and 2147483648 is out of range.
  LONG Id() const { return static_cast<LONG>(ParseInteger(id, INT32_MIN, INT32_MAX, "ID")); }
  // Names and values the storage cannot hold are refused before anything is opened.
  void CheckNames() const {
    // The record name comes first, so its reason is the one reported when both names are unfit.
    for (const std::string& why :
         {WhyNotStorable(name, "the record name", true), WhyNotStorable(property, "the property name", true)}) {
      if (!why.empty()) throw UsageError(why);
    }
  }
};

// Before a change: a file that may only be read is said to be so (the storage would only fail
// its steps), and damage is looked for (a change on a damaged file spreads the damage); the
// request never pays for this read of the whole file.
int RefuseDamaged(HostApp::CompanyFile& company) {
  if (company.ReadOnly()) {
    // The cause found from the path alone is preferred; the text for the read-only code stands in
    // when there is none.
    const std::string cause = StorageCause(company.Path());
    return FailResult((cause.empty() ? StorageCause(company.Path(), HOST_E_READONLY) : cause) + "; nothing was written",
                      HOST_E_READONLY);
  }
  const HRESULT hr = company.QuickCheck();
  if (hr == HOST_E_CORRUPT)
    return FailResult(
        "the company file " + company.Path() + " is damaged, nothing was written (" + company.LastError() + ")", hr);
  // Here the check itself did not succeed, which says nothing about damage, yet the change is
  // refused all the same.
  if (FAILED(hr)) return FailResult("cannot check the company file " + company.Path() + ": " + company.LastError(), hr);
  // Callers go on to the change only on this value; any other result is the exit status of the
  // whole command.
  return kExitDone;
}

// The process holding the record's lock after a refusal (0 when none is seen now).
DWORD LockHolder(HostSession& session, const RecordArgs& args, LONG id) {
  std::vector<HostApp::RecordInfo> records;
  // A listing that fails gives 0 as well, so that the caller still reports the storage failure
  // that led here.
  if (FAILED(session.Company().ListRecords(&records))) return 0;
  for (const HostApp::RecordInfo& record : records) {
    if (record.name == args.name && record.id == id) return record.lockPid;
  }
  return 0;
}

// Shows the ID as the user typed it, not the parsed number.
std::string RecordText(const RecordArgs& args) { return "record " + ListedName(args.name, false) + " " + args.id; }

int RunList(const FileOptions& files, const RecordArgs& args) {
  CommandSetup setup(files, CommandSetup::kCompany);
  int status = setup.Check();
  if (status != kExitDone) return status;
  std::unique_ptr<HostSession> session = setup.OpenCompany(&status, false);
  // Without a session, OpenCompany has left the exit status in `status`. The other commands rely
  // on this too.
  if (!session) return status;
  std::vector<HostApp::RecordInfo> records;
  const HRESULT hr = session->Company().ListRecords(&records);
  if (FAILED(hr)) return FailResult("cannot list the records: " + session->Company().LastError(), hr);
  if (args.json) {
    std::cout << RecordsJson(records) << "\n";
    return kExitDone;
  }
  for (const HostApp::RecordInfo& record : records) std::cout << RecordLine(record) << "\n";
  return kExitDone;
}

int RunGet(const FileOptions& files, const RecordArgs& args) {
  // The ID and the names are checked before the setup, so a mistake in the arguments is reported
  // before any file is touched.
  const LONG id = args.Id();
  args.CheckNames();
  CommandSetup setup(files, CommandSetup::kCompany);
  int status = setup.Check();
  if (status != kExitDone) return status;
  std::unique_ptr<HostSession> session = setup.OpenCompany(&status, false);
  if (!session) return status;
  HostApp::RecordSnapshot record;
  const HRESULT hr = session->Company().ReadRecord(args.name, id, &record);
  if (FAILED(hr)) return FailResult("cannot read the " + RecordText(args) + ": " + session->Company().LastError(), hr);
  // Reading a record that is not there succeeds with `exists` false, so this needs a test apart
  // from the one on `hr`.
  if (!record.exists) return Fail("no " + RecordText(args) + " in " + setup.Files().company.path);
  // Without PROPERTY the record is put into a RecordInfo, so that it prints in the same form as a
  // line of the list command.
  if (args.property.empty()) {
    HostApp::RecordInfo whole;
    whole.name = args.name;
    whole.id = id;
    whole.properties = record.properties;
    std::cout << RecordLine(whole) << "\n";
    return kExitDone;
  }
  const HostApp::StoredProperty* property = record.Find(args.property);
  if (property == nullptr)
    return Fail("the " + RecordText(args) + " has no property " + ListedName(args.property, true));
  std::cout << TypeName(property->Value().vt);
  // A null value keeps the blank of its (empty) value text, as listings have always shown it.
  if (property->Value().vt != VT_EMPTY) std::cout << " " << ValueText(property->Value());
  std::cout << "\n";
  return kExitDone;
}

// Checks all arguments first, then opens the company file, refuses a read-only or damaged one, and
// writes through WriteRecordProperty. The session stays open throughout, because its company file
// is needed again to explain a failed write.
int RunSet(const FileOptions& files, const RecordArgs& args) {
  const LONG id = args.Id();
  args.CheckNames();
  ValueType type = ValueType::Text;
  ParseValueType(args.type, &type);  // the option's check admits only known words
  const bool haveValue = args.valueOption->count() > 0;
  if (type == ValueType::Empty && haveValue) throw UsageError("an empty value takes no VALUE");
  if (type != ValueType::Empty && !haveValue) throw UsageError("VALUE is needed (unless --type empty)");
  // Only text is tested for what the storage can hold; for the other types MakeValue decides
  // whether the words form a value.
  if (type == ValueType::Text) {
    const std::string why = WhyNotStorable(args.value, "the value", false);
    if (!why.empty()) throw UsageError(why);
  }
  VARIANT value;
  std::string why;
  if (!MakeValue(type, args.value, &value, &why)) throw UsageError(why);

  CommandSetup setup(files, CommandSetup::kSettings | CommandSetup::kCompany);
  int status = setup.Check();
  // Each step runs only while the ones before it succeeded. The chain ends in a single test
  // instead of early returns, so that the VARIANT made above is cleared on every way out.
  if (status == kExitDone) status = setup.LoadSettings();
  std::unique_ptr<HostSession> session;
  if (status == kExitDone) session = setup.OpenCompany(&status, false);
  if (session) status = RefuseDamaged(session->Company());
  if (status != kExitDone) {
    VariantClear(&value);
    return status;
  }
  std::int32_t code = 0;
  {
    // The block ends the notice as soon as the write returns, before any failure is reported.
    WaitNotice notice(setup.Files().company.path);
    code = WriteRecordProperty(args.name, id, args.property, value);
  }
  VariantClear(&value);
  // The lock holder is looked up only after a failure, as that lists all the records.
  if (code != 0) return FailStorage("record set failed", code, session->Company(), LockHolder(*session, args, id));
  return kExitDone;
}

// Follows the steps of RunSet, but can return early at each one because there is no VARIANT to
// clear.
int RunDelete(const FileOptions& files, const RecordArgs& args) {
  const LONG id = args.Id();
  args.CheckNames();
  CommandSetup setup(files, CommandSetup::kSettings | CommandSetup::kCompany);
  int status = setup.Check();
  if (status == kExitDone) status = setup.LoadSettings();
  if (status != kExitDone) return status;
  std::unique_ptr<HostSession> session = setup.OpenCompany(&status, false);
  if (!session) return status;
  status = RefuseDamaged(session->Company());
  if (status != kExitDone) return status;
  // The storage adds a record it is asked to select: see first whether there is one to delete.
  bool exists = false;
  // Without this test, deleting an absent record would first create it and then report success
  // instead of "no record".
  const HRESULT hr = session->Company().RecordExists(args.name, id, &exists);
  if (FAILED(hr)) return FailResult("cannot read the " + RecordText(args) + ": " + session->Company().LastError(), hr);
  if (!exists) return Fail("no " + RecordText(args) + " in " + setup.Files().company.path);
  std::int32_t code = 0;
  {
    WaitNotice notice(setup.Files().company.path);
    code = DeleteRecord(args.name, id);
  }
  if (code != 0) return FailStorage("record delete failed", code, session->Company(), LockHolder(*session, args, id));
  return kExitDone;
}

}  // namespace

void AddRecordCommands(CommandLine& line) {
  CLI::App* group = line.AddGroup("record", "Data file records of a company file",
                                  "kestrove record {list|get|set|delete} [--company FILE] ...");
  // The parser's options refer to fields of this object after the function has returned; the
  // copies of the pointer in the run functions keep it alive.
  auto args = std::make_shared<RecordArgs>();
  FileOptions& files = line.Globals();

  // This reference and the three below are used again after later calls to Add, so Add must not
  // move commands it has already handed out.
  Command& list = line.Add(group, "list", "Every record with its properties, one line each",
                           "kestrove record list [--company FILE] [--json]");
  list.app->add_flag("--json", args->json, "Print one JSON array of the records");
  list.run = [&files, args] { return RunList(files, *args); };

  Command& get = line.Add(group, "get", "One property (type and value), or the whole record; changes nothing",
                          "kestrove record get [--company FILE] NAME ID [PROPERTY]");
  get.run = [&files, args] { return RunGet(files, *args); };

  Command& set = line.Add(group, "set", "Write one property (under the record's lock)",
                          "kestrove record set [--company FILE] NAME ID PROPERTY [VALUE] "
                          "[--type text|i4|r8|bool|empty]");
  set.run = [&files, args] { return RunSet(files, *args); };

  Command& remove = line.Add(group, "delete", "Delete a record", "kestrove record delete [--company FILE] NAME ID");
  remove.run = [&files, args] { return RunDelete(files, *args); };

  for (Command* command : {&list, &get, &set, &remove}) command->takesCompany = true;
  // The list command takes neither argument. Positional arguments are filled in the order they are
  // added, so NAME and ID must come before PROPERTY and VALUE.
  for (Command* command : {&get, &set, &remove}) {
    command->app->add_option("NAME", args->name, "Record name")->required();
    command->app->add_option("ID", args->id, "Record identifier (32-bit)")->required();
  }
  get.app->add_option("PROPERTY", args->property, "Property name");
  set.app->add_option("PROPERTY", args->property, "Property name")->required();
  // Not marked as required, because --type empty takes no VALUE; RunSet checks the pairing of the
  // two.
  args->valueOption = set.app->add_option("VALUE", args->value, "The value (none for --type empty)");
  // RunSet ignores the result of ParseValueType on the strength of this check, so a word added
  // here must be known there too.
  set.app->add_option("--type", args->type, "Value type")->check(CLI::IsMember({"text", "i4", "r8", "bool", "empty"}));
}

}  // namespace KestroveTool
