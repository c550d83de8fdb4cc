#!/usr/bin/env bash
# The web UI's tests: vitest for the logic, then the browser tests (Debian's chromium
# driven by playwright-core against the built page). Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../../ui"
passed=0
failed=0
add() {  # passed failed
  passed=$((passed + $1))
  failed=$((failed + $2))
}

{ [ -d node_modules ] || npm ci --no-audit --no-fund; } || { echo "0 passed, 1 failed"; exit 1; }

report=$(mktemp)
trap 'rm -f "$report"' EXIT
npx vitest run --reporter=default --reporter=json --outputFile="$report"
if [ -s "$report" ]; then
  # The counts; the failures again on standard error, one each, where the test command finds them.
  read -r p f < <(node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    for (const file of r.testResults) {
      if (file.status === "failed" && file.assertionResults.length === 0)
        console.error(`FAIL ${file.name}: ${(file.message || "").split("\n")[0]}`);
      for (const t of file.assertionResults)
        if (t.status === "failed")
          console.error(`FAIL ${file.name} > ${t.fullName}\n  ${(t.failureMessages || []).join(" ").split("\n").slice(0, 6).join("\n  ")}`);
    }
    // A suite that failed to load counts as one failure.
    const broken = r.numFailedTestSuites > 0 && r.numFailedTests === 0 ? 1 : 0;
    console.log(r.numPassedTests, r.numFailedTests + broken);' "$report")
  add "$p" "$f"
else
  add 0 1
fi

if [ -f tests/browser/run.mjs ]; then
  { npm run build --silent >/dev/null && npm run build:harness --silent >/dev/null; } || add 0 1
  browser_log=$(mktemp)
  node tests/browser/run.mjs >"$browser_log" 2>&1
  cat "$browser_log"
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$browser_log" | tail -1)
  rm -f "$browser_log"
  if [ -n "$line" ]; then
    add "$(echo "$line" | awk '{print $1}')" "$(echo "$line" | awk '{print $3}')"
  else
    add 0 1
  fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
