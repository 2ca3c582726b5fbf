#!/usr/bin/env bash
# Checks the Debian packages chatd and brisko as a user meets them: builds them from build/
# (as ./test.sh left it), runs the ecosystem's validators on them, installs them with apt, chats
# with the installed chatd from two sockets, shows the installed brisko's window, reads the
# installed manual pages, then removes both packages and checks that nothing of them is left but
# the server's state directory; boots the chatd service in a container. With --suite, does all
# of it for another Debian suite: builds and checks the packages inside a minimal Debian of that
# suite, and boots that suite's. Run by .ci/run after ./test.sh. It installs packages and runs
# containers, so it runs as root (through sudo if need be).
#
# Usage: scripts/package-check.sh [--suite SUITE] [BUILD_DIR]
#   BUILD_DIR      the build folder on this machine (default build/)
#   --suite SUITE  the packages of that Debian suite (bookworm, trixie, ...): on this machine when
#                  it runs that suite (the default), otherwise built from this tree as it is and
#                  checked in a minimal Debian of that suite in a container (systemd-nspawn),
#                  which runs this script with the options below.
# Used by that container's run of this script:
#   --install-only        install what the check needs, then stop
#   --no-boot             leave out the booted container (started from outside instead)
#   --keep-packages DIR   copy the packages into DIR at the end
set -euo pipefail
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
cd "$(dirname "$0")/.."
source scripts/setup.sh
source scripts/check-helpers.sh
source scripts/service-operator-check.sh

usage() { echo "usage: $0 [--suite SUITE] [BUILD_DIR]" >&2; exit 2; }
. /etc/os-release
suite=$VERSION_CODENAME
install_only=""
boot=yes
keep_packages=""
while [ $# -gt 0 ]; do
    case "$1" in
        --suite) [ $# -ge 2 ] || usage; suite=$2; shift 2 ;;
        --install-only) install_only=yes; shift ;;
        --no-boot) boot=""; shift ;;
        --keep-packages) [ $# -ge 2 ] || usage; keep_packages=$2; shift 2 ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -le 1 ] || usage
build_dir="${1:-build}"

# The validators and what the check itself uses; not needed by the build.
CHECK_PACKAGES=(lintian desktop-file-utils appstream mandoc man-db systemd xvfb xauth xdotool
                devscripts iproute2)
# What the containers need, on this machine.
CONTAINER_PACKAGES=(systemd-container mmdebstrap)
PACKAGES_OF_OURS=(chatd brisko)
# The command line the shipped unit starts chatd with.
unit_command="ExecStart=/usr/bin/chatd --log --login-time 30 --max-per-address 5 --flood-limit 10/2"

export DEBIAN_FRONTEND=noninteractive

work="$(mktemp -d)"
chmod 755 "$work"  # apt reads the packages as its own user
started_pids=()
container_init=""

clean_up() {
    # A container's init outlives a killed systemd-nspawn: end it first, and its container with it.
    [ -n "${container_init:-}" ] && kill -KILL "$container_init" 2>/dev/null
    for pid in "${started_pids[@]}"; do
        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap clean_up EXIT

# --- helpers ----------------------------------------------------------------------------------

# True when the given process owns a socket listening on the given port (IPv4).
listens_on() {
    local pid=$1 port=$2 inode fd
    for inode in $(listening_inodes "$port"); do
        for fd in "/proc/$pid/fd/"*; do
            [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ] && return 0
        done
    done
    return 1
}

# Starts the installed chatd in its own process group (as systemd keeps a service in its control
# group), in the temporary working directory, on a free port: a port that is taken makes chatd
# leave at once, and another is tried.
server_dir="$work/server"
mkdir -p "$server_dir"
start_chatd() {
    local attempt
    for attempt in $(seq 20); do
        port=$((20000 + RANDOM % 40000))
        (cd "$server_dir" && exec setsid chatd "$port") &
        server_pid=$!
        started_pids+=("$server_pid")
        local deadline=$((SECONDS + 10))
        while kill -0 "$server_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
            listens_on "$server_pid" "$port" && return 0
            sleep 0.1
        done
        kill -KILL "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    done
    fail "chatd did not start on any of 20 ports"
}

# One chat client: a socket on the server's port (at 127.0.0.1 unless another address is given),
# with everything it receives collected in $work/<name>.out (code page 932 bytes, as on the wire).
open_client() {
    local name=$1 address=${2:-127.0.0.1} fd
    exec {fd}<>"/dev/tcp/$address/$port"
    eval "${name}_fd=$fd"
    cat <&"$fd" > "$work/$name.out" &
    started_pids+=("$!")
}
send_line() {  # client, text in UTF-8: sent in code page 932 with CR LF
    local fd_name="${1}_fd"
    printf '%s\r\n' "$2" | iconv -f UTF-8 -t CP932 >&"${!fd_name}"
}
received() {  # client, text in UTF-8
    [[ "$(iconv -f CP932 -t UTF-8 -c < "$work/$1.out")" == *"$2"* ]]
}

# True once no process of the server's group is left but zombies (the orphaned connection
# processes are reaped by whoever adopts them, which need not be quick about it).
group_gone() {
    local stat line fields
    for stat in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null < "$stat" || continue
        read -r -a fields <<< "${line##*) }"  # state, parent, process group, ...
        [ "${fields[2]}" = "$server_pid" ] && [ "${fields[0]}" != Z ] && return 1
    done
    return 0
}

# A minimal Debian of the given suite booted with systemd in a container (systemd-nspawn, sharing
# this machine's network), with the given chatd package installed and its service enabled: the
# service must start as its dynamic user in its state directory, serve two clients, and on
# "systemctl stop" let its connection processes tell them that the server has stopped.
check_unit_in_booted_container() {
    local suite=$1 chatd_deb=$2 root="$work/rootfs"
    step "The systemd unit in a booted container of Debian $suite"
    # chatd's own dependencies (the first of any alternatives) come in with systemd: dpkg -i below
    # installs no dependency.
    local chatd_depends
    chatd_depends="$(dpkg-deb -f "$chatd_deb" Depends \
        | sed -E 's/\([^)]*\)//g; s/\|[^,]*//g; s/[[:space:]]//g')"
    make_debian_root "$suite" "$root" --variant=essential --include="systemd,$chatd_depends"
    nspawn=("${NSPAWN[@]}" --directory="$root")
    if ! can_run_container "$root"; then
        echo "SKIPPED: this machine cannot run a container; the unit was checked by" \
            "systemd-analyze only."
        return 0
    fi
    port="$(unused_port)"
    cp "$chatd_deb" "$root/root/"
    chroot "$root" dpkg -i "/root/$(basename "$chatd_deb")" > /dev/null
    mkdir -p "$root/etc/systemd/system/chatd.service.d"
    # The unit's own command, on a port of this check's.
    printf '[Service]\nExecStart=\n%s %s\n' "$unit_command" "$port" \
        > "$root/etc/systemd/system/chatd.service.d/port.conf"
    # The example drop-in that lets in only local networks: the clients here are on 127.0.0.1.
    cp "$root/usr/share/doc/chatd/examples/local-networks.conf" \
        "$root/etc/systemd/system/chatd.service.d/"
    "${nspawn[@]}" --as-pid2 systemctl --quiet enable chatd.service

    "${nspawn[@]}" --boot > "$work/nspawn.log" 2>&1 &
    nspawn_pid=$!
    started_pids+=("$nspawn_pid")
    nspawn_up() {
        kill -0 "$nspawn_pid" 2>/dev/null || fail "the container ended: $(tail "$work/nspawn.log")"
    }
    wait_for 120 "the container's chatd.service listens on port $port" \
        eval 'nspawn_up && listening "$port"'
    container_init="$(< "/proc/$nspawn_pid/task/$nspawn_pid/children")"
    container_init="${container_init%% *}"
    # Never run systemctl on this machine by mistake: the target must be in a namespace of its
    # own.
    [ "$(readlink "/proc/$container_init/ns/pid")" != "$(readlink /proc/self/ns/pid)" ] \
        || fail "process $container_init is not the container's init"
    in_container() { nsenter --target "$container_init" --all "$@"; }

    echo "With the drop-ins: $(in_container systemd-analyze security chatd.service | tail -n 1)"

    # systemd's dynamic users are 61184 to 65519. From 257 on (trixie), systemd keeps the state
    # directory as nobody's (65534) and maps it onto the dynamic user for the service.
    local main_pid uid
    main_pid="$(service_property MainPID)"
    read -r _ uid _ <<< "$(in_container grep '^Uid:' "/proc/$main_pid/status")"
    [ "$uid" -ge 61184 ] && [ "$uid" -le 65519 ] \
        || fail "the service runs as user $uid, not as a dynamic user"
    board="$root/var/lib/private/chatd/chat.dat"
    [ -s "$board" ] || fail "the service made no board in its state directory"
    owner="$(stat -c %u "$board")"
    [ "$owner" -eq "$uid" ] || [ "$owner" -eq 65534 ] \
        || fail "the service's board belongs to user $owner, neither the service's nor nobody"
    echo "the service runs as the dynamic user $uid; its board $board belongs to user $owner"

    open_client carol
    open_client dave
    send_line carol "LGIN 000255000 carol"
    send_line dave "LGIN 255000255 dave"
    send_line carol "SEND サービスから"
    wait_for 15 "dave sees carol's line" received dave $'000255000\tcarol\tサービスから'
    # The stop below means something only if systemd counts the connection processes as the
    # service's: the listener and one process per client.
    control_group="$(service_property ControlGroup)"
    processes="$(in_container sh -c "cat /sys/fs/cgroup/unified$control_group/cgroup.procs \
        2>/dev/null || cat /sys/fs/cgroup$control_group/cgroup.procs")"
    # (A 0 is a process of another container that has got into the group.)
    [ "$(wc -l <<< "$processes")" -eq 3 ] && ! grep -qx 0 <<< "$processes" \
        || fail "the service's control group holds: $processes"
    operator_check_running

    in_container systemctl stop chatd.service
    wait_for 25 "carol is told that the server has stopped" received carol "サーバーが停止しました"
    wait_for 25 "dave is told that the server has stopped" received dave "サーバーが停止しました"
    result="$(service_property ActiveState) $(service_property Result)"
    [ "$result" = "inactive success" ] || fail "after the stop, the service is: $result"
    operator_check_tls_reload
    operator_check_failed_starts
    # SIGRTMIN+4 asks systemd to power off (systemd(1)): trixie's "systemctl poweroff" looks for
    # a D-Bus system bus first, which this minimal Debian has not, and says so.
    kill -s RTMIN+4 "$container_init"
    container_gone() { ! running "$nspawn_pid" && ! running "$container_init"; }
    wait_for 60 "the container has shut down" container_gone
    container_init=""
}

# Builds and checks the packages in a minimal Debian of the given suite: this script runs there
# (with this tree read-only and a folder for the packages), first with this machine's network to
# install what it needs, then on a network of its own, so that its loopback ports and X displays
# meet nothing else on this machine; then the service is booted in a container of that suite.
check_in_suite_container() {
    local suite=$1 build_root="$work/build-root" packages="$work/suite-packages"
    step "A minimal Debian $suite to build and check the packages in"
    make_debian_root "$suite" "$build_root" --variant=minbase
    echo "Debian $(< "$build_root/etc/debian_version")"
    can_run_container "$build_root" || fail "this machine cannot run a container"
    mkdir "$packages"
    in_build_root() {
        "${NSPAWN[@]}" --directory="$build_root" --as-pid2 --setenv=LANG=C.UTF-8 \
            --bind-ro="$PWD:/root/source" --chdir=/root/source "$@"
    }
    in_build_root scripts/package-check.sh --install-only --no-boot
    in_build_root --private-network --bind="$packages:/root/packages" \
        scripts/package-check.sh --no-boot --keep-packages /root/packages /root/build
    local chatd_deb
    chatd_deb="$(ls "$packages"/chatd_*.deb)"
    check_unit_in_booted_container "$suite" "$chatd_deb"
}

if [ "$suite" != "$VERSION_CODENAME" ]; then
    step "Tools"
    PACKAGES=("${CONTAINER_PACKAGES[@]}")
    install_missing_packages
    check_in_suite_container "$suite"
    step "Package check passed on Debian $suite"
    exit 0
fi

# --- build ------------------------------------------------------------------------------------

step "Tools and packages"
PACKAGES+=("${CHECK_PACKAGES[@]}")
[ -z "$boot" ] || PACKAGES+=("${CONTAINER_PACKAGES[@]}")
install_missing_packages
[ -z "$install_only" ] || exit 0
for package in "${PACKAGES_OF_OURS[@]}"; do  # left over from an interrupted run
    if is_installed "$package"; then
        apt-get purge -y -q "$package"
    fi
done
# A build folder of the check's own (a new one) gets only what the packages hold: cpack would
# otherwise build everything else, the tests included, before it installs.
configure_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -e "$build_dir/CMakeCache.txt" ] || configure_options+=(-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)
cmake -S . -B "$build_dir" "${configure_options[@]}"
cmake --build "$build_dir" -j"$(nproc)" --target chatd brisko packaging_files
(cd "$build_dir" && cpack -G DEB -B "$work/packages")
packages_dir="$work/packages"
chatd_deb="$(ls "$packages_dir"/chatd_*.deb)"
brisko_deb="$(ls "$packages_dir"/brisko_*.deb)"
ls -l "$chatd_deb" "$brisko_deb"

# --- validators -------------------------------------------------------------------------------

step "lintian"
# Fails on errors and warnings; the info tags are listed and justified in packaging/README.md.
lintian --display-info --pedantic --fail-on error,warning "$chatd_deb" "$brisko_deb"

step "Install with apt"
(cd "$packages_dir" && apt-get install -y -q "./$(basename "$chatd_deb")" \
    "./$(basename "$brisko_deb")")
installed_files="$work/installed-files"
dpkg-query -L "${PACKAGES_OF_OURS[@]}" | sort -u > "$installed_files"

step "desktop-file-validate, appstreamcli, mandoc -Tlint, systemd-analyze verify and security"
desktop-file-validate /usr/share/applications/brisko.desktop
appstreamcli validate --no-net "$(grep "/metainfo/.*\.xml$" "$installed_files")"
man_pages=(/usr/share/man/man8/chatd.8.gz /usr/share/man/ja/man8/chatd.8.gz
           /usr/share/man/man1/brisko.1.gz /usr/share/man/ja/man1/brisko.1.gz)
for page in "${man_pages[@]}"; do
    [ -f "$page" ] || fail "$page is not installed (does dpkg exclude /usr/share/man here?)"
    mandoc -Tlint "$page"
done
unit=/usr/lib/systemd/system/chatd.service
verify_output="$(systemd-analyze verify "$unit" 2>&1)" || true
[ -z "$verify_output" ] || fail "systemd-analyze verify $unit: $verify_output"
grep -qx "$unit_command" "$unit" || fail "the unit does not start /usr/bin/chatd with its options"
grep -q "^ExecStart=/usr/bin/chatd .*--tls-cert" /usr/share/doc/chatd/examples/tls.conf \
    || fail "the example TLS drop-in does not start /usr/bin/chatd"
# The sandbox as systemd rates it (0 is the best): no worse than 1.1, the threshold in tenths.
systemd-analyze security --offline=true "$unit" 2>&1 | tail -n 1
systemd-analyze security --offline=true --threshold=11 "$unit" > /dev/null 2>&1 \
    || fail "systemd-analyze security rates the unit's exposure above 1.1"

step "hardening-check"
# Control-flow protection (x86: IBT and shadow stacks, from -fcf-protection) and branch protection
# (arm64: BTI and PAC, from -mbranch-protection) show in a program only when every object of its
# link carries the mark, the C library's start files included. Where they do not (bookworm and
# trixie on amd64), the protection is compiled in but cannot show, and that check is left out;
# hardening-check looks for the arm64 marks on every architecture (since trixie's).
start_file_notes="$(readelf -n "$(gcc -print-file-name=Scrt1.o)")"
hardening_options=()
if [[ "$start_file_notes" != *"x86 feature: IBT"* ]]; then
    echo "The C library's start files carry no x86 control-flow marks: that check is left out."
    hardening_options+=(--nocfprotection)
fi
if grep -q -- --nobranchprotection "$(command -v hardening-check)" \
    && [[ "$start_file_notes" != *"AArch64 feature: BTI"* ]]; then
    echo "The C library's start files carry no arm64 branch-protection marks (BTI, PAC; on x86,"
    echo "dpkg-buildflags' branch protection is -fcf-protection): that check is left out."
    hardening_options+=(--nobranchprotection)
fi
hardening-check "${hardening_options[@]}" /usr/bin/chatd /usr/bin/brisko

# --- the installed chatd ----------------------------------------------------------------------

step "chatd --version and --help"
version="$(chatd --version)"
[ "$version" = "chatd 1.0.1" ] || fail "chatd --version: $version"
[[ "$(chatd --help)" == *usage* ]] || fail "chatd --help prints no usage"

step "Chat with the installed chatd"
start_chatd
echo "chatd runs as process $server_pid on port $port"
[ -s "$server_dir/chat.dat" ] || fail "chatd made no chat.dat in its working directory"
open_client alice
open_client bob
send_line alice "LGIN 255000000 alice"
send_line bob "LGIN 000000255 bob"
# Lines with a second byte of 0x5C (表, ソ) in code page 932 as well as plain kana.
send_line alice "SEND こんにちは、ボブ"
send_line bob "SEND 表示もソも大丈夫"
wait_for 15 "bob sees alice's line" received bob $'255000000\talice\tこんにちは、ボブ'
wait_for 15 "alice sees bob's line" received alice $'000000255\tbob\t表示もソも大丈夫'
wait_for 15 "alice sees her own line" received alice $'255000000\talice\tこんにちは、ボブ'

step "Stop chatd as systemd stops the service: SIGTERM to every process"
kill -TERM -- "-$server_pid"
status=0
wait "$server_pid" || status=$?
[ "$status" -eq 0 ] || fail "chatd ended with status $status after SIGTERM, not 0"
wait_for 15 "alice is told that the server has stopped" received alice "サーバーが停止しました"
wait_for 15 "bob is told that the server has stopped" received bob "サーバーが停止しました"
wait_for 15 "every connection process has ended" group_gone

# --- the unit under systemd -------------------------------------------------------------------

[ -z "$boot" ] || check_unit_in_booted_container "$suite" "$chatd_deb"

# --- the installed brisko ---------------------------------------------------------------------

step "brisko --version and --help"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
version="$(brisko --version)"
[[ "$version" == *1.0.1* ]] || fail "brisko --version: $version"
[[ "$(brisko --help)" == *--version* ]] || fail "brisko --help shows no usage"

step "brisko shows its window"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    brisko & pid=$!
    deadline=$((SECONDS + 30))
    until window=$(xdotool search --name "^Brisko\$" 2>/dev/null | head -n 1) && [ -n "$window" ]; do
        kill -0 "$pid" || { echo "brisko ended before showing its window" >&2; exit 1; }
        [ "$SECONDS" -lt "$deadline" ] || { echo "brisko showed no window in 30s" >&2; exit 1; }
        sleep 0.2
    done
    echo "brisko window $window is up"
    kill -TERM "$pid"
    wait "$pid" || true'

step "Installed manual pages"
for page in "${man_pages[@]}"; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man -l $page: $warnings"
done
show_page() { LC_ALL=C.UTF-8 MANWIDTH=80 man -P cat "$@" 2>/dev/null | col -b; }
page_has() {  # text, man arguments
    local text=$1
    shift
    [[ "$(show_page "$@")" == *"$text"* ]] || fail "man $* finds no page with \"$text\""
}
page_has "SIGTERM" chatd
page_has "掲示板ファイル" -L ja chatd
page_has "Ctrl+S" brisko
page_has "接続ダイアログ" -L ja brisko

# --- removal ----------------------------------------------------------------------------------

step "Remove both packages"
apt-get purge -y -q "${PACKAGES_OF_OURS[@]}"
left="$work/left"
: > "$left"
while IFS= read -r path; do
    # Directories that other packages share (/usr/share/man, ...) stay; our files do not.
    if [ -e "$path" ] && { [ ! -d "$path" ] || [[ "$path" == */doc/chatd || "$path" == */doc/brisko ]]; }
    then
        echo "$path" >> "$left"
    fi
done < "$installed_files"
find /etc/systemd /var/lib/systemd -name 'chatd*' 2>/dev/null >> "$left" || true
if [ -s "$left" ]; then
    cat "$left" >&2
    fail "the packages left the files above"
fi
for package in "${PACKAGES_OF_OURS[@]}"; do
    if is_installed "$package"; then
        fail "$package is still installed"
    fi
done
echo "Nothing of chatd or brisko is left$([ -d /var/lib/chatd ] && echo " but /var/lib/chatd")."

if [ -n "$keep_packages" ]; then
    cp "$chatd_deb" "$brisko_deb" "$keep_packages/"
fi

step "Package check passed on Debian $suite ($(< /etc/debian_version))"
