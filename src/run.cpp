/*
 * Prints a notice to standard error and returns 101, ignoring its arguments.
 */
#include <cstdio>

#include "lib.h"

namespace tarvix {

int run(int, char**) {
  std::fprintf(stderr, "the window is not built yet\n");
  return 101;
}

}  // namespace tarvix
