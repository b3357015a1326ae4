#!/usr/bin/env bash
# A class's page as a screen reader reads it: the journal window on a journal whose class of
# seven is group "7Б" beside results in none, the group chosen by the keyboard in the filter, the
# page opened by Ctrl+Shift+G, and its title, the temperaments with their counts, E, N and L, the
# unreliable results by name and the table's rows read over the accessibility bus.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_group_page "$1"
end_journal_on_exit
with_accessibility_bus
command -v sqlite3 >/dev/null || fail "sqlite3 is missing: scripts/setup.sh installs it"
journal_fixture=$2
[ -x "$journal_fixture" ] || fail "usage: journal_group_page.sh VELMORA JOURNAL_FIXTURE"

journal_file="$E2E_TMP/класс/journal.sqlite"
mkdir -p "$(dirname "$journal_file")"
# Ten results a minute apart from 01.03.2024 09:00; the n-th (from 0) scores E n, N 7n mod 25,
# L n. The last seven are the class: E 3 to 9, N 21, 3, 10, 17, 24, 6, 13, L 3 to 9.
"$journal_fixture" --group '7Б:3-9' "$journal_file" 10 "Абрамов Олег" "Борисова Ия" "Васильев Пётр" \
    "Громова Вера" "Дёмин Глеб" "Егорова Дина" "Жуков Иван" "Зайцева Нина" "Ильин Кирилл" \
    "Козлова Майя" || fail "the journal was not made"

start_journal --journal-file "$journal_file"
journal=$(wait_window "$E2E_TITLE_JOURNAL")
xdotool windowsize "$journal" 1270 500 windowmove "$journal" 0 0

log "the group filter on 7Б by the keyboard, then Ctrl+Shift+G"
# From the search field, "с" and "по" to the group: "Все группы", "Без группы", then "7Б".
keys "$journal" ctrl+f
xdotool key --delay 150 Tab Tab Tab Down Down
sleep 1
keys "$journal" ctrl+shift+g
title="Группа «7Б» — Velmora"
page=$(wait_window "$title")
shot group-page

texts=""
read_page() { texts=$(window_texts "$title") && grep -qF "7 результатов" <<<"$texts"; }
poll "the page read with its results" read_page
# In the order a screen reader goes through the page, one element after another.
said=$(tr '\n' ' ' <<<"$texts")
log "a screen reader reads: $said"
expect_said() { grep -qF -- "$1" <<<"$said" || fail "the screen reader does not read \"$1\""; }

# The title, and how many results of which dates.
expect_said "Группа «7Б» 7 результатов, 01.03.2024 "
# Four melancholic (N above 12), three phlegmatic, no extravert.
expect_said "Темпераменты группы: Меланхолик: 4 (57 %); Холерик: 0 (0 %); Флегматик: 3 (43 %); Сангвиник: 0 (0 %)"
# E, N and L by name: mean, standard deviation, minimum and maximum. E and L run 3 to 9; N is
# 21, 3, 10, 17, 24, 6, 13.
expect_said "Среднее Станд. отклонение Мин. Макс. Экстраверсия 6,0 2,2 3 9 Нейротизм 13,4 7,7 3 24 Искренность 6,0 2,2 3 9 "
expect_said "Недостоверные результаты (искренность 7 и выше): Зайцева Нина, Ильин Кирилл, Козлова Майя."
# The table by name: each row's name, date, scores and temperament; none of the results in no
# group.
expect_said "Результаты группы Фамилия Имя Отчество Дата Э Н И Темперамент "
expect_said " Громова Вера 01.03.2024 09:03 3 21 3 меланхолик "
expect_said " ⚠ Ильин Кирилл 01.03.2024 09:08 8 6 8 флегматик "
for stranger in "Абрамов Олег" "Борисова Ия" "Васильев Пётр"; do
    if grep -qF "$stranger" <<<"$said"; then fail "the page names $stranger, who is in no group"; fi
done

log "Escape closes the page, Ctrl+Q the window"
keys "$page" Escape
wait_unmapped "$page"
keys "$journal" ctrl+q
expect_journal_exit_zero
log "passed"
