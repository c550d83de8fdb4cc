#!/usr/bin/env bash
# Runs a benchmark's script in a process group of its own and ends the whole group when the
# script ends, however it ends: a step that fails leaves no display, driver, server or program
# running. Usage: bench/whole_group.sh <command> [args...]
set -uo pipefail
set -m
"$@" &
group=$!
set +m
trap 'kill -TERM -- -"$group" 2>/dev/null' INT TERM HUP
wait "$group"
status=$?
kill -TERM -- -"$group" 2>/dev/null && sleep 0.5
kill -KILL -- -"$group" 2>/dev/null
exit "$status"
