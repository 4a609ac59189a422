/*
 * Builds the database that the admin tests start from and replaces three C library functions so
 * that a test can make file operations fail. A FileFaults object sets a hook for its thread. The
 * replaced functions hand their path to MayChange, which asks the hook and either lets the call go
 * on to the kernel or makes it fail with EIO. Without a hook they behave as usual.
 */
#include "server/admin/AdminTest.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <utility>

#include "dictionary/SchemaCompiler.h"
#include "server/admin/DbArchiver.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

thread_local std::function<bool(std::string_view)>* faultHook = nullptr;

// Takes the hook out while it runs, so that file operations done by the hook itself find none and
// go through.
bool MayChange(const char* path) {
  auto* const hook = std::exchange(faultHook, nullptr);
  const bool allowed = hook == nullptr || (*hook)(path);
  faultHook = hook;
  errno = EIO;
  return allowed;
}

}  // namespace

// The function lives in one static and the thread holds a pointer to it, so only one FileFaults
// can be in force at a time. Threads other than the one that created it see no hook.
FileFaults::FileFaults(std::function<bool(std::string_view)> hook) {
  static std::function<bool(std::string_view)> current;
  current = std::move(hook);
  faultHook = &current;
}

FileFaults::~FileFaults() { faultHook = nullptr; }

AdminTest::AdminTest() {
  server.CreateDatabase();
  server.AddTablespace(kShop);
  server.LoginInternal().Sql(
      "INSERT INTO item (id, name, note) VALUES (1, 'nut', 'steel');"
      "INSERT INTO item (id, name, note) VALUES (2, 'bolt', 'steel');"
      "INSERT INTO item (id, name, note) VALUES (3, 'nut', 'brass');");
}

std::string AdminTest::Archive(SrvSlot slot, uint64_t volumeLimit) {
  const SrvResult result = volumeLimit == 0 ? SrvArchiveDb(slot) : DbArchiver(volumeLimit).Archive(kDatabase, slot);
  if (result != kOk) Require(result, server.UserLogText() + "The archive");
  // The new archive is taken to be the name that sorts last. A folder whose name sorts after the
  // archives' numbers, such as "notes", must therefore be added only after this call.
  return Names(ArchivePath()).back();
}

Texts ItemNames(const TestClient& client) {
  const TestTable items = client.Table("SHOP", "ITEM");
  Require(items.DefineKey("NAME"), "DefineKey");
  Texts names;
  Image image;
  for (auto move = SrvFirstRec; items.Move(move, image) == kOk; move = SrvNextRec) {
    names.push_back(items.Get(image, "NAME"));
  }
  return names;
}

SrvResult Restructure(SrvSlot slot, std::string_view schemaXml) {
  const CompiledSchema schema = CompileSchema(schemaXml);
  return SrvRestructure(slot, schema.name.c_str(), schema.dictionary.data(),
                        static_cast<uint32_t>(schema.dictionary.size()));
}

Texts Names(const std::string& folder) {
  Texts names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::string Word(size_t value) {
  const auto word = static_cast<uint32_t>(value);
  return std::string(AsText(&word, sizeof word));
}

std::string Noise(size_t size) {
  // The size is also the seed, so the same size gives the same bytes and a test can build the
  // expected content again.
  std::minstd_rand random(size);
  std::string bytes(size, '\0');
  std::ranges::generate(bytes, [&] { return static_cast<char>(random() >> 8); });
  return bytes;
}

}  // namespace keldb::test

// These take the place of the C library's functions throughout the test program.

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
  if (!keldb::test::MayChange(to)) return -1;
  // Goes to the kernel directly, because a call of renameat2 here would end up in this function
  // again.
  return static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

extern "C" int unlink(const char* path) noexcept {
  return keldb::test::MayChange(path) ? unlinkat(AT_FDCWD, path, 0) : -1;
}

extern "C" int access(const char* path, int mode) noexcept {
  // Only a check for X_OK asks the hook; other modes go straight to the kernel.
  return mode != X_OK || keldb::test::MayChange(path) ? faccessat(AT_FDCWD, path, mode, 0) : -1;
}
