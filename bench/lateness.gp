# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Lateness distribution (CDF) of the four starters; call with -e "dir='...'"
set terminal pngcairo size 900,560 font "sans,11" noenhanced
set output dir.'/lateness.png'
set title "Callback lateness past a 20 ms delay, 500 workers pending at once"
set xlabel "lateness past the deadline (ms)"
set ylabel "fraction of callbacks"
set key right bottom
set grid
set logscale x
set xrange [0.01:*]
plot dir.'/lateness-quarvel.dat' using 1:2 with lines lw 2 title "quarvel", \
     dir.'/lateness-raw_pthread.dat' using 1:2 with lines lw 2 title "raw pthread (limit)", \
     dir.'/lateness-std__thread.dat' using 1:2 with lines lw 2 title "std::thread + sleep_for", \
     dir.'/lateness-SIGEV_THREAD_timer.dat' using 1:2 with lines lw 2 title "SIGEV_THREAD timer"
