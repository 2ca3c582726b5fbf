#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs the
# whole test suite there. Extra arguments go to ctest (e.g. -R chatd).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

install_missing_packages
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISKO_SANITIZE=ON
cmake --build build-asan -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
# A report fails the test that caused it, also from a forked chatd process: the process exits
# with an error status and the test sees the server misbehave. Leaks in our code fail too; only
# the system's and Qt's are suppressed (see the file).
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export_sanitizer_options

# UBSan checks a call through a class it has not met before by reading the object through a pipe;
# the one test that leaves its process no free descriptor makes that check fail on sound code.
# It runs in ./test.sh.
not_under_sanitizers='^client\.ChatConnectionTest\.SocketThatCannotBeMadeIsReported$'

cd build-asan
ctest --output-on-failure -j2 --timeout 600 -E "$not_under_sanitizers" "$@"
