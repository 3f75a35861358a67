#!/usr/bin/env bash
# kestrune-mesh run by several ranks of mpirun on this machine: every file byte for byte
# the one a single process streams for the same request, and a job that fails or is
# stopped leaving the old file whole and no temporary beside it.
# Usage: ranks-test.sh MESHER CASE
set -uo pipefail
MESH=$1
CASE=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# Small machines have fewer cores than ranks; a root shell (containers, CI) must say so.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_rmaps_base_oversubscribe=1
MPIRUN=(mpirun --oversubscribe --bind-to none)
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# same NAME RANKS [mpirun options --] FORMULA ARGS...: the ranks' file against one process's.
same() {
    local name=$1 ranks=$2
    shift 2
    local mpiopts=()
    if [ "${1:-}" = "--mca" ]; then
        mpiopts=("$1" "$2" "$3")
        shift 3
    fi
    local ext=${name##*.}
    "$MESH" "$@" --threads 2 --output "one.$ext" >one.log 2>&1 || { fail "$name: one process: $(tail -1 one.log)"; return; }
    if ! "${MPIRUN[@]}" "${mpiopts[@]}" -n "$ranks" "$MESH" "$@" --threads 1 --output "$name" >ranks.log 2>&1; then
        fail "$name on $ranks ranks: exit $? $(tail -3 ranks.log)"
    elif ! cmp -s "one.$ext" "$name"; then
        fail "$name on $ranks ranks differs from the one-process file ($(cmp "one.$ext" "$name" 2>&1))"
    elif ! grep -q "^Ranks: $ranks," ranks.log; then
        fail "$name: rank 0 did not say how many ranks ran"
    else
        echo "ok: $name on $ranks ranks, $(stat -c %s "$name") bytes"
    fi
    rm -f "one.$ext" "$name"
}

# Nothing but the old file in the folder, and the old file as it was.
old_file_whole() {
    local what=$1
    cmp -s old.ply target.ply || fail "$what: the old file was changed"
    local left
    left=$(ls -A | grep -v -x -e old.ply -e target.ply -e run.log)
    [ -z "$left" ] || fail "$what: left behind: $left"
}

# Waits until rank 0 has shown the build's progress (every rank is building).
wait_for_build() {
    for _ in $(seq 1 600); do
        grep -q '[1-9]%' run.log 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

start_long_job() {
    printf 'old file\n' >old.ply
    cp old.ply target.ply
    "${MPIRUN[@]}" -n 3 "$MESH" mandelbulb --grid 700 --threads 1 --output target.ply >run.log 2>&1 &
    job=$!
    wait_for_build || fail "the job did not start"
}

case $CASE in
shared-memory)
    same bulb-closed.ply 4 mandelbulb --grid 29 --closed
    same box-sized.ply 3 mandelbox --grid 33 --size-mm 50
    same box.stl 3 mandelbox --grid 33 --closed --size-mm 50
    same bulb-one-rank.ply 1 mandelbulb --grid 24
    # a link to a device: written in place, the link kept
    ln -s /dev/null device.ply
    "${MPIRUN[@]}" -n 2 "$MESH" mandelbulb --grid 20 --output device.ply >run.log 2>&1 ||
        fail "a link to /dev/null on 2 ranks: $(tail -3 run.log)"
    [ -L device.ply ] || fail "the link to /dev/null was replaced"
    rm -f device.ply run.log
    ;;
tcp)
    same bulb-refined.ply 3 --mca btl tcp,self mandelbulb --grid 30 --refine --reverse
    same box-closed.ply 2 --mca btl tcp,self mandelbox --grid 31 --closed
    ;;
awkward-seams)
    # One slice per rank (every seam beside another), ranks of one and two slices, a
    # table formula on a flat base, and the flat-shaded file (no normals).
    same bulb-slices.ply 12 mandelbulb --grid 10 --closed
    same box-uneven.ply 7 mandelbox --grid 12 --closed --refine
    same menger-base.ply 5 menger --grid 27 --base
    same bulb-flat.ply 4 mandelbulb --grid 21 --shade flat
    same kifs.stl 6 kaleidoscopic-ifs --grid 17 --closed --reverse
    # grids of 128 and more are shared out by the slices' estimated costs
    same bulb-by-cost.ply 5 mandelbulb --grid 130 --closed
    grep -q "^Ranks: 5, [0-9]* to [0-9]* slices each" ranks.log || fail "no ranges told"
    same box-by-cost.stl 3 mandelbox --grid 128 --size-mm 30
    ;;
refused)
    for args in "--keep largest --output a.ply" "--triangles 100 --output a.ply" "--output a.obj" \
        "--output a.ply --snapshot a.png" "--output a.ply --save-params a.kestrune"; do
        # shellcheck disable=SC2086
        "${MPIRUN[@]}" -n 2 "$MESH" mandelbulb --grid 12 $args >run.log 2>&1
        rc=$?
        [ $rc -ne 0 ] || fail "$args on 2 ranks was not refused"
        grep -q "with several ranks" run.log || fail "$args: no reason given: $(cat run.log)"
        [ "$(grep -c "with several ranks" run.log)" -eq 1 ] || fail "$args: told by more than rank 0"
        ls a.* >/dev/null 2>&1 && fail "$args: a file was written"
    done
    "${MPIRUN[@]}" -n 9 "$MESH" mandelbulb --grid 6 --output a.ply >run.log 2>&1 && fail "9 ranks for 6 slices ran"
    grep -q "a rank needs one slice at least" run.log || fail "9 ranks for 6 slices: $(cat run.log)"
    "${MPIRUN[@]}" -n 2 "$MESH" mandelbulb --grid 12 --output missing/a.ply >run.log 2>&1 &&
        fail "a target in no folder was written"
    grep -q 'Cannot write "missing/a.ply"' run.log || fail "a target in no folder: $(cat run.log)"
    ls -A | grep -v -x run.log | grep -q . && fail "refused runs left files: $(ls -A)"
    echo "ok: refused"
    ;;
killed-rank)
    start_long_job
    pid=$(pgrep -P "$job" -f "kestrune-mesh" | sed -n 2p)
    [ -n "$pid" ] && kill -KILL "$pid"
    wait "$job" && fail "a job with a killed rank ended with 0"
    grep -q "Saving" run.log && fail "the rank was killed too late, after the build"
    old_file_whole "a killed rank"
    # and the next job writes the file
    same target.ply 3 mandelbulb --grid 20
    echo "ok: killed rank"
    ;;
full-disk)
    printf 'old file\n' >old.ply
    cp old.ply target.ply
    # rank 1 may write 64 KiB only: its scratch files or its part of the file fail
    "${MPIRUN[@]}" -n 1 "$MESH" mandelbulb --grid 60 --threads 1 --output target.ply : \
        -n 1 bash -c 'ulimit -f 64; exec "$@"' sh "$MESH" mandelbulb --grid 60 --threads 1 --output target.ply \
        >run.log 2>&1 && fail "a rank that could not write ended the job with 0"
    grep -q "rank 1: Cannot write file" run.log || fail "no rank told why: $(tail -5 run.log)"
    old_file_whole "a full disk"
    echo "ok: full disk"
    ;;
interrupted)
    start_long_job
    start=$(date +%s%N)
    kill -INT "$job"
    wait "$job" && fail "an interrupted job ended with 0"
    grep -q "Saving" run.log && fail "the job was interrupted too late, after the build"
    ms=$((($(date +%s%N) - start) / 1000000))
    echo "the job ended ${ms} ms after the interrupt"
    old_file_whole "an interrupt"
    echo "ok: interrupted"
    ;;
*)
    echo "no case $CASE" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ]
