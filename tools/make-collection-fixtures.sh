#!/usr/bin/env bash
# Regenerates the collection fixtures under tests/fixtures/collections/ and
# the shipped example examples/links.col from the example database, with
# the layers applied by independent tools (jlha, pycryptodome).
# Needs Debian's jlha-utils and python3-pycryptodome; the outputs are
# committed so the tests need neither.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make jlha-utils python3-pycryptodome
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target make_linkdb >/dev/null

out=tests/fixtures/collections
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tools/make_linkdb example "$work/example.payload"
wrap() { /usr/bin/python3 tools/wrap_collection.py "$work/example.payload" "$@"; }

wrap "$out/example-plain.col"
wrap "$out/example-compressed.col" --compress
wrap "$out/example-encrypted.col" --encrypt quail
wrap "$out/example-both.col" --compress --encrypt quail
# A key with bytes above 0x7F, for the key prompt.
wrap "$out/example-both-other-key.col" --compress --encrypt "$(printf 'Schl\xfcssel')"
# The example as the application stores it: compressed, then encrypted with
# the default key.
wrap examples/links.col --compress --encrypt quail
ls -l "$out" examples/links.col
