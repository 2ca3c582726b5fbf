#!/usr/bin/env bash
# Installs the server benchmark's peer, Debian's ngircd, when it is missing. Only the benchmark
# runs this; the tests never need it. Without it the benchmark runs without the peer line.
set -uo pipefail
if [ -x /usr/sbin/ngircd ] || command -v ngircd >/dev/null 2>&1; then
    exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing ngircd for the benchmark's peer line"
if ! { $sudo apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends ngircd; }; then
    echo "ngircd could not be installed: the benchmark runs without its peer line"
fi
exit 0
