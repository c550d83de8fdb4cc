/*
 * Passes the command line to tarvix::run, which holds the whole start-up.
 */
#include "core/backend.h"

int main(int argc, char** argv) {
  return tarvix::run(argc, argv);
}
