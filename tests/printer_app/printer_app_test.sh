#!/usr/bin/env bash
# printer_app_test.sh CASE: one case of the printer application's tests. Each case
# starts its own quendra-printer-app server on a free loopback port, with its state,
# spool and socket in a private folder under $WORK and a folder device ($WORK/out),
# and stops it at the end. ctest passes APP, QUENDRA, PWGTOOL, TESTS (this folder),
# SOURCE (the repository) and WORK. Exit 77 = skipped (a tool it needs is missing).
set -euo pipefail

case_name=${1:?usage: printer_app_test.sh CASE}
: "${APP:?}" "${QUENDRA:?}" "${PWGTOOL:?}" "${TESTS:?}" "${SOURCE:?}" "${WORK:?}"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; [ -f "$WORK/log" ] && tail -30 "$WORK/log" >&2; exit 1; }
need() { command -v "$1" >/dev/null || skip "$1 is not installed (scripts/setup.sh installs ${2:-it})"; }

need ipptool cups-ipp-utils
need python3

# Under LeakSanitizer, what PAPPL and libcups keep to the end is theirs (lsan.supp).
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$TESTS/lsan.supp

rm -rf "$WORK"
mkdir -p "$WORK"/{out,dump,config,home-user}
export QUENDRA_PRINTER_APP_DIR=$WORK/private
export QUENDRA_REGISTRY=$WORK/registry
export QUENDRA_WINDIR=$WORK/windir
# PAPPL reads $XDG_CONFIG_HOME/quendra-printer-app.conf: none of the user's own here.
export XDG_CONFIG_HOME=$WORK/config
out=$WORK/out
picture=$SOURCE/data/demo.png

server_pid=
port=
uri=

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_server [OPTIONS...]: a server with printer "Quendra" on the folder device.
start_server() {
    port=$(free_port)
    uri=ipp://localhost:$port/ipp/print/Quendra
    QUENDRA_PRINTER_APP_RASTER_DUMP=$WORK/dump "$APP" server -o listen-hostname=localhost -o server-port="$port" \
        -o log-level=info -o log-file="$WORK/log" "$@" >"$WORK/server.out" 2>&1 &
    server_pid=$!
    for _ in $(seq 200); do
        python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
        kill -0 $server_pid 2>/dev/null || { cat "$WORK/server.out" >&2; fail "the server did not start"; }
        sleep 0.05
    done
    if ! "$APP" printers | grep -qx Quendra; then
        "$APP" add -d Quendra -m quendra_pro -v "file://$out" || fail "the printer was not added"
    fi
    # printer-up-time counts whole seconds from the printer's start.
    sleep 1
}

stop_server() {
    [ -n "$server_pid" ] || return 0
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}
trap stop_server EXIT

alive() { kill -0 "$server_pid" 2>/dev/null || fail "the server is gone"; }

# ipp TESTFILE [ipptool options...]: runs a test file against the printer; its output in $ipp_out.
ipp_out=$WORK/ipp.out
ipp() {
    local file=$1
    shift
    ipptool -t -v "$@" "$uri" "$file" >"$ipp_out" 2>&1 || { cat "$ipp_out" >&2; return 1; }
}

# print_file FILE FORMAT NAME [TESTFILE [ipptool options]]: prints and waits; sets job_id.
print_file() {
    local file=$1 format=$2 name=$3 test=${4:-$TESTS/print-and-wait.test}
    shift 3
    [ $# -gt 0 ] && shift
    ipp "$test" -d jobname="$name" -d format="$format" -f "$file" "$@" || fail "Print-Job of $file"
    job_id=$(sed -n 's/^ *job-id (integer) = //p' "$ipp_out" | head -1)
}

job_state() {   # job_state ID -> "state|message"
    ipptool -t -v -d jobid="$1" "$uri" "$TESTS/job-state.test" >"$WORK/job.out" 2>&1 || true
    echo "$(sed -n 's/^ *job-state (enum) = //p' "$WORK/job.out")|$(sed -n 's/^ *job-state-message (textWithoutLanguage) = //p' "$WORK/job.out")"
}

# wait_message ID TEXT: the job's message comes to hold TEXT (a grep pattern).
wait_message() {
    local s
    for _ in $(seq 100); do
        s=$(job_state "$1")
        grep -q -- "$2" <<<"$s" && { echo "job $1: $s"; return 0; }
        sleep 0.1
    done
    fail "job $1 ended as \"$s\", not with a message like \"$2\""
}

print_file_of() { ls "$out"/"$1"-*.prn 2>/dev/null | head -1; }

# decoded FILE -> "W x H" of the print file's raster; fails when quendra decode refuses it.
decoded() {
    "$QUENDRA" decode "$1" >"$WORK/decode.out" 2>&1 || { cat "$WORK/decode.out" >&2; fail "quendra decode $1"; }
    sed -n 's/^Raster: *\([0-9]* x [0-9]*\) pixels.*/\1/p' "$WORK/decode.out"
}

# same_as_quendra_print PRINTFILE PICTURE [quendra print options]: the print file is byte
# for byte what quendra print writes for the same pixels and settings.
same_as_quendra_print() {
    local file=$1 pixels=$2
    shift 2
    "$QUENDRA" print "$pixels" -o "$WORK/reference.prn" --yes "$@" >/dev/null 2>&1 || fail "quendra print $pixels"
    cmp "$file" "$WORK/reference.prn" || fail "$file is not what quendra print writes for $pixels"
}

case $case_name in

attributes)
    start_server
    ipp "$TESTS/attributes.test" -d profile=none -d intent=default -d dither=error-diffusion || fail "Get-Printer-Attributes"
    grep -E '\[(PASS|FAIL)\]' "$ipp_out"
    # The state, spool folder and socket are in the private folder, closed to others.
    [ "$(stat -c %a "$QUENDRA_PRINTER_APP_DIR")" = 700 ] || fail "the private folder is open to others"
    [ -S "$QUENDRA_PRINTER_APP_DIR/quendra-printer-app.sock" ] || fail "no socket in the private folder"
    [ -d "$QUENDRA_PRINTER_APP_DIR/spool" ] || fail "no spool folder in the private folder"
    [ -f "$QUENDRA_PRINTER_APP_DIR/quendra-printer-app.state" ] || fail "no state file in the private folder"
    # Loopback only: the port answers on 127.0.0.1 but not on another address of this machine.
    other=$(hostname -I 2>/dev/null | tr ' ' '\n' | grep -v '^127\.' | grep -v ':' | head -1 || true)
    if [ -n "$other" ]; then
        if python3 -c "import socket; socket.create_connection(('$other', $port), 1)" 2>/dev/null; then
            fail "the server answers on $other"
        fi
        echo "not listening on $other: ok"
    fi
    ;;

print_formats)
    "$PWGTOOL" "$picture" "$WORK/demo.pwg" --ppm "$WORK/demo.ppm" --jpeg "$WORK/demo.jpg"
    # The plug-in's screening noise runs on from job to job within a process: each
    # comparison is the first job of a fresh server, as quendra print is.
    start_server
    print_file "$WORK/demo.pwg" image/pwg-raster demo-pwg
    wait_message "$job_id" Printed
    f=$(print_file_of "$job_id")
    [ "$(decoded "$f")" = "1200 x 800" ] || fail "the PWG raster print is $(decoded "$f")"
    same_as_quendra_print "$f" "$WORK/demo.ppm"
    echo "PWG raster: $(basename "$f") is what quendra print writes"
    stop_server
    for kind in png:image/png:"$picture" jpeg:image/jpeg:"$WORK/demo.jpg"; do
        IFS=: read -r name format file <<<"$kind"
        rm -f "$WORK"/dump/*
        start_server
        print_file "$file" "$format" demo-$name "$TESTS/print-picture.test"
        wait_message "$job_id" Printed
        f=$(print_file_of "$job_id")
        # 210 x 140 mm at 300 dpi; the picture (150 dpi) fills 2400 x 1600 of it.
        [ "$(decoded "$f")" = "2480 x 1653" ] || fail "the $name print is $(decoded "$f")"
        same_as_quendra_print "$f" "$(ls "$WORK"/dump/*.ppm)"
        echo "$name: $(basename "$f") is what quendra print writes for the pixels of the page"
        stop_server
    done
    ;;

vendor_values)
    "$PWGTOOL" "$picture" "$WORK/demo.pwg" --ppm "$WORK/demo.ppm"
    start_server
    # A supported value is taken; one that is not falls back to the printer's default
    # (ink set cmyk) and says so in the log.
    print_file "$WORK/demo.pwg" image/pwg-raster vendor "$TESTS/print-vendor.test" -d dither=bayer -d inkset=no-such-set
    wait_message "$job_id" Printed
    same_as_quendra_print "$(print_file_of "$job_id")" "$WORK/demo.ppm" --dither 1
    grep -q 'quendra-ink-set .*no-such-set.* is not supported, printed with .*cmyk' "$WORK/log" ||
        fail "the refused value is not in the log"
    echo "quendra-dither-type bayer taken, quendra-ink-set no-such-set refused"
    # print-quality draft is the print mode DRAFT: 150 dpi, 2 passes, whatever the
    # raster's resolution (300 dpi here).
    stop_server
    start_server
    print_file "$WORK/demo.pwg" image/pwg-raster draft "$TESTS/print-quality.test" -d quality=3
    wait_message "$job_id" Printed
    f=$(print_file_of "$job_id")
    [ "$(decoded "$f")" = "600 x 400" ] || fail "the draft print is $(decoded "$f")"
    grep -q '^Resolution: *150 x 150 dpi' "$WORK/decode.out" || fail "the draft print is not at 150 dpi"
    same_as_quendra_print "$f" "$WORK/demo.ppm" --dpi 150 --width 101.6 --passes 2
    echo "print-quality draft printed as DRAFT: 600 x 400 at 150 dpi, 2 passes"
    ;;

reliability)
    "$PWGTOOL" "$picture" "$WORK/demo.pwg"
    "$PWGTOOL" "$picture" "$WORK/long.pwg" --size 2400x6000
    "$PWGTOOL" "$picture" "$WORK/wide.pwg" --size 13000x60
    head -c 100000 /dev/urandom >"$WORK/garbage.pwg"
    start_server
    next_prints() {   # the server still prints after $1
        alive
        print_file "$WORK/demo.pwg" image/pwg-raster after-$1
        wait_message "$job_id" Printed >/dev/null
        [ -n "$(print_file_of "$job_id")" ] || fail "no print file after $1"
    }
    expect_no_file() { [ -z "$(print_file_of "$1")" ] || fail "job $1 left a print file"; }

    print_file "$WORK/garbage.pwg" image/pwg-raster garbage
    wait_message "$job_id" "not a whole PWG raster stream"
    expect_no_file "$job_id"
    next_prints garbage

    # A client that hangs up half way through the raster.
    python3 "$TESTS/ipp_send.py" localhost "$port" Quendra "$WORK/demo.pwg" image/pwg-raster 150000
    sleep 0.5
    hang=$("$APP" jobs -d Quendra | awk '$4 == "hang-up" {print $1; exit}')
    wait_message "$hang" "raster stream ended after"
    expect_no_file "$hang"
    next_prints hang-up

    print_file "$WORK/wide.pwg" image/pwg-raster too-wide
    wait_message "$job_id" "wider than the 1045 mm roll"
    expect_no_file "$job_id"
    next_prints too-wide

    # Cancelled half way: the page goes to the printer as far as it got, with the
    # document's trailer (quendra decode reads it to its end).
    python3 "$TESTS/ipp_send.py" localhost "$port" Quendra "$WORK/long.pwg" image/pwg-raster 2500000 3 &
    sender=$!
    sleep 1
    "$APP" cancel -d Quendra
    wait $sender || true
    cancelled=$("$APP" jobs -d Quendra | awk '$4 == "hang-up" && $2 == "canceled" {print $1; exit}')
    [ -n "$cancelled" ] || fail "the job was not cancelled"
    wait_message "$cancelled" "trailer"
    f=$(print_file_of "$cancelled")
    [ -n "$f" ] || fail "the cancelled job sent nothing"
    decoded "$f" >/dev/null
    rows=$(sed -n 's/^Rows: *//p' "$WORK/decode.out")
    [ "$rows" -gt 0 ] && [ "$rows" -lt 6000 ] || fail "the cancelled page has $rows rows"
    tail -c 32 "$f" | grep -q 'qm,' || fail "the cancelled page has no trailer"
    echo "cancelled after $rows of 6000 rows, ended with the trailer"
    next_prints cancel

    # Two clients at once: both jobs print, each into a file of its own (same job name).
    ipp_out=$WORK/ipp-first.out print_file "$picture" image/png same "$TESTS/print-picture.test" >/dev/null &
    first=$!
    print_file "$picture" image/png same "$TESTS/print-picture.test"
    wait $first || fail "the first of two clients"
    for _ in $(seq 100); do [ "$(ls "$out"/*-same.prn 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.1; done
    files=("$out"/*-same.prn)
    [ ${#files[@]} -eq 2 ] || fail "two jobs named alike left ${#files[@]} print files"
    for f in "${files[@]}"; do [ "$(decoded "$f")" = "2480 x 1653" ] || fail "$f is not one page of its own"; done
    echo "two clients at once: ${files[*]##*/}"
    alive
    ;;

conformance)
    need gs ghostscript
    [ -z "${QUENDRA_SANITIZED:-}" ] ||
        skip "the conformance suite prints 72 pages; it runs in the normal build (the sanitizer build prints in the other cases)"
    suite=$WORK/suite
    bash "$TESTS/make_samples.sh" "$suite"
    cp /usr/share/cups/ipptool/ipp-1.1.test /usr/share/cups/ipptool/ipp-2.0.test \
        /usr/share/cups/ipptool/ipp-everywhere.test "$suite"/ || skip "cups-ipp-utils has no IPP conformance tests"
    # A PWG raster job that comes while one prints is answered busy and sent again; the
    # copies wait 0.1 s for that instead of ipptool's 5 s.
    sed -i 's/^\(\s*\)\(STATUS server-error-busy REPEAT-MATCH.*\)$/\1\2\n\1DELAY 0.1/' "$suite"/ipp-*.test
    # Files for the raster types and resolutions the printer does not offer: the tests
    # that would print them skip, but ipptool stops at a file it cannot read.
    grep -o 'pwg-raster-samples-[^ ]*\.pwg' "$suite/ipp-everywhere.test" | sort -u | while read -r f; do
        [ -f "$suite/$f" ] || { mkdir -p "$suite/$(dirname "$f")"; : >"$suite/$f"; }
    done
    start_server
    (cd "$suite" && ipptool -V 2.0 -I -t -f color.jpg "$uri" ipp-everywhere.test) >"$WORK/conformance.out" 2>&1 || true
    pass=$(grep -c '\[PASS\]' "$WORK/conformance.out" || true)
    failed=$(grep -c '\[FAIL\]' "$WORK/conformance.out" || true)
    skipped=$(grep -c '\[SKIP\]' "$WORK/conformance.out" || true)
    echo "ipp-everywhere.test (with ipp-2.0.test and ipp-1.1.test): $pass pass, $failed fail, $skipped skip"
    grep 'Summary:' "$WORK/conformance.out" || true
    grep -q 'cannot be read' "$WORK/conformance.out" && fail "a sample file is missing: $(grep 'cannot be read' "$WORK/conformance.out")"
    # What PAPPL 1.3 itself does not give: job-state-reasons in a held job's Print-Job
    # response, overrides, supply levels (unknown to a driver that writes a print file)
    # and pwg-raster-document-sheet-back (a one-sided printer).
    known='Print-Job with job-hold-until|PWG 5100.14 section 5.1/5.2'
    unexpected=$(grep '\[FAIL\]' "$WORK/conformance.out" | grep -Ev "$known" || true)
    [ -z "$unexpected" ] || { grep -A12 '\[FAIL\]' "$WORK/conformance.out" >&2; fail "failed: $unexpected"; }
    grep -A8 'PWG 5100.14 section 5.1/5.2.*FAIL' "$WORK/conformance.out" | grep EXPECTED |
        grep -Ev 'overrides-supported|printer-supply|pwg-raster-document-sheet-back' &&
        fail "PWG 5100.14 expects more than PAPPL 1.3 lacks"
    [ "$pass" -ge 90 ] || fail "only $pass tests passed"
    grep '\[FAIL\]' "$WORK/conformance.out" || true
    alive
    ;;

settings_page)
    start_server
    page=http://localhost:$port/quendra/settings
    # The form carries PAPPL's session token; a POST without it is refused.
    python3 - "$page" <<'PY' || fail "the settings page"
import re, sys, urllib.parse, urllib.request
page = sys.argv[1]
html = urllib.request.urlopen(page).read().decode()
for field in ("profile", "intent", "dither", "ink-set", "passes"):
    assert f'name="{field}"' in html, field
token = re.search(r'name="session" value="([^"]+)"', html)
assert token, "no session token in the form"
def post(data):
    body = urllib.parse.urlencode(data).encode()
    return urllib.request.urlopen(urllib.request.Request(page, body)).read().decode()
form = {"session": token.group(1), "profile": "Quendra_CMYK_Normal", "intent": "photo", "dither": "bayer",
        "ink-set": "cmyk", "passes": "6"}
assert "Invalid form submission" in post({k: v for k, v in form.items() if k != "session"})
assert "Unknown choice" in post(dict(form, dither="no-such-dither"))
assert "Passes must be" in post(dict(form, passes="99"))
saved = post(form)
assert "Changes saved" in saved, saved
assert 'value="bayer" selected' in saved
print("saved: profile Quendra_CMYK_Normal, intent photo, dither bayer, passes 6")
PY
    ipp "$TESTS/attributes.test" -d profile=Quendra_CMYK_Normal -d intent=photo -d dither=bayer || fail "the new defaults"
    # Stored in the plug-in's settings store: a new server (and quendra) read them.
    stop_server
    start_server
    ipp "$TESTS/attributes.test" -d profile=Quendra_CMYK_Normal -d intent=photo -d dither=bayer || fail "the stored defaults"
    echo "the settings page stores through the settings store"
    # A default set the way PAPPL's own printing defaults page sets it is stored too.
    ipp "$TESTS/set-default.test" -d dither=clustered-dot || fail "Set-Printer-Attributes"
    sleep 1.5
    stop_server
    start_server
    ipp "$TESTS/attributes.test" -d profile=Quendra_CMYK_Normal -d intent=photo -d dither=clustered-dot ||
        fail "the default set through IPP was not stored"
    echo "a default set through IPP is stored as well"
    # Listening beyond loopback without an auth-service: other computers are refused.
    other=$(hostname -I 2>/dev/null | tr ' ' '\n' | grep -v '^127\.' | grep -v ':' | head -1 || true)
    if [ -n "$other" ]; then
        stop_server
        start_server -o listen-hostname='*'
        code=$(python3 - "http://$other:$port/quendra/settings" <<'PY'
import sys, urllib.error, urllib.request
try:
    print(urllib.request.urlopen(sys.argv[1], timeout=10).status)
except urllib.error.HTTPError as e:
    print(e.code)
PY
)
        [ "$code" = 403 ] || fail "the settings page answered $other with $code"
        grep -q 'without an auth-service' "$WORK/log" || fail "no warning about listening beyond loopback"
        echo "from $other the settings page answers 403"
    fi
    ;;

cups_pdf)
    [ -x /usr/sbin/cupsd ] || command -v cupsd >/dev/null || skip "cupsd is not installed"
    need lpadmin cups-client
    need gs ghostscript
    [ -d /usr/share/ppd/cupsfilters ] || [ -x /usr/lib/cups/filter/gstoraster ] || [ -x /usr/lib/cups/filter/pdftoraster ] ||
        skip "cups-filters is not installed"
    bash "$TESTS/make_samples.sh" "$WORK/samples" >/dev/null
    start_server
    cups=$WORK/cups
    trap 'stop_server; bash "$SOURCE/scripts/cups-test-server.sh" stop "$cups" >/dev/null 2>&1 || true' EXIT
    bash "$SOURCE/scripts/cups-test-server.sh" start "$cups" >/dev/null || fail "the private CUPS server did not start"
    export CUPS_SERVER=$cups/cups.sock
    lpadmin -p Quendra -E -v "$uri" -m everywhere || fail "lpadmin -m everywhere"
    "$PWGTOOL" "$picture" "$WORK/samples/demo.pwg" --jpeg "$WORK/samples/photo.jpg"
    chmod 755 "$WORK" "$WORK/samples"
    chmod 644 "$WORK/samples/document-a4.pdf" "$WORK/samples/photo.jpg"
    # lp FILE: waits until CUPS has completed the job.
    lp_and_wait() {
        local request
        request=$(lp -d Quendra "$1" | sed -n 's/^request id is \([^ ]*\).*/\1/p')
        [ -n "$request" ] || fail "lp refused $1"
        for _ in $(seq 600); do
            lpstat -W not-completed -o 2>/dev/null | grep -q "^$request " || break
            sleep 0.1
        done
        lpstat -W completed -o | grep -q "^$request " ||
            { lpstat -l -o >&2; tail -20 "$cups/log/error_log" >&2; fail "CUPS did not complete $request"; }
    }
    # wait_files PATTERN N: N print files named so have arrived.
    wait_files() {
        for _ in $(seq 100); do [ "$(ls "$out"/$1 2>/dev/null | wc -l)" -ge "$2" ] && return 0; sleep 0.1; done
        fail "$(ls "$out"/$1 2>/dev/null | wc -l) print files $1, not $2"
    }
    lp_and_wait "$WORK/samples/document-a4.pdf"
    # CUPS's filters turn the PDF's two A4 pages into raster: a print file a page.
    wait_files '*-document-a4.pdf*.prn' 2
    for f in "$out"/*-document-a4.pdf*.prn; do
        size=$(decoded "$f")
        read -r w _ h <<<"$size"
        # A page of the PDF at 300 dpi, on the page size CUPS chose (A4 or US Letter).
        [ "$w" -ge 2400 ] && [ "$h" -ge 3200 ] || fail "$f is $size"
        echo "PDF through CUPS: $(basename "$f"), raster $size"
    done
    lp_and_wait "$WORK/samples/photo.jpg"
    wait_files '*-photo.jpg*.prn' 1
    f=$(ls "$out"/*-photo.jpg*.prn | head -1)
    echo "photograph through CUPS: $(basename "$f"), raster $(decoded "$f")"
    ;;

install_unit)
    HOME=$WORK/home-user "$APP" install-unit -o enable=no -o server-port=8765 >"$WORK/unit.out"
    unit=$XDG_CONFIG_HOME/systemd/user/quendra-printer-app.service
    [ -f "$unit" ] || fail "no unit file"
    grep -qx "ExecStart=$APP server -o listen-hostname=localhost -o server-port=8765 -o log-level=info" "$unit" ||
        { cat "$unit" >&2; fail "the unit does not start this program"; }
    grep -qx 'WantedBy=default.target' "$unit" || fail "the unit is not wanted at login"
    cat "$WORK/unit.out"
    "$APP" install-unit -o enable=no -o server-port='8000;rm' >/dev/null 2>&1 && fail "a bad port was taken"
    ;;

*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASSED: $case_name"
