#!/usr/bin/env bash
# A private CUPS server for the tests, all of it under one folder DIR: its own
# configuration, spool, cache, state and log folders, reachable only through the
# local socket DIR/cups.sock (no TCP port, so several of these can run side by side),
# and raw queues whose device is a file in DIR/out:
#   QuendraRaw  -> DIR/out/QuendraRaw.prn   (the default destination)
#   QuendraCli  -> DIR/out/QuendraCli.prn
# The queues use a PPD whose only filter is CUPS's pass-through: a queue made with
# "-m raw" and a file: device has no filter at all, and CUPS then drops every job.
#
# Usage: scripts/cups-test-server.sh start DIR   starts it (stopping an old one first) and
#                                                prints "export CUPS_SERVER=DIR/cups.sock"
#        scripts/cups-test-server.sh stop DIR    stops it (logs stay in DIR/log)
# Without cupsd installed, start says so and succeeds: the tests that need it skip.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
(($# == 2)) || usage
action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
sock=$dir/cups.sock
pidfile=$dir/cupsd.pid
queues=(QuendraRaw QuendraCli)
export CUPS_SERVER=$sock

# cupsd runs in its own session, so it is not our child: wait for it by polling.
stop_server() {
    [ -f "$pidfile" ] || return 0
    local pid
    pid=$(<"$pidfile")
    if kill -0 "$pid" 2>/dev/null && grep -q cupsd "/proc/$pid/cmdline" 2>/dev/null; then
        kill -TERM "$pid"
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
    fi
    rm -f "$pidfile"
    # A spool folder made outside DIR (see start_server) goes with the server.
    if [ -f "$dir/spool-dir" ]; then
        local spool
        spool=$(<"$dir/spool-dir")
        case $spool in */quendra-cups-spool.*) rm -rf "$spool" ;; esac
        rm -f "$dir/spool-dir"
    fi
}

write_config() {
    local user group
    if (($(id -u) == 0)); then
        user=lp group=lp
    else
        user=$(id -un) group=$(id -gn)
    fi
    cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $dir/etc
RequestRoot $spool
TempDir $spool/tmp
CacheDir $dir/cache
StateDir $dir/state
Printcap $dir/state/printcap
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User $user
Group $group
SystemGroup $(id -gn)
FileDevice Yes
EOF
    cat >"$dir/etc/cupsd.conf" <<EOF
LogLevel info
Listen $sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
ErrorPolicy abort-job
<Location />
  Order allow,deny
  Allow @LOCAL
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    # The pass-through filter gziptoany copies raw data unchanged (and unpacks gzip,
    # which our print files never start with).
    cat >"$dir/etc/raw-passthru.ppd" <<'EOF'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "QTESTRAW.PPD"
*Manufacturer: "Quendra Test"
*Product: "(Raw File Queue)"
*ModelName: "Raw File Queue"
*ShortNickName: "Raw File Queue"
*NickName: "Raw File Queue"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
EOF
}

start_server() {
    stop_server
    rm -rf "$dir/etc" "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/out" "$sock"
    if ! command -v cupsd >/dev/null && [ ! -x /usr/sbin/cupsd ]; then
        echo "cupsd is not installed (scripts/setup.sh installs it): tests that need it will skip" >&2
        return 0
    fi
    local cupsd
    cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
    if ((${#sock} >= 108)); then
        echo "socket path too long for a local socket (${#sock} bytes): $sock" >&2
        return 1
    fi
    mkdir -p "$dir"/{etc/ppd,etc/ssl,cache,state,log,out}
    # Filters run as the server's user (lp when we are root) and read the jobs in the
    # spool folder; when lp cannot reach DIR (a parent closed to others), the spool
    # folder goes to a private one of its own in the temporary folder.
    chmod 755 "$dir"
    spool=$dir/spool
    if (($(id -u) == 0)) && command -v runuser >/dev/null && ! runuser -u lp -- test -x "$dir" 2>/dev/null; then
        spool=$(mktemp -d "${TMPDIR:-/tmp}/quendra-cups-spool.XXXXXX")
        chmod 755 "$spool"
        echo "$spool" >"$dir/spool-dir"
    fi
    mkdir -p "$spool/tmp"
    write_config

    setsid "$cupsd" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
        </dev/null >"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$pidfile"
    local ready=0
    for _ in $(seq 200); do
        if lpstat -r 2>/dev/null | grep -q 'is running'; then ready=1; break; fi
        kill -0 "$(<"$pidfile")" 2>/dev/null || break
        sleep 0.05
    done
    if ((!ready)); then
        echo "cupsd did not start; its log:" >&2
        cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
        stop_server
        return 1
    fi

    # lpadmin warns on every PPD that drivers are deprecated: show its words only on failure.
    local q out
    for q in "${queues[@]}"; do
        out=$(lpadmin -p "$q" -E -v "file://$dir/out/$q.prn" -P "$dir/etc/raw-passthru.ppd" 2>&1) ||
            { echo "$out" >&2; stop_server; return 1; }
    done
    lpadmin -d "${queues[0]}"
    echo "export CUPS_SERVER=$sock"
}

case $action in
    start) start_server ;;
    stop) stop_server ;;
    *) usage ;;
esac
