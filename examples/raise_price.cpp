// Raises the price of one product of the example shop by a tenth, through the table library.
//
//   c++ -std=c++20 raise_price.cpp $(pkg-config --cflags --libs keldb-tables)
//
// builds it against an installed tree (`cmake --install build --prefix DIR`, then PKG_CONFIG_PATH=DIR/lib/pkgconfig);
// the build makes it too. It needs the README's shop and a `keldb serve` that runs in KELDB_HOME, else in
// ~/.local/share/keldb, and takes the password of SUPERVISOR from KELDB_PASSWORD.

#include <cstdio>
#include <string>

#include "platform/CodePage.h"
#include "platform/Settings.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"
#include "utils/error/KelExcept.h"
#include "utils/error/ResultGloss.h"

using namespace keldb;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: raise_price TITLE\n", stderr);
    return 2;
  }
  try {
    ServerFunctions().LoadClient();
    KeConn connection;
    if (!connection.Open("shop", "SUPERVISOR", platform::EnvironmentValue("KELDB_PASSWORD").value_or(""))) {
      Throw(kWrongPassword);
    }
    DbDescMap databases;
    databases.SetHandle(connection.GetUserHandle());
    databases.ReadTablespaces();

    // The write lock comes first, with the transaction. Had each run read under a read lock and then asked to write,
    // every run at once would wait for the others' read locks, and all of them would wait out the lock's time-out.
    // Should the work throw, the transaction is rolled back.
    DavTable products(&databases.Find("SHOP"), "PRODUCT");
    DavFld& price = products.FieldByName("PRICE");
    products.WithWriteLock([&] {
      products.FieldByName("TITLE").SetText(argv[1]);
      if (!products.FindRecByKey("TITLE")) Throw(kNotFound, argv[1]);
      price.SetDouble(price.AsDouble() * 1.1);
      products.ModRec(IfMissing::kThrow);
    });

    std::printf("%s now costs %.2f\n", argv[1], price.AsDouble());
    return 0;
  } catch (const KelExceptBase& error) {
    // The server's words are in its code page's language; the English meaning goes before them.
    const std::string gloss = ResultGloss(error.GetCode());
    const std::string words = gloss.empty() ? "" : gloss + ' ';
    std::fprintf(stderr, "error %u: %s%s\n", error.GetCode(), words.c_str(),
                 platform::Cp1250ToUtf8(error.what()).c_str());
    return 1;
  }
}
