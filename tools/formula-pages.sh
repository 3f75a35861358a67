#!/usr/bin/env bash
# Writes the formula list and parameter table of the man page and the help page from
# the formula table (build/ must be built first).
set -euo pipefail
cd "$(dirname "$0")/.."
build/src/tools/formulapages/kestrune-formula-pages docs/man/kestrune-mesh.1.in help/commands.html
