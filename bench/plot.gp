# Bar chart of the benchmark figures as multiples of the empty JNI native call, one panel per side of
# the library and one for the peers. Run by scripts/run-bench.sh:
#   gnuplot -e "datafile='...'; outfile='...'" bench/plot.gp
# datafile holds four blocks (Java, C++ with an embedded JVM, C++ registry only, peers), each opening
# with a comment "# columns N", then a line of column titles, then lines of "label" and one ratio per
# column (NaN: not measured): the library's default build, its fast build and the bare sequence, and
# in the peers' block one more column per peer. The bars are boxes placed side by side rather than a
# histogram, since a histogram stops at a column with no value (the registry has no fast build).
set terminal pngcairo size 1800,3000 font "DejaVu Sans,11" noenhanced
set output outfile
set multiplot layout 4,1 title "libqevtjs20: cost as a multiple of an empty JNI native call (log scale; lower is better)" font ",15"
set style fill solid 0.85 border -1
set logscale y 10
set yrange [0.01:*]
set offsets 0.6, 0.6, 0, 0
set grid ytics mytics
set ytics format "%g×"
set xtics rotate by -40 left nomirror font ",10"
set key top left box opaque autotitle columnheader
set lmargin 10
set rmargin 12
set bmargin 11
array panel_titles[4] = ["Java → native (JavaBench)", "C++ → QEVDJ exports, embedded JVM (per element for arrays)", "C++ → registry exports, no JVM (default build only)", "Peers: the same operations from Java, each beside the empty JNI native of its own process"]
# default build, fast build, bare sequence, then the peers
array colors[7] = ["#1f77b4", "#2ca02c", "#ff7f0e", "#9467bd", "#d62728", "#8c564b", "#7f7f7f"]
columns(i) = int(system(sprintf("awk -v b=%d '/^# columns / { if (n++ == b) { print $3; exit } }' '%s'", i, datafile)))
do for [i=0:3] {
  set title panel_titles[i + 1] font ",13"
  n = columns(i)
  w = 0.84 / (n - 1)
  set boxwidth w
  plot datafile index i using 0:(NaN):xtic(1) notitle, \
       for [c=2:n] datafile index i using ($0 + (c - 2 - (n - 2) / 2.0) * w):c with boxes \
           linecolor rgb colors[(c - 2) % 7 + 1]
}
unset multiplot
