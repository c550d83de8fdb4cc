#!/usr/bin/env bash
# End-to-end tests of the real program under Xvfb through WebKitWebDriver.
set -uo pipefail
cd "$(dirname "$0")/../.."
exec node tests/e2e/run.mjs build/tarvix
