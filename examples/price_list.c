/* Prints the example shop's products in the order of their titles, through the C interface.
 *
 *   cc price_list.c $(pkg-config --cflags --libs keldbcli)
 *
 * builds it against an installed tree (`cmake --install build --prefix DIR`, then PKG_CONFIG_PATH=DIR/lib/pkgconfig);
 * the build makes it too. It needs the README's shop and a `keldb serve` that runs in KELDB_HOME, else in
 * ~/.local/share/keldb, and takes the password of SUPERVISOR from KELDB_PASSWORD. */
#include <keldb/keldb.h>
#include <stdio.h>
#include <stdlib.h>

/* A database's own tablespaces are numbered from 20. Tables count from 10000 in the order of the schema, and a field's
 * number is 1000 times its table's index plus its own. */
enum { kShop = 20, kProduct = 10000, kProductTitle = 1 };

#pragma pack(push, 1)
typedef struct {
  int32_t id;
  char title[32];
  double price;
} Product;
#pragma pack(pop)

static void Check(SrvResult result, const char* step) {
  if (result == 0) return;
  fprintf(stderr, "%s failed with %u\n", step, result);
  exit(1);
}

int main(void) {
  SrvInitBlock login = {
      .size = sizeof login, .version = 4, .userName = "SUPERVISOR", .database = "shop", .openMode = "s", .timeout = 10};
  const char* password = getenv("KELDB_PASSWORD");
  snprintf(login.password, sizeof login.password, "%s", password != NULL ? password : "");

  SrvSlot slot;
  Check(SrvCreateDbHandler(&slot), "Reaching the server");
  Check(SrvInitUserEx(slot, &login), "Logging in");
  Check(SrvOpenDbEx(slot, kShop, "SHOP"), "Opening the tablespace");
  Check(SrvDefineKey(slot, kShop, kProduct, kProductTitle), "Choosing the key");

  void* record = NULL;
  SrvResult result = SrvFirstRec(slot, kShop, kProduct, sizeof(Product), &record);
  for (; result == 0; result = SrvNextRec(slot, kShop, kProduct, sizeof(Product), &record)) {
    const Product* product = record;
    printf("%-16.32s %6.2f\n", product->title, product->price);
    SrvFreePtr(record);
  }
  if (result != KELDB_NOT_FOUND && result != KELDB_END_OF_LIST) Check(result, "Reading");
  Check(SrvLogoffUser(slot), "Logging off");
  return 0;
}
