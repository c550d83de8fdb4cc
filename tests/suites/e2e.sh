#!/usr/bin/env bash
# End-to-end tests of the real program under Xvfb through WebKitWebDriver.
set -uo pipefail
cd "$(dirname "$0")/../.."
# BUILD_DIR: the tree that holds the program (default build/).
exec node tests/e2e/run.mjs "${BUILD_DIR:-build}/tarvix"
