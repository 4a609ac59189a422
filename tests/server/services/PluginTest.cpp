#include <cstring>
#include <stdexcept>

#include "ServicesTest.h"
#include "server/services/DataLink.h"
#include "support/Raised.h"
#include "tablelib/DavExtPackage.h"
#include "utils/container/Bytes.h"
#include "utils/container/MallocBuffer.h"

namespace keldb::test {
namespace {

using namespace std::string_literals;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

using PluginTest = ServicesTest;

Probe::Behaviour Answering(uint32_t result, const std::string& block = "") {
  return [=](SrvSlot, void*, void** output, uint32_t* size) {
    if (!block.empty()) {
      *output = MallocBuffer::Copy(AsBytes(block)).Release();
      *size = static_cast<uint32_t>(block.size());
    }
    return result;
  };
}

TEST_F(PluginTest, NoCodeOfAnUnregisteredPackageRuns) {
  server_.InstallPlugin("probe");
  Sql("insert into extdll (dllid, name) values (2, '../plugins/probe');"
      "insert into extdll (dllid, name) values (3, 'absent');");
  const TestClient user = server_.LoginSupervisor();
  for (const char* name : {"probe", "../plugins/probe", "absent", ""}) {
    EXPECT_EQ(SrvOpenExtPackage(user, name), kNotFound) << name;
  }
  EXPECT_EQ(probe_.Calls("Loaded"), 0);
  EXPECT_THAT(server_.UserLogText(), HasSubstr("Plugin: probe not registered."));
  EXPECT_THAT(server_.UserLogText(), HasSubstr("Can not load plugin: absent."));
}

TEST_F(PluginTest, APackageMustBeAsNewAsItsRegistrationAndAgreeToStart) {
  RegisterProbe("1, 2, 4, 0");
  const TestClient user = server_.LoginSupervisor();
  EXPECT_EQ(SrvOpenExtPackage(user, "probe"), kVersionMismatch);
  EXPECT_EQ(probe_.Calls("InitDll"), 0);

  Sql("update extdll set versub = 2; insert into extfunc (fncid, dllid, name) values (4, 1, 'system');");
  probe_.On("InitDll", Answering(7));
  EXPECT_EQ(SrvOpenExtPackage(user, "probe"), 7U);
  probe_.On("InitDll", [](auto...) -> uint32_t { throw std::runtime_error("no"); });
  EXPECT_EQ(SrvOpenExtPackage(user, "probe"), kUnhandledException);
  probe_.On("InitDll", Answering(0));
  EXPECT_EQ(SrvOpenExtPackage(user, "probe"), kOk);

  const std::string log = server_.UserLogText();
  EXPECT_THAT(log, HasSubstr("warning plugin version 1.2.3.4 and registered version 1.2.2.0."));
  EXPECT_THAT(log, HasSubstr("cannot found registered function system in module."));
}

TEST_F(PluginTest, ACallerGetsACopyOfWhatAFunctionHandsBack) {
  RegisterProbe();
  server_.AddUser("ANNA");
  const TestClient anna = server_.Login("ANNA");
  char input[] = "abc";
  void* output = nullptr;
  uint32_t size = 0;
  const auto call = [&](const char* function) {
    size = sizeof input;
    return SrvCallExtFnc(anna, "PROBE", function, input, &output, &size);
  };
  EXPECT_EQ(call("First"), kNotFound);
  ASSERT_EQ(SrvOpenExtPackage(anna, "Probe"), kOk);
  ASSERT_EQ(SrvOpenExtPackage(anna, "probe"), kOk);
  EXPECT_EQ(probe_.Calls("InitDll"), 1);

  probe_.On("First", Answering(0, "0123456789"));
  ASSERT_EQ(call("first"), kOk);
  EXPECT_EQ(TakeBuffer(output, size), "0123456789");
  EXPECT_EQ(probe_.Calls("ExtDelete"), 1);

  EXPECT_EQ(call("Second"), kOk);
  EXPECT_EQ(output, nullptr);
  EXPECT_EQ(size, 0U);

  // Any exception out of a function answers 10016, whatever its kind, and the log says why and what was answered.
  probe_.On("Third", [](auto...) -> uint32_t { throw std::runtime_error("the probe's own fault"); });
  EXPECT_EQ(call("Third"), kOutOfMemory);
  EXPECT_EQ(output, nullptr);
  probe_.On("Second", [](auto...) -> uint32_t { Throw(kFileWriteError, "probe.dat"); });
  EXPECT_EQ(call("Second"), kOutOfMemory);
  const std::string log = server_.UserLogText();
  EXPECT_THAT(log, AllOf(HasSubstr("the probe's own fault"), HasSubstr("probe.dat")));
  EXPECT_THAT(log, HasSubstr(".Third exec stopped errorcode = 10016."));
  EXPECT_THAT(log, Not(HasSubstr("errorcode = 0.")));
  EXPECT_EQ(call("InitDll"), kNotFound);

  EXPECT_EQ(SrvCloseExtPackage(anna, "probe"), kOk);
  EXPECT_EQ(probe_.Calls("DeInitDll"), 1);
  EXPECT_EQ(SrvCloseExtPackage(anna, "probe"), kNotFound);
}

TEST_F(PluginTest, AnExtPackageRaisesAFunctionsFailureWithItsTexts) {
  RegisterProbe();
  const TestClient user = server_.LoginSupervisor();
  EXPECT_EQ(Raised([&] { DavExtPackage(user, "absent"); }), kNotFound);
  DavExtPackage package(user, "probe");
  const auto call = [&](const char* function) {
    return package.CallExtFnc(function, nullptr, 0, DavExtPackage::OnError::kThrow);
  };

  probe_.On("First", Answering(0, "done"));
  EXPECT_EQ(call("First"), kOk);
  EXPECT_EQ(AsText(package.result()), "done");
  EXPECT_THROW(call("Fourth"), DbDescError);

  probe_.On("Second", Answering(7, "what\0why\0"s));
  try {
    call("Second");
    ADD_FAILURE();
  } catch (const KelExceptTrans& error) {
    EXPECT_EQ(error.GetCode(), 7U);
    EXPECT_THAT(error.what(), HasSubstr("what"));
    EXPECT_STREQ(error.GetAdditionalText(), "why");
  }

  // The server's own code names the function, and then what the block says.
  probe_.On("Third", Answering(kNotFound, "no such item"));
  try {
    call("Third");
    ADD_FAILURE();
  } catch (const DbDescError& error) {
    EXPECT_EQ(error.GetCode(), kNotFound);
    EXPECT_THAT(error.what(), AllOf(HasSubstr("Third"), HasSubstr("no such item")));
  }
}

TEST_F(PluginTest, TheExampleWorksAsTriggerJobAndFunction) {
  server_.InstallPlugin("journal");
  Sql("insert into extdll (dllid, name, vermajor, verminor, versub, verbuild) values (1, 'journal', 1, 0, 0, 0);"
      "insert into extfunc (fncid, dllid, name) values (1, 1, 'NoteChange');"
      "insert into extfunc (fncid, dllid, name) values (2, 1, 'ReportChanges');"
      "insert into extfunc (fncid, dllid, name) values (3, 1, 'CountChanges');");
  AddTrigger(KELDB_AFTER_INSERT, 1);
  server_.Restart();

  const TestClient user = server_.LoginSupervisor();
  user.Sql("insert into item (id) values (1); insert into item (id) values (2);");
  EXPECT_THAT(server_.UserLogText(), HasSubstr("SUPERVISOR changed a record of type 10000"));

  DavExtPackage journal(user, "journal");
  journal.CallExtFnc("CountChanges", nullptr, 0, DavExtPackage::OnError::kThrow);
  EXPECT_EQ(AsText(journal.result()), "2\0"s);

  AddJob(1, "journal::ReportChanges", 0);
  WaitForLogLine("job1: 2 changes");
}

TEST_F(PluginTest, ADataLinkCallsItsLibraryOnlyWhenThereAreLinks) {
  const TestClient user = server_.LoginInternal();
  DataLink link;
  EXPECT_EQ(link.LoadLinks(31), kNoSuchTask);
  ASSERT_EQ(link.LoadLinks(user), kOk);
  EXPECT_EQ(link.BeginTransaction(2, 3), kOk);

  user.Sql("insert into databaselink (dbl_id, dbl_name, dbl_service, dbl_enabled) values (1, 'far', 'OTHER', 1);");
  ASSERT_EQ(link.LoadLinks(user), kOk);
  EXPECT_EQ(link.links().at(0).service, "OTHER");
  EXPECT_EQ(Raised([&] { link.LoadDll(); }), kFunctionUnavailable);

  server_.InstallPlugin("KelDbLink");
  link.LoadDll();
  EXPECT_EQ(link.BeginTransaction(2, 3), 306 + user.slot());
  EXPECT_EQ(link.EndTransaction(2, 3), 406 + user.slot());
  EXPECT_EQ(link.GetTransactionList(2, 3), 506 + user.slot());
  EXPECT_EQ(link.AddElement(1, {1, 1, 1, 1, 1, 1}), 607 + user.slot());
  EXPECT_EQ(link.UnloadDll(), 200 + user.slot());
  EXPECT_EQ(link.BeginTransaction(2, 3), kFunctionUnavailable);
}

TEST_F(PluginTest, ALinkPasswordThatAnOlderSysdbHoldsInTheClearIsScrambledOnceAtTheNextOpening) {
  // As an older server left it: the password in the clear, and SYSDB at the version before passwords were scrambled.
  Sql("insert into databaselink (dbl_id, dbl_name, dbl_psw) values (1, 'far', 'Lion');"
      "update tablespace set versub = 1 where name = 'SYSDB';");
  for (int opening = 0; opening < 2; ++opening) {
    server_.Restart();
    const TestClient user = server_.LoginInternal();
    DataLink link;
    ASSERT_EQ(link.LoadLinks(user), kOk);
    EXPECT_EQ(link.links().at(0).password, "LION") << opening;
  }
}

}  // namespace
}  // namespace keldb::test
