#!/usr/bin/env bash
# Tries the README's two commands as a new user of a fresh Debian of the given suite would meet
# them: makes a minimal Debian (mmdebstrap: its required packages and apt) with a user who may
# use sudo, puts a fresh clone of this repository at the given commit (default HEAD: committed
# work only) in that user's home, and in a container (systemd-nspawn) runs there
#   ./test.sh   which installs what is missing with apt-get, builds, and runs every test;
#   ./run.sh    without a display, until chatd listens on port 12345, then Ctrl+C (SIGINT to its
#               process group), after which nothing of it may be left.
# The install and build have this machine's network; the tests and run.sh run on a private one,
# so that their loopback ports and X displays meet nothing else on this machine.
# It takes long (the whole build and suite of a fresh machine): run it by hand, as root, under
# nice. Usage: scripts/distro-check.sh SUITE [COMMIT]   (SUITE: bookworm, trixie, ...)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
cd "$(dirname "$0")/.."
source scripts/setup.sh
source scripts/check-helpers.sh

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 SUITE [COMMIT]" >&2
    exit 2
fi
suite=$1
commit="$(git rev-parse --verify "${2:-HEAD}^{commit}")"
user=newcomer
home=/home/$user
clone=$home/brisko

step "Tools"
PACKAGES=(mmdebstrap systemd-container git)
install_missing_packages

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/rootfs"

step "A minimal Debian $suite with a user who may use sudo"
make_debian_root "$suite" "$root" --variant=minbase --include=sudo
echo "Debian $(< "$root/etc/debian_version")"
can_run_container "$root" || fail "this machine cannot run a container"
# What an installed machine has and a minimal system lacks: its name, and localhost.
echo "$suite" > "$root/etc/hostname"
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' \
    "$suite" > "$root/etc/hosts"
chroot "$root" useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" > "$root/etc/sudoers.d/$user"
chmod 440 "$root/etc/sudoers.d/$user"

step "A fresh clone of $commit"
# --no-local: copies of the objects, never hard links to this repository's files.
git clone --quiet --no-local --no-checkout . "$root$clone"
git -C "$root$clone" checkout --quiet "$commit"
chroot "$root" chown -R "$user:$user" "$clone"

# Runs a command as the user in the clone, in the container (extra systemd-nspawn options first).
as_user() {
    local options=()
    while [[ "$1" == --* ]]; do options+=("$1"); shift; done
    "${NSPAWN[@]}" --directory="$root" --hostname="$suite" --as-pid2 --user="$user" \
        --chdir="$clone" --setenv=LANG=C.UTF-8 "${options[@]}" "$@"
}

step "./test.sh: installs what is missing and builds (ctest only lists the tests here)"
as_user ./test.sh -N

step "./test.sh: every test, on a private network"
as_user --private-network ./test.sh

step "./run.sh without a display, on a private network, stopped with Ctrl+C"
# shellcheck disable=SC2016  # expanded in the container
as_user --private-network bash -c '
    set -euo pipefail
    source scripts/check-helpers.sh
    setsid ./run.sh > run.log 2>&1 &
    run_pid=$!
    serving() {
        running "$run_pid" || { cat run.log; fail "run.sh ended before chatd listened"; }
        listening 12345 && grep -q "^chatd is listening on port 12345" run.log
    }
    wait_for 600 "chatd listens on port 12345" serving
    kill -INT -- "-$run_pid"
    cat run.log
    chatd_pid="$(sed -n "s/^chatd is listening on port 12345 (process \([0-9]*\);.*/\1/p" run.log)"
    [ -n "$chatd_pid" ] || fail "run.sh named no process of chatd"
    stopped() { ! running "$run_pid" && ! running "$chatd_pid" && ! listening 12345; }
    wait_for 30 "run.sh and chatd have ended" stopped' run-check

step "Debian $suite ($(< "$root/etc/debian_version")): ./test.sh and ./run.sh passed"
