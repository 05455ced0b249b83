#!/usr/bin/env bash
# A private CUPS scheduler for the printing tests: its own configuration,
# spool, logs and state under one temporary folder, reachable only through a
# Unix socket in that folder. Its default queue "kalventa" writes every job
# into FOLDER/kalventa.pdf; a spare queue is never the default. A system
# scheduler, if one runs, is never touched.
#
#   private_cups.sh setup POINTER      make the folder, start the scheduler, add
#                                      the queues; POINTER receives the folder
#   private_cups.sh cleanup POINTER    stop the scheduler, remove the folder
#
# Commands the tests use on a running setup (FOLDER as written to POINTER):
#   stop FOLDER | start FOLDER          stop or restart the scheduler
#   no-default FOLDER                   remove the default queue; the spare
#                                       queue stays, and no queue is the default
#   restore-default FOLDER              add the default queue again
#   reject FOLDER | accept FOLDER       the default queue refuses or takes jobs
#   default-paper FOLDER OPTION=VALUE   sets the default queue's default paper
#                                       (PageSize=A5, media-default=iso_a4_...)
#   plain-paper FOLDER                  the default queue's default paper is its
#                                       printer description's again (Letter)
#   jobs FOLDER                         prints the ids of the default queue's
#                                       jobs, ended or not, one a line
#   wait-job FOLDER ID                  waits until the job has ended; fails
#                                       unless it completed; the job's state
#                                       and name go to FOLDER/log/wait-job.out
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
generic_pdf_ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
default_queue=kalventa
spare_queue=kalventa-spare

die() { echo "private_cups: $*" >&2; exit 1; }

use_folder() {
    folder=$1
    [[ -d "$folder" ]] || die "no such folder: $folder"
    socket=$folder/cups.sock
    export CUPS_SERVER=$socket CUPS_SERVERROOT=$folder/etc
    unset LPDEST PRINTER
}

socket_uri() {
    local path=$socket
    path=${path//%/%25}
    echo "ipp://${path//\//%2F}"
}

write_configuration() {
    mkdir -p "$folder"/{etc/ppd,etc/ssl,spool/tmp,cache,state,log}
    # cupsd hands jobs to its filters as an unprivileged user, who must be
    # able to reach the spool inside this folder.
    chmod 0755 "$folder" "$folder"/etc "$folder"/cache "$folder"/log
    cat >"$folder/etc/cups-files.conf" <<EOF
ServerRoot $folder/etc
RequestRoot $folder/spool
TempDir $folder/spool/tmp
CacheDir $folder/cache
StateDir $folder/state
ServerKeychain $folder/etc/ssl
CreateSelfSignedCerts no
AccessLog $folder/log/access_log
ErrorLog $folder/log/error_log
PageLog $folder/log/page_log
Printcap $folder/etc/printcap
FileDevice Yes
SyncOnClose No
EOF
    # As root, cupsd runs its filters as lp; as anyone else, as that user.
    if [[ $(id -u) -eq 0 ]]; then
        printf 'User lp\nGroup lp\nSystemGroup root\n' >>"$folder/etc/cups-files.conf"
    fi
    cat >"$folder/etc/cupsd.conf" <<EOF
Listen $socket
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
LogLevel warn
DirtyCleanInterval 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
}

scheduler_runs() {
    [[ "$(lpstat -r 2>/dev/null)" == "scheduler is running" ]]
}

start_scheduler() {
    [[ ! -f "$folder/cupsd.pid" ]] || die "the scheduler of $folder already runs"
    # In the foreground, detached from the caller's output so that CTest
    # does not wait for it.
    setsid "$(command -v cupsd || echo /usr/sbin/cupsd)" -f -c "$folder/etc/cupsd.conf" -s "$folder/etc/cups-files.conf" \
        </dev/null >>"$folder/log/cupsd.out" 2>&1 &
    echo $! >"$folder/cupsd.pid"
    for _ in $(seq 200); do
        scheduler_runs && return 0
        kill -0 "$(cat "$folder/cupsd.pid")" 2>/dev/null || break
        sleep 0.05
    done
    cat "$folder/log/cupsd.out" "$folder/log/error_log" >&2 2>/dev/null || true
    stop_scheduler
    die "the scheduler did not start"
}

stop_scheduler() {
    [[ -f "$folder/cupsd.pid" ]] || return 0
    local pid
    pid=$(cat "$folder/cupsd.pid")
    if kill -TERM "$pid" 2>/dev/null; then
        for _ in $(seq 200); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$folder/cupsd.pid"
}

# Runs an administration command, showing its messages only when it fails
# (lpadmin warns about PPD files on every use).
quietly() {
    local output
    output=$("$@" 2>&1) || { echo "$output" >&2; return 1; }
}

add_queue() {
    local name=$1
    quietly lpadmin -p "$name" -E -v "file://$folder/$name.pdf" -P "$generic_pdf_ppd"
}

case "${1:-}" in
    setup)
        pointer=${2:?pointer file}
        # In /tmp, whatever TMPDIR says: the filters must be able to reach it, and a
        # socket path must be short.
        folder=$(mktemp -d /tmp/kalventa-cups.XXXXXX)
        echo "$folder" >"$pointer"
        use_folder "$folder"
        write_configuration
        start_scheduler
        add_queue "$spare_queue"
        add_queue "$default_queue"
        quietly lpadmin -d "$default_queue"
        ;;
    cleanup)
        pointer=${2:?pointer file}
        [[ -f "$pointer" ]] || exit 0
        folder=$(cat "$pointer")
        if [[ -d "$folder" ]]; then
            use_folder "$folder"
            stop_scheduler
            rm -rf "$folder"
        fi
        rm -f "$pointer"
        ;;
    stop) use_folder "${2:?folder}"; stop_scheduler ;;
    start) use_folder "${2:?folder}"; start_scheduler ;;
    no-default) use_folder "${2:?folder}"; quietly lpadmin -x "$default_queue" ;;
    restore-default)
        use_folder "${2:?folder}"
        add_queue "$default_queue"
        quietly lpadmin -d "$default_queue"
        ;;
    reject) use_folder "${2:?folder}"; quietly cupsreject "$default_queue" ;;
    accept) use_folder "${2:?folder}"; quietly cupsaccept "$default_queue" ;;
    default-paper) use_folder "${2:?folder}"; quietly lpadmin -p "$default_queue" -o "${3:?option=value}" ;;
    plain-paper)
        use_folder "${2:?folder}"
        quietly lpadmin -p "$default_queue" -R media-default -P "$generic_pdf_ppd"
        ;;
    jobs)
        use_folder "${2:?folder}"
        ipptool -c "$(socket_uri)/printers/$default_queue" "$here/get_jobs.test" | tail -n +2
        ;;
    wait-job)
        use_folder "${2:?folder}"
        ipptool -t -d job-id="${3:?job id}" "$(socket_uri)/printers/$default_queue" \
            "$here/wait_for_job.test" >"$folder/log/wait-job.out" \
            || { cat "$folder/log/wait-job.out" >&2; die "job $3 did not complete"; }
        ;;
    *)
        die "usage: $0 setup|cleanup POINTER | stop|start|no-default|restore-default|reject|accept|plain-paper|jobs FOLDER | wait-job FOLDER ID | default-paper FOLDER OPTION=VALUE"
        ;;
esac
