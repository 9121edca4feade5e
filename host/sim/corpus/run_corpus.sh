#!/usr/bin/env bash
# The golden corpus: every scenario in scripts/ runs through sonatrix-sim and
# the sha256 of everything it leaves behind is compared with expected.sha256.
# Any changed byte of what a user sees or hears (screen, speaker, port
# writes, saved files, printouts, .COM programs) fails the run.
#
#   run_corpus.sh SIM [--update] [NAME...]
#
# SIM is the sonatrix-sim binary; NAMEs (script names without .txt) limit
# the run to those scenarios. --update writes what the scenarios give now
# into expected.sha256 instead of comparing: only for a change that is meant
# to be seen or heard, and look at the diff and the screenshots
# (KEEP=DIR keeps every output under DIR) before committing it.
#
# A script's header may hold two directives, as comments the sim ignores:
#   # options: --mono --no-mouse     extra sonatrix-sim options
#   # fixtures: LONG.MUS TUNES       files or folders of fixtures/ put into C:
# Each scenario gets a fresh directory as drive C: with its fixtures in it;
# shots are written there too. The port trace and the WAV go beside it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
manifest=$here/expected.sha256

if [ $# -lt 1 ]; then
  echo "usage: run_corpus.sh SIM [--update] [NAME...]" >&2
  exit 2
fi
sim=$(realpath "$1")
shift
update=0
if [ "${1:-}" = "--update" ]; then
  update=1
  shift
fi

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$here"/scripts/*.txt; do names+=("$(basename "$f" .txt)"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

directive() {  # directive SCRIPT KEY: the words after "# KEY:" in the script
  sed -n "s/^#[[:space:]]*$2:[[:space:]]*//p" "$1" | head -n 1
}

# Runs one scenario; its hashes go to $work/NAME.sha256 as "HASH  NAME/FILE".
run_one() {
  local name=$1 script=$here/scripts/$1.txt
  local out=$work/$name
  mkdir -p "$out/C"
  local item
  for item in $(directive "$script" fixtures); do
    if [ ! -e "$here/fixtures/$item" ]; then
      echo "FAIL $name: no fixture $item" >&2
      return 1
    fi
    cp -R "$here/fixtures/$item" "$out/C/"
  done
  # Anything on stderr (a printer that could not print, say) fails too.
  # shellcheck disable=SC2046  # the options are words
  if ! (cd "$out/C" && "$sim" --dir . --wav "$out/speaker.wav" --trace "$out/trace.txt" \
        $(directive "$script" options) "$script") 2>"$out/stderr" || [ -s "$out/stderr" ]; then
    echo "FAIL $name: sonatrix-sim ended with an error:" >&2
    cat "$out/stderr" >&2
    return 1
  fi
  (cd "$out" && find . -path ./stderr -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort |
     while read -r f; do
       printf '%s  %s/%s\n' "$(sha256sum "$f" | cut -d' ' -f1)" "$name" "$f"
     done) >"$work/$name.sha256"
}

status=0
for name in "${names[@]}"; do
  if [ ! -f "$here/scripts/$name.txt" ]; then
    echo "FAIL $name: no such script" >&2
    status=1
    continue
  fi
  run_one "$name" || status=1
done

if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  for name in "${names[@]}"; do
    [ -d "$work/$name" ] && rm -rf "${KEEP:?}/$name" && cp -R "$work/$name" "$KEEP/"
  done
fi

if [ $update -eq 1 ]; then
  [ $status -eq 0 ] || { echo "not updating: a scenario failed to run" >&2; exit 1; }
  {
    # Entries of scenarios not run now stay as they were.
    if [ -f "$manifest" ]; then
      grep -v -F -f <(printf '  %s/\n' "${names[@]}") "$manifest" || true
    fi
    cat "$work"/*.sha256
  } | LC_ALL=C sort -k2 >"$work/manifest.new"
  mv "$work/manifest.new" "$manifest"
  echo "updated $(wc -l <"$manifest") entries in expected.sha256"
  exit 0
fi

# Compares one scenario's hashes with the manifest's and names every file
# that differs, is missing or is new.
for name in "${names[@]}"; do
  [ -f "$work/$name.sha256" ] || continue
  expected=$(grep -F "  $name/" "$manifest" || true)
  if [ -z "$expected" ]; then
    echo "FAIL $name: no entries in expected.sha256 (run with --update)" >&2
    status=1
    continue
  fi
  while read -r file what; do
    echo "FAIL $name: ${file#"$name"/} $what" >&2
    status=1
  done < <(LC_ALL=C join -j 2 -a 1 -a 2 -e MISSING -o 0,1.1,2.1 \
             <(LC_ALL=C sort -k2 <<<"$expected") <(LC_ALL=C sort -k2 "$work/$name.sha256") |
           awk '$2 != $3 { print $1, ($3 == "MISSING" ? "was not written" : $2 == "MISSING" ? "is new" : "differs") }')
done

if [ $status -eq 0 ]; then
  echo "corpus: ${#names[@]} scenarios, every output as expected"
fi
exit $status
