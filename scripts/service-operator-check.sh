# The chatd service as an operator meets it, in the package check's booted container: sourced by
# scripts/package-check.sh, whose helpers these use (in_container, open_client, send_line,
# received, and from check-helpers.sh listening, unused_port, wait_for, fail, step) with its
# $work, $root, $port and started_pids.
#
# operator_check_running: the service as the package starts it (the unit's own command line with a
#   port): the status line, the event log in the journal, chatd on IPv4 and IPv6 (ss), a client on
#   ::1 chatting with one on 127.0.0.1.
# operator_check_tls_reload: the example TLS drop-in: a renewed certificate reaches new clients on
#   "systemctl reload" while users chat on; a broken key leaves the renewed one in use.
# operator_check_failed_starts: a key that is not the certificate's fails "systemctl start", and
#   once mended the service restarts by itself; a port that stays taken fails the start and the
#   restarts stop.

# The property of the service, as systemctl show gives it.
service_property() { in_container systemctl show --value --property="$1" chatd; }

# The service's journal since the boot, its messages only.
service_journal() { in_container journalctl --no-pager -o cat -u chatd; }

journal_has() { [[ "$(service_journal)" == *"$1"* ]]; }

# Whether a line of the journal matches the extended regular expression.
journal_matches() { service_journal | grep -Eq "$1"; }

# The status line that systemctl status shows.
status_shows() { [[ "$(in_container systemctl status --no-pager chatd)" == *"Status: \"$1\""* ]]; }

operator_check_running() {
    step "The service as an operator sees it: status, journal, IPv4 and IPv6"
    wait_for 10 "systemctl status shows 2 users on" \
        status_shows "2 of 20 connections, 2 logged in"
    wait_for 10 "the journal tells the start, on IPv4 and IPv6" \
        journal_has "chatd: started: plain on 0.0.0.0:$port [::]:$port, TLS off,"
    wait_for 10 "the journal tells carol's login" journal_has ": login carol"
    local sockets
    sockets="$(ss -Hltnp "sport = :$port")"
    echo "$sockets"
    [[ "$sockets" == *"0.0.0.0:$port "*'("chatd",'* && "$sockets" == *"[::]:$port "*'("chatd",'* ]] \
        || fail "ss does not show chatd on 0.0.0.0:$port and [::]:$port"
    if [ -z "$(ip -6 address show dev lo 2>/dev/null)" ]; then
        echo "SKIPPED: this machine has no IPv6 loopback address, so no client on ::1."
        return 0
    fi
    open_client erin ::1
    send_line erin "LGIN 128000128 erin"
    send_line erin "SEND IPv6 から"
    wait_for 15 "carol on 127.0.0.1 sees erin's line from ::1" \
        received carol $'128000128\terin\tIPv6 から'
    wait_for 10 "the journal names erin's address as [::1]:port" \
        journal_matches '^chatd: \[::1\]:[0-9]+: login erin$'
    send_line erin "LGOT"
}

# A TLS client through openssl s_client, with its output in $work/<name>.out and its input on
# <name>_fd, as open_client's.
open_tls_client() {
    local name=$1 tls_port=$2 fd
    mkfifo "$work/$name.in"
    openssl s_client -quiet -connect "127.0.0.1:$tls_port" < "$work/$name.in" \
        > "$work/$name.out" 2> "$work/$name.err" &
    started_pids+=("$!")
    exec {fd}> "$work/$name.in"
    eval "${name}_fd=$fd"
}

# The subject of the certificate that a new TLS client is served.
served_certificate() {
    openssl s_client -connect "127.0.0.1:$1" < /dev/null 2> /dev/null | openssl x509 -noout -subject
}

operator_check_tls_reload() {
    step "TLS through the example drop-in; systemctl reload renews the certificate"
    local tls_port certificates="$work/certificates" name
    tls_port="$(unused_port "$port")"
    mkdir -p "$certificates"
    for name in first renewed; do
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -noenc -days 2 \
            -subj "/CN=$name" -keyout "$certificates/$name.key" -out "$certificates/$name.crt" \
            2> /dev/null
    done
    install -d -m 700 "$root/etc/chatd"
    install -m 600 "$certificates/first.crt" "$root/etc/chatd/tls.crt"
    install -m 600 "$certificates/first.key" "$root/etc/chatd/tls.key"
    local drop_ins="$root/etc/systemd/system/chatd.service.d"
    cp "$root/usr/share/doc/chatd/examples/tls.conf" "$drop_ins/"
    # The example's own command, on this check's ports.
    printf '[Service]\nExecStart=\n%s --tls-port %s %s\n' \
        "$(grep '^ExecStart=/' "$drop_ins/tls.conf")" "$tls_port" "$port" > "$drop_ins/zz-ports.conf"
    in_container systemctl daemon-reload
    in_container systemctl start chatd
    [ "$(served_certificate "$tls_port")" = "subject=CN = first" ] \
        || fail "the service does not serve the certificate of /etc/chatd"

    open_client grace
    send_line grace "LGIN 000128255 grace"
    open_tls_client heidi "$tls_port"
    send_line heidi "LGIN 255128000 heidi"
    wait_for 10 "two users on, one over TLS" status_shows "2 of 20 connections, 2 logged in"

    install -m 600 "$certificates/renewed.crt" "$root/etc/chatd/tls.crt"
    install -m 600 "$certificates/renewed.key" "$root/etc/chatd/tls.key"
    in_container systemctl reload chatd
    wait_for 10 "a new TLS client is served the renewed certificate" \
        eval '[ "$(served_certificate "$tls_port")" = "subject=CN = renewed" ]'
    send_line heidi "SEND 更新のあとも"
    wait_for 15 "grace sees the line heidi sent over TLS after the reload" \
        received grace $'255128000\theidi\t更新のあとも'
    status_shows "2 of 20 connections, 2 logged in" || fail "users were lost in the reload"

    echo "not a key" > "$root/etc/chatd/tls.key"
    in_container systemctl reload chatd
    wait_for 10 "the journal tells why the broken key is not used" \
        journal_has "chatd: reload: --tls-key /run/chatd/tls.key: no unencrypted PEM private key"
    [ "$(served_certificate "$tls_port")" = "subject=CN = renewed" ] \
        || fail "after a broken key, the renewed certificate is no longer served"
    wait_for 10 "systemctl status tells of the failed reload" \
        status_shows "2 of 20 connections, 2 logged in; the last reload failed: still the TLS files read before"
    send_line heidi "LGOT"
    send_line grace "LGOT"
}

operator_check_failed_starts() {
    step "A start that fails: a wrong key, then a port that stays taken"
    in_container systemctl stop chatd
    install -m 600 "$work/certificates/first.key" "$root/etc/chatd/tls.key"
    ! in_container systemctl start chatd || fail "systemctl start succeeded with a wrong key"
    wait_for 10 "the journal tells why the start failed" \
        journal_has "chatd: --tls-key /run/chatd/tls.key: not the key of the certificate"
    install -m 600 "$work/certificates/renewed.key" "$root/etc/chatd/tls.key"
    wait_for 15 "the service restarts by itself once the key is mended" \
        eval '[ "$(service_property ActiveState)" = active ]'
    in_container systemctl stop chatd
    in_container systemctl reset-failed chatd

    # Another server holds the port: the container's installed chatd, started beside the service
    # rather than by it (this machine need not have chatd installed), in a process group whose id
    # is nsenter's.
    setsid nsenter --target "$container_init" --all --wd=/tmp chatd "$port" &
    local holder=$!
    started_pids+=("$holder")
    wait_for 10 "another server holds port $port" listening "$port"
    ! in_container systemctl start chatd || fail "systemctl start succeeded on a taken port"
    wait_for 10 "the journal names the taken address" \
        journal_has "bind 0.0.0.0:$port: Address already in use"
    wait_for 60 "systemd stops restarting the service" \
        eval '[ "$(service_property ActiveState)" = failed ]'
    local restarts
    restarts="$(service_property NRestarts)"
    sleep 7  # longer than RestartSec: a restart would have come
    [ "$(service_property ActiveState)" = failed ] && [ "$(service_property NRestarts)" = "$restarts" ] \
        || fail "the service is restarted again and again"
    echo "  failed for good after $restarts restarts; the journal says: $(service_journal | grep -m 1 'repeated too quickly')"
    kill -TERM -- "-$holder"
    wait "$holder" || true
    in_container systemctl reset-failed chatd
    echo "The event log of the service in this container:"
    service_journal | grep '^chatd: ' | sed 's/^/  /'
}
