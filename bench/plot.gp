# Bar chart of the benchmark figures as multiples of the empty JNI native call, one panel per side.
# Run by scripts/run-bench.sh: gnuplot -e "datafile='...'; outfile='...'" bench/plot.gp
# datafile holds three blocks (Java, C++ with an embedded JVM, C++ registry only) of lines
#   "label" library÷floor bare÷floor
set terminal pngcairo size 1800,2200 font "DejaVu Sans,11" noenhanced
set output outfile
set multiplot layout 3,1 title "libqevtjs20: cost as a multiple of an empty JNI native call (log scale; lower is better)" font ",15"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y 10
set yrange [0.5:*]
set grid ytics mytics
set ytics format "%g×"
set xtics rotate by -40 left nomirror font ",10"
set key top left box opaque
set lmargin 10
set rmargin 12
set bmargin 11
array panel_titles[3] = ["Java → native (JavaBench)", "C++ → QEVDJ exports, embedded JVM (per element for arrays)", "C++ → registry exports, no JVM"]
do for [i=0:2] {
  set title panel_titles[i + 1] font ",13"
  plot datafile index i using 2:xtic(1) title "library" linecolor rgb "#1f77b4", \
       '' index i using 3 title "bare" linecolor rgb "#ff7f0e"
}
unset multiplot
