# Shared by scripts/package-check.sh and scripts/distro-check.sh, and by the commands that the
# distribution check runs inside its container: the checks' steps and failures, waiting for a
# condition with a deadline, the sockets listening on a port and a port with none, and minimal
# Debian systems in containers (mmdebstrap, systemd-nspawn; both need root).

step() { printf '\n=== %s (%ds)\n' "$*" "$SECONDS"; }
fail() { echo "$(basename "$0" .sh): $*" >&2; exit 1; }

# Waits up to the given seconds until the command succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local started=$SECONDS deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${seconds}s: $what"
        sleep 0.1
    done
    echo "  $what (after $((SECONDS - started))s)"
}

# True while the process exists and has not ended (a zombie has ended).
running() {
    local line
    read -r line 2>/dev/null < "/proc/$1/stat" || return 1
    [[ "${line##*) }" != Z* ]]
}

# The inodes of the IPv4 sockets listening on the given port, one a line.
listening_inodes() {
    local hex
    printf -v hex '%04X' "$1"
    awk -v p=":$hex" '$2 ~ p"$" && $4 == "0A" {print $10}' /proc/net/tcp
}

# True when something listens on the given port (IPv4).
listening() { [ -n "$(listening_inodes "$1")" ]; }

# A port from 20000 to 59999 that nothing listens on (IPv4) and that is none of the given ones.
unused_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        listening "$port" || [[ " $* " == *" $port "* ]] || break
    done
    echo "$port"
}

# systemd-nspawn as the checks run it; --directory follows. The container shares this machine's
# network unless --private-network is given.
NSPAWN=(systemd-nspawn --quiet --register=no --keep-unit)

# Makes a minimal Debian of the given suite in the given folder; further arguments go to
# mmdebstrap (--variant, --include, hooks). Its output goes to the folder's name with ".log".
make_debian_root() {
    local suite=$1 root=$2
    shift 2
    mmdebstrap "$@" "$suite" "$root" http://deb.debian.org/debian > "$root.log" 2>&1 \
        || { tail -20 "$root.log"; fail "mmdebstrap $suite failed"; }
}

# True when this machine can run a container in the given root folder; otherwise tells why.
can_run_container() {
    local output
    output="$("${NSPAWN[@]}" --directory="$1" /bin/true 2>&1)" && return 0
    echo "$output"
    return 1
}
