#!/usr/bin/env bash
# The include layers of orv_lib/proto.  Every source file of proto sits in
# one layer of the order below (lowest first); a file may include files of
# its own layer and of lower ones.  Printed, one line each:
#   path:line: includes <file> of <layer>, above its own layer <layer>
#   path:1: in no layer of the order (a new folder gets its place below)
# Run from the repository root; exits 0 when it ran, whatever it found, and
# 2 when it could not run.
#
# An entry ending in "/" is a folder and holds the files directly in it
# ("./" is proto's own top); any other entry is one file's name without its
# extension (its .h and .cpp) and takes that file out of its folder's layer.
set -uo pipefail

root=orv_lib/proto
order='
./               the foundation: delayed events, durations, masked dates, record locks
config/          the configuration tree
dock/            the dock tree
lookup/          the lookup'"'"'s data side
directory/       directory users
grid/            the grid'"'"'s models, columns and settings files
lists/           the lists'"'"' data modules and panel configurations
protostartup     the start-up of the core library
ui/forms/        the base forms
ui/lockrefusal   the refused record lock
ui/config/       the configuration dialog
ui/dock/         dock sites and windows
ui/lookup/       the lookup control
ui/directory/    the user details window
ui/controls/     the data controls
ui/grid/         the data grid
ui/gridoperator/ the grid'"'"'s controller and the list settings dialogs
ui/panels/       what windows and editors share, the host hooks
ui/editors/      the record editors
ui/lists/        list and tree windows
ui/documents/    the document window and its reports
ui/repl/         the replication settings editors
ui/rights/       the rights editors of roles and users
ui/main/         the main form
ui/protostartupui the start-up of the windows library
'

[[ -d $root ]] || { echo "proto_layers: run from the repository root ($root not found)" >&2; exit 2; }

files=$(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort) || exit 2

# One awk pass over "path:line:#include ..." of every quoted include.
# grep exits 1 when no file includes anything, 2 on a read error.
{ grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files /dev/null; [[ $? -le 1 ]] || exit 2; } | awk -v root="$root" -v order="$order" -v files="$files" '
function layerOf(path,    rel, stem, dir) {
    rel = substr(path, length(root) + 2)
    stem = rel; sub(/\.[^.\/]*$/, "", stem)
    if (stem in rank) return stem
    dir = rel; if (dir ~ /\//) sub(/\/[^\/]*$/, "/", dir); else dir = "./"
    if (dir in rank) return dir
    return ""
}
# a/b/../c -> a/c, ./ dropped
function normal(p,    n, parts, out, i, k) {
    n = split(p, parts, "/"); k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "." || parts[i] == "") continue
        if (parts[i] == ".." && k > 0) { k--; continue }
        out[++k] = parts[i]
    }
    p = ""
    for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
    return p
}
BEGIN {
    n = split(order, lines, "\n")
    for (i = 1; i <= n; i++) {
        if (split(lines[i], w, " ") == 0) continue
        rank[w[1]] = ++layers
    }
    n = split(files, fl, "\n")
    for (i = 1; i <= n; i++) {
        if (fl[i] == "") continue
        if (layerOf(fl[i]) == "") print fl[i] ":1: in no layer of the order"
    }
}
{
    # path:line:#include "target"
    path = $0; sub(/:.*/, "", path)
    rest = substr($0, length(path) + 2)
    line = rest; sub(/:.*/, "", line)
    target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
    if (target ~ /^orv_lib\//) target = normal(target)
    else { dir = path; sub(/\/[^\/]*$/, "", dir); target = normal(dir "/" target) }
    if (index(target, root "/") != 1) next
    from = layerOf(path); to = layerOf(target)
    if (from == "" || to == "") next
    if (rank[to] > rank[from])
        print path ":" line ": includes " target " of " to ", above its own layer " from
}' || exit 2
exit 0
