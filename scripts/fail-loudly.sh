# Sourced by every script of the project: strict mode, and a command that fails names itself,
# its file and line and its exit code before the script ends, so that no step fails in silence
# (a bare `set -e` ends a script on a failing command without a word).
set -eEuo pipefail
trap 'velmora_failed_rc=$?; echo "${BASH_SOURCE[0]##*/}: line $LINENO: this failed (exit $velmora_failed_rc): $BASH_COMMAND" >&2' ERR
