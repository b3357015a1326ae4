# Sourced by the journal's benchmarks: what the journal window and the export are measured
# against now that every result is sealed. The last release that kept a journal nobody protected
# in the clear (its own tables, its SQL listing and name index) is built from its commit in the
# build folder, and makes its own journal of the same results, which the sqlite3 shell and that
# release's window then read.
#   clear_reference <build-dir> <records>
# sets clear_bin (its bench folder) and clear_journal (its journal of <records> results, ten of
# them named "Ёлкина Дарья …"). CLEAR_REFERENCE_COMMIT names another commit.
clear_reference()
{
    local build=$1 records=$2
    local commit=${CLEAR_REFERENCE_COMMIT:-0f93c75}
    local source=$build/clear-reference/source
    if [ ! -d "$source" ]; then
        git -C "$root" worktree add --detach "$source" "$commit" >/dev/null
    fi
    cmake -S "$source/bench" -B "$build/clear-reference/build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build/clear-reference/build" --target bench_journal_window \
        bench_make_journal bench_window_names
    clear_bin=$build/clear-reference/build/bench
    clear_journal=$build/clear-reference/journal-$records/journal.sqlite
    if [ ! -s "$clear_journal" ]; then
        echo "Making the clear layout's journal of $records results (once; some minutes)..."
        rm -rf "${clear_journal%/*}.partial"
        mkdir -p "${clear_journal%/*}.partial"
        "$clear_bin/bench_make_journal" "${clear_journal%/*}.partial/journal.sqlite" $((records - 10))
        "$clear_bin/bench_window_names" "${clear_journal%/*}.partial/journal.sqlite"
        rm -rf "${clear_journal%/*}"
        mv "${clear_journal%/*}.partial" "${clear_journal%/*}"
    fi
}
