# SPDX-License-Identifier: Zlib
# shellcheck shell=bash
# Sourced by the build scripts, before anything else reads their arguments: takes the option
# -j N from the script's arguments (shifting it away) or JOBS=N from the environment and sets
# jobs, the cap on parallel compile and test jobs (default: the number of processors). A
# shared machine wants fewer. Exports JOBS, so that scripts called from here follow it.
jobs=${JOBS:-$(nproc)}
while getopts "j:" flag; do
  case $flag in
    j) jobs=$OPTARG ;;
    *) echo "usage: bash tools/${0##*/} [-j N] ..." >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "${0##*/}: the job count must be a positive number, not '$jobs'" >&2
  exit 2
fi
export JOBS=$jobs
